/*
 * Gives a table its size, headers and one item per cell, so that the display pages later only
 * change the text of existing items.
 */
#include "comms/ui/displaytable.h"

#include <QTableWidget>

namespace DisplayTable {

void fill(QTableWidget *table, const QStringList &headers, int rows, int columnWidth, const QString &text)
{
    // Both counts come before the items, as setItem accepts only cells inside the table's current
    // size.
    table->setColumnCount(headers.size());
    table->setRowCount(rows);
    table->setHorizontalHeaderLabels(headers);
    for (int column = 0; column < headers.size(); ++column) {
        table->setColumnWidth(column, columnWidth);
        for (int row = 0; row < rows; ++row) {
            auto *item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setFlags(Qt::ItemIsEnabled);
            table->setItem(row, column, item);
        }
    }
}

} // namespace DisplayTable
