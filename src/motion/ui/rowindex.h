#pragma once

#include <QByteArray>
#include <QHash>

class QTableWidget;

// The row of each object a status table shows, so that a status update
// finds its row without reading every header. The header items stay the
// record of which object a row shows: every lookup checks the header item
// the index points to, and a mismatch (a row moved or removed behind the
// index's back) rebuilds the index from the headers once.
//
// Keys are StatusTableCells::headerKey values. When two rows carry the
// same key the first row wins, as a scan in row order would find it.
//
// Thread: GUI thread only, with its table.
class RowIndex
{
public:
    explicit RowIndex(const QTableWidget *table) : m_table(table) {}

    // The row whose header holds key, or -1. A key no row holds costs no
    // scan.
    int find(const QByteArray &key);
    // A row was appended (its header is set).
    void appended(int row);
    // Reads every header again (after rows were removed, or a rebuild).
    void rebuild();
    // Forgets every row (the table is being emptied).
    void clear() { m_rows.clear(); }

    // How often the index was read again from the headers (removals,
    // rebuilds, mismatches). Benchmarks read it.
    int rebuildCount() const { return m_rebuilds; }

private:
    const QTableWidget *m_table;
    QHash<QByteArray, int> m_rows;
    int m_rebuilds = 0;
};
