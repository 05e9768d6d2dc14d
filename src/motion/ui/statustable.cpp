/*
 * Keeps the rows of a table in step with a container and turns mouse and key input into requests.
 * bindItems stores the container and has the subclass fill the rows through appendObjectRow, which
 * also enters each one in m_index. A header drag runs through sectionMoved to requestReorder; the
 * flag that reorderRow sets then makes the next rebuildAfterReorder keep the rows. Code that
 * removes rows must renew the index too, because row numbers shift.
 */
#include "statustable.h"

#include "platform/logcategories.h"

#include "manualmoverules.h"

#include <QDebug>
#include <QHeaderView>
#include <QKeyEvent>

StatusTable::StatusTable(const QString &tableName, bool movableRows, Keys keys, QWidget *parent)
    : TableWidget(tableName, parent), m_keys(keys), rowIcon(StatusTableCells::rowIcon()), m_index(this)
{
    if (movableRows) {
        verticalHeader()->setSectionsMovable(true);
        connect(verticalHeader(), &QHeaderView::sectionMoved, this, &StatusTable::sectionMoved);
    }
}

int StatusTable::selectedCellCount() const
{
    return selectionModel()->selectedIndexes().size();
}

bool StatusTable::readNumber(QLineEdit *edit, double &out, const QString &fieldName)
{
    return ManualMoveRules::readNumber(this, edit, out, fieldName);
}

bool StatusTable::bindItems(Items *newItems, bool dark, WindowConfig *windowConfig)
{
    if (windowConfig)
        TableWidget::connectWindowConfig(this, windowConfig);
    items = newItems;
    darkTheme = dark;
    if (!items)
        return false;
    // Subclasses read items while filling, so the container and theme are stored before this call.
    fillRows();
    return true;
}

void StatusTable::rebuildAfterReorder()
{
    if (!reorderedHere) {
        // While this is set, sectionMoved ignores header moves, so replacing the rows cannot send
        // a reorder back to the container.
        rebuilding = true;
        ++m_rebuilds;
        m_index.clear();
        while (rowCount() > 0)
            removeRow(0);
        fillRows();
        rebuilding = false;
    }
    // The flag covers one reorder only; the next one rebuilds unless another drag sets it again.
    reorderedHere = false;
}

void StatusTable::sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    if (rebuilding)
        return;
    requestReorder(logicalIndex, oldVisualIndex, newVisualIndex);
}

void StatusTable::requestReorder(int, int, int) {}

void StatusTable::openRow(int) {}

void StatusTable::headerClicked(int row)
{
    qCDebug(lcMotion, "header row %d", row);
    if (row >= 0)
        clearSelection();
}

void StatusTable::headerDoubleClicked(int row)
{
    qCDebug(lcMotion, "header row %d", row);
    if (row >= 0)
        openRow(row);
}

const QTableWidgetItem *StatusTable::rowHeader(int row) const
{
    // The check on items also protects objectAtRow, which calls through items once it has a
    // header.
    if (!items || row < 0 || row >= rowCount())
        return nullptr;
    return verticalHeaderItem(row);
}

int StatusTable::appendObjectRow(const QUuid &uuid, const QUuid &linkUuid,
                                 const StatusTableCells::Column *columns, int count)
{
    const int row = StatusTableCells::appendRow(this, rowIcon, uuid, linkUuid, columns, count);
    m_index.appended(row);
    return row;
}

void StatusTable::removeRowOf(const QUuid &uuid, const QUuid &linkUuid)
{
    const int row = m_index.find(StatusTableCells::key(uuid, linkUuid));
    if (row < 0)
        return;
    removeRow(row);
    // Rows below the removed one moved up by one, so their indexed numbers are stale until this
    // rebuild.
    m_index.rebuild();
}

void StatusTable::keyPressEvent(QKeyEvent *event)
{
    if (m_keys == Keys::ToWindow)
        event->ignore();
    else
        TableWidget::keyPressEvent(event);
}

void StatusTable::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    // A drag up or to the left can give a rectangle with negative size; normalizing puts the first
    // edge before the last.
    const QRect area = rect.normalized();
    const QHeaderView *columns = horizontalHeader();
    const QHeaderView *rows = verticalHeader();
    const int firstColumn = columns->visualIndexAt(area.left());
    const int lastColumn = columns->visualIndexAt(area.right());
    const int firstRow = rows->visualIndexAt(area.top());
    const int lastRow = rows->visualIndexAt(area.bottom());
    // A position beyond the last section has the visual index -1; the view's own rule handles such
    // areas.
    if (firstColumn < 0 || lastColumn < 0 || firstRow < 0 || lastRow < 0) {
        TableWidget::setSelection(rect, command);
        return;
    }
    // Cells of a column share their flags: the first row tells.
    const int sample = rows->logicalIndex(firstRow);
    const auto selectable = [this, sample](int column) {
        const QTableWidgetItem *cell = item(sample, column);
        return cell && (cell->flags() & Qt::ItemIsSelectable);
    };
    int stand = -1;
    for (int visual = 0; visual < columnCount(); ++visual) {
        const int column = columns->logicalIndex(visual);
        if (!selectable(column))
            continue;
        if (visual >= firstColumn && visual <= lastColumn) {
            // A selectable cell under the pointer: the view's own rule.
            TableWidget::setSelection(rect, command);
            return;
        }
        if (stand < 0 && !isColumnHidden(column))
            stand = column;
    }
    if (stand < 0) {
        TableWidget::setSelection(rect, command);
        return;
    }
    QItemSelection selection;
    // Rows are added one by one because moved headers can make neighbouring visual rows far apart
    // in logical numbers. Hidden rows are skipped, so their objects do not get selected unseen.
    for (int visual = firstRow; visual <= lastRow; ++visual) {
        const int row = rows->logicalIndex(visual);
        if (!isRowHidden(row))
            selection.select(model()->index(row, stand), model()->index(row, stand));
    }
    selectionModel()->select(selection, command);
}

void StatusTable::keyReleaseEvent(QKeyEvent *event)
{
    if (m_keys == Keys::ToWindow)
        event->ignore();
    else
        TableWidget::keyReleaseEvent(event);
}
