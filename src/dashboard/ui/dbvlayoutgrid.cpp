#include "dashboard/ui/dbvlayoutgrid.h"

namespace {

// Equal when |a - b| * 10^12 <= min(|a|, |b|).
bool dbvGridFuzzyEqual(double a, double b)
{
    return qFuzzyCompare(a, b) || (a == 0.0 && b == 0.0);
}

} // namespace

void DbvLayoutGrid::updateLayout()
{
    const QRect r = mRect;
    if (!m_dirty && dbvGridFuzzyEqual(r.x(), m_lastRect.x()) && dbvGridFuzzyEqual(r.y(), m_lastRect.y()) &&
        dbvGridFuzzyEqual(r.width(), m_lastRect.width()) &&
        dbvGridFuzzyEqual(r.height(), m_lastRect.height()))
        return;
    QCPLayoutGrid::updateLayout();
    ++m_passes;
    m_dirty = false;
    m_lastRect = r;
}

void DbvLayoutGrid::initializeGrid(QCustomPlot *board, QCPLayerable *parentLayerable,
                                   const QString &layerName)
{
    if (board && !mParentPlot)
        initializeParentPlot(board);
    setParentLayerable(parentLayerable);
    if (mParentPlot)
        setLayer(layerName);
}
