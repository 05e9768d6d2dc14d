#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;

// The read-only tables of the Art-Net pages.
namespace DisplayTable {

// Sets the headers and the row count and fills every cell with text,
// aligned right and vertically centred, neither selectable nor editable;
// every column gets columnWidth pixels.
void fill(QTableWidget *table, const QStringList &headers, int rows, int columnWidth, const QString &text);

} // namespace DisplayTable
