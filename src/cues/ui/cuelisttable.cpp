/*
 * Fills and searches a table whose rows are known by the uuid bytes stored in their vertical
 * header items. Appending, naming and removing rows each hold a Writing guard during the change.
 * Lookups scan the headers afresh, so no index has to be kept up to date when rows move.
 */
#include "cuelisttable.h"

#include "motion/ui/statustablecells.h"

#include <QItemSelectionModel>

CueListTable::CueListTable(QWidget *parent) : QTableWidget(parent), m_icon(StatusTableCells::rowIcon())
{
    setColumnCount(1);
    setHorizontalHeaderItem(0, new QTableWidgetItem(tr("Name")));
    setColumnWidth(0, 400);
}

int CueListTable::rowOfUuid(const QUuid &uuid) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (uuidOfRow(row) == uuid)
            return row;
    }
    return -1;
}

QUuid CueListTable::uuidOfRow(int row) const
{
    const QTableWidgetItem *header = verticalHeaderItem(row);
    if (!header)
        return QUuid();
    // Bytes that are not exactly 16 long also give a null uuid.
    return QUuid::fromRfc4122(header->data(Qt::UserRole).toByteArray());
}

QList<QUuid> CueListTable::selectedUuids() const
{
    QList<QUuid> uuids;
    if (!selectionModel())
        return uuids;
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    for (const QModelIndex &index : indexes) {
        const QUuid uuid = uuidOfRow(index.row());
        // Two selected cells in row 4 give the same uuid twice; the second is dropped.
        if (!uuid.isNull() && !uuids.contains(uuid))
            uuids << uuid;
    }
    return uuids;
}

int CueListTable::appendUuidRow(const QUuid &uuid)
{
    // Taken before the cells are placed, since setItem() itself makes the table emit itemChanged.
    Writing writing(this);
    const int row = rowCount();
    insertRow(row);
    auto *header = new QTableWidgetItem;
    header->setData(Qt::DecorationRole, m_icon);
    header->setData(Qt::UserRole, uuid.toRfc4122());
    setVerticalHeaderItem(row, header);
    for (int column = 0; column < columnCount(); ++column) {
        auto *cell = new QTableWidgetItem;
        if (column == 0)
            cell->setData(Qt::TextAlignmentRole, NameAlignment);
        setItem(row, column, cell);
    }
    return row;
}

void CueListTable::writeName(int row, const QString &name)
{
    Writing writing(this);
    // A row out of range has no cell and is left alone.
    if (QTableWidgetItem *cell = item(row, 0))
        cell->setData(Qt::DisplayRole, name);
}

void CueListTable::removeUuidRow(const QUuid &uuid)
{
    const int row = rowOfUuid(uuid);
    if (row >= 0) {
        Writing writing(this);
        removeRow(row);
    }
}
