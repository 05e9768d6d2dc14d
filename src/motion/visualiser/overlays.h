#pragma once

#include <QList>
#include <QObject>

class Overlay;
class QWidget;
class VisualiserSettings;

// The nine view overlays of a visualiser (one per possible view, in view
// order) and their layout over the 3D window for the current number of
// views: the selected view gets the frame (not with a single view) and the
// settings button. Sizes in pixels of the visualiser widget.
//
// Thread: GUI thread.
class Overlays : public QObject
{
    Q_OBJECT
public:
    Overlays(VisualiserSettings *settings, QWidget *parent);

    void setViewCount(int count);
    void setSize(int width, int height);
    void layout();
    void hideAll();
    void highlight(int view);

    QList<Overlay *> items() const { return m_items; }
    int viewCount() const { return m_viewCount; }

signals:
    void openVisualiserSettingsSignal();

private:
    QList<Overlay *> m_items;
    int m_viewCount = 1;
    int m_width = 400;
    int m_height = 400;
};
