/*
 * Classifies a typed text and picks the cells it goes to, all in the constructor; without an
 * edited cell it stays Other with no cells.
 */
#include "core/ui/typedcelledit.h"

#include <QTableWidget>

#include <cmath>

TypedCellEdit::TypedCellEdit(const QTableWidget *table, QTableWidgetItem *edited)
{
    if (!edited)
        return;
    const QString text = edited->data(Qt::DisplayRole).toString();
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (text.isEmpty()) {
        m_kind = Kind::Empty;
    } else if (isNumber && std::isfinite(number)) {
        m_kind = Kind::Number;
        m_number = number;
    }
    const QList<QTableWidgetItem *> selected = table ? table->selectedItems() : QList<QTableWidgetItem *>();
    m_cells = selected.contains(edited) ? selected : QList<QTableWidgetItem *>{edited};
}
