#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QTableWidget;

// Row handling shared by the two log viewer tables: a row per record, the
// record's id as Qt::UserRole data of the vertical header item, and cells
// that cannot be edited.
namespace LogTableRows {
// Header items and widths, in column order.
void setColumns(QTableWidget *table, const QList<QPair<QString, int>> &columns);
// Appends a row for the id with empty read-only cells.
void appendRow(QTableWidget *table, quint64 id);
// First row whose id is `id`; -1 when none.
int rowForId(const QTableWidget *table, quint64 id);
// Sets the cell texts of a row, one per column from the first.
void setTexts(QTableWidget *table, int row, const QStringList &texts);
// Empties the table, then adds the records (oldest first) newest first.
template <typename Table, typename Record>
void refill(Table *table, QList<Record> records, void (Table::*add)(Record *))
{
    while (table->rowCount() > 0)
        table->removeRow(0);
    for (int i = records.size() - 1; i >= 0; --i)
        (table->*add)(&records[i]);
}
} // namespace LogTableRows
