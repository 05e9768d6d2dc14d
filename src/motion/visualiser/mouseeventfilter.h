#pragma once

#include <QObject>

class Visualiser;

namespace Qt3DRender {
class QAbstractRayCaster;
class QRayCasterHit;
class QScreenRayCaster;
} // namespace Qt3DRender

// Clicks in a visualiser's 3D window: a press selects the view under the
// pointer and casts a ray from it; the first hit on a scene entity (a
// direct child of the scene root of type "virtual-entity", or an entity
// inside one, such as its mesh) re-centres the
// selected view on that entity when the visualiser allows it. Events always
// pass on. The ray caster is a component of the scene root, removed with
// the filter.
//
// Thread: GUI thread; the hits arrive later than the press, on the GUI
// thread.
class MouseEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit MouseEventFilter(Visualiser *visualiser);
    ~MouseEventFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The view under a point given as fractions of the window (t across,
    // u down), or -1 for a number of views without a layout.
    static int viewAt(int viewCount, float t, float u);

private:
    void hitsChanged(const QVector<Qt3DRender::QRayCasterHit> &hits);

    Visualiser *m_visualiser = nullptr;
    Qt3DRender::QScreenRayCaster *m_rayCaster = nullptr;
};
