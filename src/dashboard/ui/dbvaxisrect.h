#pragma once

#include <qcustomplot.h>

class DbvCanvas;

// The plot area of the time plot and of the linear gauges: a QCustomPlot
// axis rect with the dashboard's axis look (no base, tick or zero lines,
// dotted grid and tick labels in the board's axis colour, three value
// ticks) on the board's layer "main".
//
// Thread: GUI thread only.
class DbvAxisRect : public QCPAxisRect
{
    Q_OBJECT
public:
    explicit DbvAxisRect(DbvCanvas *board);

    // Shows or hides the rect's axis of that type.
    void setAxisVisible(QCPAxis::AxisType type, bool visible);
    // Removes every plottable of the rect from the board, last first.
    void removePlottables();
};
