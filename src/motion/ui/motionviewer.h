#pragma once

#include <QWidget>

class Items;
class QGridLayout;
class WindowConfig;

// A window that only shows the status table of one kind of motion object,
// compact, without row headers and without controls: kind 0 devices ("Device
// Viewer"), 2 groups ("Device Viewer"), 3 constructs ("Object Viewer"), 4
// links ("Device Viewer"); kind 1 (and any other) stays an empty window
// titled "MainWindow". The table follows the items by its own binding.
//
// Thread: GUI thread only.
class MotionViewer : public QWidget
{
    Q_OBJECT
public:
    MotionViewer(int kind, QWidget *parent, bool darkTheme, WindowConfig *windowConfig, Items *items);

    // The table of the kind (a ConstructTable, DeviceTable, GroupTable or
    // LinkTable), or null.
    QWidget *table() const { return m_table; }

private:
    QGridLayout *m_grid = nullptr;
    QWidget *m_table = nullptr;
};
