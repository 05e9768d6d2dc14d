/*
 * Gives a stock axis rect the dashboard's look at construction and offers two small edits
 * afterwards: switching an axis on or off and emptying the rect.
 */
#include "dashboard/ui/dbvaxisrect.h"

#include "dashboard/ui/dbvcanvas.h"

DbvAxisRect::DbvAxisRect(DbvCanvas *board) : QCPAxisRect(board, true)
{
    setLayer(QStringLiteral("main"));
    setMinimumMargins(QMargins(22, 10, 22, 10));
    setMinimumSize(1, 1);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QColor axisColor = board ? board->axisColor() : QColor(Qt::gray);
    QPen grid(QBrush(axisColor), 1, Qt::DotLine);
    for (QCPAxis *axis : {axis(QCPAxis::atBottom), axis(QCPAxis::atLeft)}) {
        axis->setBasePen(Qt::NoPen);
        axis->setTickPen(Qt::NoPen);
        axis->setSubTickPen(Qt::NoPen);
        axis->grid()->setZeroLinePen(Qt::NoPen);
        axis->setTickLabelColor(axisColor);
        axis->grid()->setPen(grid);
    }
    // The ticker takes this as a target; the number of ticks drawn can differ with the range.
    axis(QCPAxis::atLeft)->ticker()->setTickCount(3);
}

void DbvAxisRect::setAxisVisible(QCPAxis::AxisType type, bool visible)
{
    if (QCPAxis *found = axis(type))
        found->setVisible(visible);
}

void DbvAxisRect::removePlottables()
{
    if (!mParentPlot)
        return;
    // This list is a copy, so the removals, which also delete the plottables, do not disturb the
    // loop.
    const QList<QCPAbstractPlottable *> own = plottables();
    for (int i = own.size() - 1; i >= 0; --i)
        mParentPlot->removePlottable(own.at(i));
}
