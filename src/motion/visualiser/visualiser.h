#pragma once

#include <QList>
#include <QUuid>
#include <QVector3D>
#include <QWidget>

class CameraController;
class Mouse3DInput;
class Overlays;
class QScrollArea;
class QTimer;
class ViewpointPresets;
class VisualiserSettings;

namespace Qt3DCore {
class QEntity;
}
namespace Qt3DExtras {
class Qt3DWindow;
}
namespace Qt3DRender {
class QCamera;
class QRenderSurfaceSelector;
} // namespace Qt3DRender

// The desktop widget that shows the stage scene in 3D: one Qt 3D window
// whose root entity is the given scene root, divided into 1, 2, 4, 6 or 9
// views (reading order), each with its own camera and CameraController.
// One view at a time is selected; only its controller moves. The widget
// owns its VisualiserSettings (keyed by the visualiser id), its Overlays
// and its 3D mouse reader. The scene root is not owned: it is handed back
// (unparented) when the widget is destroyed.
//
// Every rebuild of the views (a change of the number of views or of the
// background colour) deletes the previous frame graph, cameras and
// controllers, gives every new view its stored viewpoint and keeps the
// selected view selected (a new number of views selects view 0).
//
// While the widget is being resized the 3D picture is hidden; it shows
// again 500 ms after the last resize of a burst.
//
// Thread: GUI thread; Qt 3D renders on its own threads.
class Visualiser : public QWidget
{
    Q_OBJECT
public:
    Visualiser(int id, Qt3DCore::QEntity *scene, QWidget *parent = nullptr);
    // Widget only: the owner calls setup before the widget is used.
    explicit Visualiser(QWidget *parent = nullptr);
    ~Visualiser() override;

    void setup(int id, Qt3DCore::QEntity *scene);

    void selectView(int index);
    void moveViewCenterTo(const QVector3D &point);
    void applyCameraMode(int mode);

    int id() const { return m_id; }
    int numberOfViews() const;
    Qt3DExtras::Qt3DWindow *window3D() const { return m_window3D; }
    Qt3DCore::QEntity *sceneRoot() const { return m_sceneRoot; }
    VisualiserSettings *settings() const { return m_settings; }
    Overlays *overlays() const { return m_overlays; }
    QList<CameraController *> controllers() const { return m_controllers; }
    ViewpointPresets *presets() const { return m_presets; }
    Mouse3DInput *mouse3D() const { return m_mouse3D; }
    bool isInitialised() const { return m_initialised; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QWidget *container() const { return m_container; }

    // Height / width of one view for a number of views in a widget of W x H.
    static float viewRatio(int viewCount, float width, float height);

    // The size the first views take their ratio from until the first resize.
    QSize sizeHint() const override { return QSize(640, 480); }
    // The smallest size of the widget (px): one view still usable.
    static constexpr QSize MinimumViewSize{320, 240};

public slots:
    void loadSettings();
    void settingsChanged(int id);

signals:
    void settingsChangedSignal(int visualiserId);
    void openVisualiserSettings(QUuid uuid);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildViews();
    QSize currentSize() const;
    void fitWindowToContainer();

    ViewpointPresets *m_presets = nullptr;
    bool m_initialised = false;
    bool m_stackingRestacked = false;
    Mouse3DInput *m_mouse3D = nullptr;
    Qt3DExtras::Qt3DWindow *m_window3D = nullptr;
    QWidget *m_container = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QTimer *m_reshowTimer = nullptr;
    int m_id = 0;
    Qt3DCore::QEntity *m_sceneRoot = nullptr;
    VisualiserSettings *m_settings = nullptr;
    QList<CameraController *> m_controllers;
    Overlays *m_overlays = nullptr;
    Qt3DRender::QRenderSurfaceSelector *m_selector = nullptr;
    QList<Qt3DRender::QCamera *> m_cameras;
    QObject *m_mouseFilter = nullptr;
};
