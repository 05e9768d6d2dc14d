#pragma once

#include <QList>

class QTableWidget;
class QTableWidgetItem;

// One text a user typed into a cell of a table where a typed number goes to
// every selected cell: what the text asks for and the cells it goes to.
// The text is read in the C locale with blanks around it ignored; a number
// that is not finite counts as other text.
//
// Thread: GUI thread only.
class TypedCellEdit
{
public:
    enum class Kind {
        Empty,  // the user cleared the cell
        Number, // a finite number, number() holds it
        Other,  // anything else: the table shows its stored value again
    };

    TypedCellEdit(const QTableWidget *table, QTableWidgetItem *edited);

    Kind kind() const { return m_kind; }
    double number() const { return m_number; }
    // The table's selection when it holds the edited cell, else the edited
    // cell alone (a value typed outside the selection goes to its own cell
    // only).
    const QList<QTableWidgetItem *> &cells() const { return m_cells; }

private:
    Kind m_kind = Kind::Other;
    double m_number = 0.0;
    QList<QTableWidgetItem *> m_cells;
};
