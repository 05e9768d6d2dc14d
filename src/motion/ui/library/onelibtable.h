#pragma once

#include "motion/library/library.h"
#include "motion/library/onelib.h"

#include <QIcon>
#include <QPointer>
#include <QTableWidget>
#include <QUuid>

// The entries of one library kind as a table of the library window: one
// row per entry with its 1-based list position ("#") and its name (with a
// lock icon when locked), kept in step with the library's additions,
// removals and reorders and with each entry's settingsChanged. Every cell
// holds the entry's uuid (16 bytes, RFC 4122 order) under Qt::UserRole.
//
// Cells are read-only; clicking a column header sorts. Row headers can be
// dragged to move an entry within the library's list, but only while the
// table is sorted by "#" ascending, the one order in which the rows' visual
// positions are list positions. A double click on a row header opens the
// entry (openUuid).
//
// Thread: GUI thread only, like the library.
class OneLibTable : public QTableWidget
{
    Q_OBJECT
public:
    explicit OneLibTable(QWidget *parent = nullptr);

    // Binds the table once to a library and kind, fills it and follows the
    // library from then on. Drags are ignored until then.
    void setLibrary(Library *library, OneLib::LibType kind);
    Library *library() const { return m_library; }
    OneLib::LibType kind() const { return m_kind; }
    // Rebuilds every row from the kind's list, in list order.
    void fill();

    // A new entry of the kind; its row arrives through added().
    void addNew();
    // Copies or removes the entries of the selected cells, each entry once,
    // in the order the selection lists the cells.
    void copySelected();
    void removeSelected();
    // Shows only the rows with a cell whose text contains text (any case);
    // an empty text shows all rows.
    void filter(const QString &text);
    // Makes the entry current and emits openUuid with its uuid.
    void openEntry(OneLib *entry);

    // The entry of a row (through the uuid in column 0), or null.
    OneLib *entryOfRow(int row) const;
    // The row of an entry's uuid, or -1.
    int rowOfUuid(const QUuid &uuid) const;
    OneLib *currentEntry() const { return m_currentEntry; }
    // Whether row headers can be dragged now (sorted by "#" ascending).
    bool rowsMovable() const;

    static const QIcon &lockIcon();

signals:
    void openUuid(QUuid uuid);

public slots:
    void reordered(OneLib::LibType libType, OneLib *oneLib, int from, int to);
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void horitzontalHeaderClicked(int row);
    void verticalHeaderDoubleClicked(int row);
    void setInformation(OneLib *oneLib);
    void added(OneLib::LibType libType, OneLib *oneLib);
    void removed(OneLib::LibType libType, QUuid uuid);
    // Open the entry after or before the current one in the kind's list,
    // wrapping at both ends.
    void next();
    void previous();

private:
    QList<OneLib *> selectedEntries() const;
    // Appends a row for the entry at its 1-based list position (sorting is
    // off while rows are added).
    void addRow(OneLib *oneLib, int position);
    void writeRow(int row, OneLib *oneLib, int position);
    void sortChanged(int column, Qt::SortOrder order);
    void step(int offset);

    QPointer<Library> m_library;
    OneLib::LibType m_kind = OneLib::ConfigLib;
    QPointer<OneLib> m_currentEntry;
    QIcon m_settingsIcon;
    bool m_movedHere = false;
    bool m_rebuilding = false;
};
