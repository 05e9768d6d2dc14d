/*
 * Builds and fills table rows that are identified by a record id instead of their position.
 * appendRow() stores the id in the row's header item, rowForId() searches for it, and setTexts()
 * fills the cells that appendRow() created.
 */
#include "app/ui/logtablerows.h"

#include <QHeaderView>
#include <QTableWidget>

namespace LogTableRows {

void setColumns(QTableWidget *table, const QList<QPair<QString, int>> &columns)
{
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const auto &column : columns) {
        // Columns go after those already there, so a second call would add to them, not replace
        // them.
        const int index = table->columnCount();
        table->insertColumn(index);
        table->setHorizontalHeaderItem(index, new QTableWidgetItem(column.first));
        table->setColumnWidth(index, column.second);
    }
}

void appendRow(QTableWidget *table, quint64 id)
{
    const int row = table->rowCount();
    table->insertRow(row);
    auto *header = new QTableWidgetItem;
    // The id is kept as a number next to its text, so the search compares full 64-bit values
    // without parsing.
    header->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(id));
    header->setText(QString::number(id));
    table->setVerticalHeaderItem(row, header);
    for (int column = 0; column < table->columnCount(); ++column) {
        auto *item = new QTableWidgetItem;
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, column, item);
    }
}

int rowForId(const QTableWidget *table, quint64 id)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *header = table->verticalHeaderItem(row);
        if (header && header->data(Qt::UserRole).toULongLong() == id)
            return row;
    }
    return -1;
}

void setTexts(QTableWidget *table, int row, const QStringList &texts)
{
    // Stops at the shorter side: four texts in a five-column table leave the last cell unchanged.
    for (int column = 0; column < texts.size() && column < table->columnCount(); ++column) {
        if (QTableWidgetItem *cell = table->item(row, column))
            cell->setText(texts.at(column));
    }
}

} // namespace LogTableRows
