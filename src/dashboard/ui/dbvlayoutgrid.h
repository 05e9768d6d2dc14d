#pragma once

#include <qcustomplot.h>

// A grid layout that skips its layout pass while its inner rectangle is
// unchanged and nothing marked it dirty. Elements mark it after changing
// what it holds. A rectangle smaller than the cells' minimum sizes is
// shared among the cells in proportion to them, at least a pixel each.
//
// Thread: GUI thread only.
class DbvLayoutGrid : public QCPLayoutGrid
{
    Q_OBJECT
public:
    using QCPLayoutGrid::QCPLayoutGrid;

    // A grid inside an element: drawn on the board's layer, its visibility
    // following its parent element's.
    void initializeGrid(QCustomPlot *board, QCPLayerable *parentLayerable, const QString &layerName);
    // Runs the layout pass now (itself skipped unless dirty or resized).
    void layoutPass() { updateLayout(); }

    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    // Passes actually run (not skipped): for tests and benchmarks.
    int layoutPasses() const { return m_passes; }

protected:
    void updateLayout() override;

private:
    // The cells' rectangles from the inner rectangle, as QCPLayoutGrid lays
    // them out, also while the rectangle is smaller than the cells' minima.
    void placeElements();

    QRect m_lastRect{0, 0, 0, 0};
    bool m_dirty = false;
    int m_passes = 0;
};
