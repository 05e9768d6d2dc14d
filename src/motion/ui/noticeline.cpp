/*
 * Puts a bold, word-wrapped label above everything already in a window's grid and lets the window
 * set or clear its text.
 */
#include "motion/ui/noticeline.h"

#include <QGridLayout>
#include <QVector>

NoticeLine::NoticeLine(QWidget *window, QGridLayout *grid) : QLabel(window)
{
    setObjectName(QStringLiteral("noticeLabel"));
    setWordWrap(true);
    setMargin(4);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    // The line keeps its room while empty: a notice must not move the
    // buttons under the operator's pointer.
    setMinimumHeight(fontMetrics().height() + 2 * margin());
    struct Cell
    {
        QLayoutItem *item;
        int row, column, rows, columns;
    };
    QVector<Cell> cells;
    // All items are taken out before any goes back, so moved and unmoved ones never mix. The
    // position is read first because takeAt drops it; an item at row 2 returns at row 3.
    while (grid->count() > 0) {
        Cell cell{nullptr, 0, 0, 0, 0};
        grid->getItemPosition(0, &cell.row, &cell.column, &cell.rows, &cell.columns);
        cell.item = grid->takeAt(0);
        cells.append(cell);
    }
    for (const Cell &cell : qAsConst(cells))
        grid->addItem(cell.item, cell.row + 1, cell.column, cell.rows, cell.columns);
    grid->addWidget(this, 0, 0, 1, qMax(1, grid->columnCount()));
}

QString NoticeLine::notice() const
{
    return text();
}

void NoticeLine::showNotice(const QString &text)
{
    setText(text);
}
