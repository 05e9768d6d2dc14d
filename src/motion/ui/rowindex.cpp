/*
 * Finds the table row for a key through a hash that is checked against the table's header on each
 * hit and refilled when the two disagree.
 */
#include "rowindex.h"

#include "statustablecells.h"

#include <QTableWidget>

int RowIndex::find(const QByteArray &key)
{
    const auto it = m_rows.constFind(key);
    if (it == m_rows.constEnd())
        return -1;
    const int row = it.value();
    // With row 2 removed unannounced, a key indexed at 5 no longer matches there; the rebuild
    // finds it at 4.
    if (row < m_table->rowCount() && StatusTableCells::headerKey(m_table->verticalHeaderItem(row)) == key)
        return row;
    rebuild();
    return m_rows.value(key, -1);
}

void RowIndex::appended(int row)
{
    const QByteArray key = StatusTableCells::headerKey(m_table->verticalHeaderItem(row));
    // QHash::insert would overwrite, so this test keeps the first of two equal keys.
    if (!m_rows.contains(key))
        m_rows.insert(key, row);
}

void RowIndex::rebuild()
{
    ++m_rebuilds;
    m_rows.clear();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QByteArray key = StatusTableCells::headerKey(m_table->verticalHeaderItem(row));
        if (!m_rows.contains(key))
            m_rows.insert(key, row);
    }
}
