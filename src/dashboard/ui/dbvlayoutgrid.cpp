#include "dashboard/ui/dbvlayoutgrid.h"

#include <algorithm>

namespace {

// Equal when |a - b| * 10^12 <= min(|a|, |b|).
bool dbvGridFuzzyEqual(double a, double b)
{
    return qFuzzyCompare(a, b) || (a == 0.0 && b == 0.0);
}

// Minimum sizes QCustomPlot can share a total among. Squeezed below the sum
// of its minima, it shares the total in proportion to them, and a minimum of
// 0 (an empty spacer, a text hidden for lack of room) then becomes a stretch
// factor of 0, which its sharing never settles on: it aborts the pass with a
// debug line and leaves the sections where they were. Squeezed, every
// section keeps a share of at least one pixel.
QVector<int> dbvSolvableMinima(QVector<int> minima, int total)
{
    int sum = 0;
    for (const int minimum : qAsConst(minima))
        sum += minimum;
    if (total >= sum)
        return minima;
    for (int &minimum : minima)
        minimum = std::max(minimum, 1);
    return minima;
}

} // namespace

void DbvLayoutGrid::updateLayout()
{
    const QRect r = mRect;
    if (!m_dirty && dbvGridFuzzyEqual(r.x(), m_lastRect.x()) && dbvGridFuzzyEqual(r.y(), m_lastRect.y()) &&
        dbvGridFuzzyEqual(r.width(), m_lastRect.width()) &&
        dbvGridFuzzyEqual(r.height(), m_lastRect.height()))
        return;
    placeElements();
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

void DbvLayoutGrid::placeElements()
{
    // QCPLayoutGrid::updateLayout, with minima it can always share.
    QVector<int> minColumns, minRows, maxColumns, maxRows;
    getMinimumRowColSizes(&minColumns, &minRows);
    getMaximumRowColSizes(&maxColumns, &maxRows);
    const int width = mRect.width() - (columnCount() - 1) * mColumnSpacing;
    const int height = mRect.height() - (rowCount() - 1) * mRowSpacing;
    const QVector<int> columns = getSectionSizes(maxColumns, dbvSolvableMinima(minColumns, width),
                                                 mColumnStretchFactors.toVector(), width);
    const QVector<int> rows =
        getSectionSizes(maxRows, dbvSolvableMinima(minRows, height), mRowStretchFactors.toVector(), height);
    if (columns.size() != columnCount() || rows.size() != rowCount())
        return;
    int y = mRect.top();
    for (int row = 0; row < rowCount(); ++row) {
        if (row > 0)
            y += rows.at(row - 1) + mRowSpacing;
        int x = mRect.left();
        for (int column = 0; column < columnCount(); ++column) {
            if (column > 0)
                x += columns.at(column - 1) + mColumnSpacing;
            if (QCPLayoutElement *element = mElements.at(row).at(column))
                element->setOuterRect(QRect(x, y, columns.at(column), rows.at(row)));
        }
    }
}
