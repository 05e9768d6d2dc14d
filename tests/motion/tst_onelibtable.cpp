// test-labels: gui
#include <QtTest>

#include "motion/library/library.h"
#include "motion/library/onelib.h"
#include "motion/ui/library/onelibtable.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonObject>
#include <QSignalSpy>

#include "core/utils.h"

namespace {

// Entries of one kind with the given names, in that order.
QList<OneLib *> makeEntries(Library &library, int kind, const QStringList &names)
{
    QList<OneLib *> entries;
    for (const QString &name : names) {
        OneLib *entry = library.createOneLib(kind);
        // The rename is reported only later, but a table attached in the meantime reads the new
        // name straight from the entry.
        entry->setName(name);
        entries << entry;
    }
    return entries;
}

// The library's own order, to be compared with what a table shows.
QStringList namesOf(const Library &library, int kind)
{
    QStringList names;
    for (const OneLib *entry : library.libsOfType(kind))
        names << entry->name();
    return names;
}

// The name column top to bottom as shown (visual order).
QStringList shownNames(const OneLibTable &table)
{
    QStringList names;
    // item() takes logical rows, and dragging a header section changes only the visual order.
    // After moving section 0 to 2 in a table of four, the visual rows 0 to 3 are the logical rows
    // 1, 2, 0 and 3.
    for (int visual = 0; visual < table.rowCount(); ++visual)
        names << table.item(table.verticalHeader()->logicalIndex(visual), 1)->text();
    return names;
}

QStringList visibleNames(const OneLibTable &table)
{
    QStringList names;
    for (int row = 0; row < table.rowCount(); ++row)
        if (!table.isRowHidden(row))
            names << table.item(row, 1)->text();
    // Sorted so that the result does not depend on row order. The sort respects case, so capitals
    // come first: "Lambda" before "iota".
    names.sort();
    return names;
}

// Locks the entry as a download of a locked entry does: with its JSON,
// which also renames it (so the entry reports a change).
void lock(OneLib *entry)
{
    entry->applyJson(QJsonObject{{"uuid", Utils::uuidToText(entry->uuid())},
                                 {"name", entry->name() + QStringLiteral(" (locked)")},
                                 {"locked", true},
                                 {"version", entry->version() + 1}});
}

void selectCell(OneLibTable &table, int row, int column)
{
    // Select adds to the existing selection, so repeated calls build one up cell by cell in the
    // order of the calls.
    table.selectionModel()->select(table.model()->index(row, column), QItemSelectionModel::Select);
}

} // namespace

// The entry table of one library kind: its rows follow the library and the
// entries, it adds, copies and removes on the window's behalf, filters,
// opens entries, and moves entries by row-header drags only while sorted
// by "#" ascending.
class OneLibTableTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsHoldUuidsAndPositions()
    {
        Library library;
        const QList<OneLib *> entries = makeEntries(library, OneLib::IOLib, {"Hoist", "Wagon", "Turntable"});
        OneLibTable table;
        table.setLibrary(&library, OneLib::IOLib);
        QCOMPARE(table.rowCount(), 3);
        QCOMPARE(table.columnCount(), 2);
        QCOMPARE(table.horizontalHeaderItem(0)->text(), QStringLiteral("#"));
        QCOMPARE(table.horizontalHeaderItem(1)->text(), QStringLiteral("Name"));
        QCOMPARE(table.columnWidth(0), 40);
        QVERIFY(table.horizontalHeader()->stretchLastSection());
        QVERIFY(table.isSortingEnabled());
        for (int row = 0; row < 3; ++row) {
            // Numbers start at 1 while rows start at 0.
            QCOMPARE(table.item(row, 0)->data(Qt::DisplayRole).toInt(), row + 1);
            QCOMPARE(table.item(row, 1)->text(), entries.at(row)->name());
            // An icon in the name cell marks a locked entry, so there is none here; the row header
            // has its own icon in any case.
            QVERIFY(table.item(row, 1)->icon().isNull());
            QVERIFY(!table.verticalHeaderItem(row)->icon().isNull());
            for (int column = 0; column < 2; ++column) {
                QTableWidgetItem *cell = table.item(row, column);
                // Both cells carry the entry's uuid in its 16-byte form, so the entry can be found
                // from whichever cell is at hand.
                QCOMPARE(cell->data(Qt::UserRole).toByteArray(), entries.at(row)->uuid().toRfc4122());
                QVERIFY(!(cell->flags() & Qt::ItemIsEditable));
            }
            QCOMPARE(table.entryOfRow(row), entries.at(row));
        }
    }

    void followsOnlyItsKind()
    {
        Library library;
        OneLibTable table;
        // Attached while the library is still empty, so the rows seen below can only come from
        // following its later changes.
        table.setLibrary(&library, OneLib::IOLib);
        library.createOneLib(OneLib::MeshLib);
        QCOMPARE(table.rowCount(), 0);
        OneLib *io = library.createOneLib(OneLib::IOLib);
        QCOMPARE(table.rowCount(), 1);
        QVERIFY(library.removeOneLib(OneLib::IOLib, io));
        QCOMPARE(table.rowCount(), 0);
    }

    void renameAndLockShow()
    {
        Library library;
        OneLib *entry = makeEntries(library, OneLib::ShowLib, {"Opening"}).first();
        OneLibTable table;
        table.setLibrary(&library, OneLib::ShowLib);
        entry->setName(QStringLiteral("Finale"));
        QCOMPARE(table.item(0, 1)->text(), QStringLiteral("Opening")); // not before the entry reports
        QTRY_COMPARE_WITH_TIMEOUT(table.item(0, 1)->text(), QStringLiteral("Finale"), 5000);
        lock(entry);
        // The lock reaches the table through the same delayed report as a rename, so this polls
        // while the event loop runs.
        QTRY_VERIFY_WITH_TIMEOUT(!table.item(0, 1)->icon().isNull(), 5000);
        // Copies of one icon share a cache key, so lockIcon has to hand out the same icon on each
        // call for this to hold.
        QCOMPARE(table.item(0, 1)->icon().cacheKey(), OneLibTable::lockIcon().cacheKey());
    }

    // Every selected cell counts once per entry, in selection order.
    void selectedEntriesOnceInOrder()
    {
        Library library;
        makeEntries(library, OneLib::MachineLib, {"A", "B", "C", "D"});
        OneLibTable table;
        table.setLibrary(&library, OneLib::MachineLib);
        // Three cells but two entries: C is selected through both of its columns, then A.
        selectCell(table, 2, 1);
        selectCell(table, 2, 0);
        selectCell(table, 0, 1);
        table.copySelected();
        // Copies go to the end of the library in the order of selection, C before A, not in row
        // order.
        QCOMPARE(namesOf(library, OneLib::MachineLib),
                 QStringList({"A", "B", "C", "D", "Copy of C", "Copy of A"}));
        QCOMPARE(table.rowCount(), 6);

        // Starts a new selection, so that B is the only entry to be removed.
        table.clearSelection();
        for (int column = 0; column < 2; ++column)
            selectCell(table, 1, column);
        selectCell(table, 1, 1); // the same cell again
        // Row 1 was selected through both columns, yet only one entry goes: 6 rows become 5, and A
        // and C around it stay.
        table.removeSelected();
        QCOMPARE(namesOf(library, OneLib::MachineLib),
                 QStringList({"A", "C", "D", "Copy of C", "Copy of A"}));
        QCOMPARE(table.rowCount(), 5);
    }

    void addNewMakesEntryOfKind()
    {
        Library library;
        OneLibTable table;
        table.setLibrary(&library, OneLib::SafetyLib);
        // No kind is passed; the table uses the one it was given in setLibrary.
        table.addNew();
        QCOMPARE(library.libsOfType(OneLib::SafetyLib).size(), 1);
        QCOMPARE(table.rowCount(), 1);
        QCOMPARE(table.entryOfRow(0), library.libsOfType(OneLib::SafetyLib).first());
    }

    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("visible");
        // The order matters, because the position gives the "#" number: "BETA" is 2 and "Lambda"
        // is 12. The list in filter() has to stay the same as this one.
        const QStringList all{"Alpha lift", "BETA", "Gamma", "alphabet", "delta", "epsilon",
                              "Zeta",       "eta",  "theta", "iota",     "kappa", "Lambda"};
        QStringList sorted = all;
        sorted.sort();
        QTest::newRow("empty") << QString() << sorted;
        // The expected names here and below are in the sorted order that visibleNames returns, not
        // in library order.
        QTest::newRow("two letters, any case") << "AL" << QStringList({"Alpha lift", "alphabet"});
        // "#" numbers: 1, 10, 11 and 12.
        QTest::newRow("digit") << "1" << QStringList({"Alpha lift", "Lambda", "iota", "kappa"});
        // Found by number alone, as no name contains a digit: "BETA" is 2 and "Lambda" is 12.
        QTest::newRow("name and number") << "2" << QStringList({"BETA", "Lambda"});
        QTest::newRow("none") << "xyz" << QStringList();
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, visible);
        Library library;
        makeEntries(library, OneLib::ConfigLib,
                    {"Alpha lift", "BETA", "Gamma", "alphabet", "delta", "epsilon", "Zeta", "eta", "theta",
                     "iota", "kappa", "Lambda"});
        OneLibTable table;
        table.setLibrary(&library, OneLib::ConfigLib);
        // This hides "Gamma" and "kappa", among others, so the next call has to show rows again as
        // well as hide them.
        table.filter(QStringLiteral("e")); // a filter before does not stick
        table.filter(text);
        QCOMPARE(visibleNames(table), visible);
    }

    // A drag moves the entry in the library; the dragging table keeps its
    // rows, another table of the kind rebuilds in the new order.
    void dragMovesEntry()
    {
        Library library;
        makeEntries(library, OneLib::ImageLib, {"One", "Two", "Three", "Four"});
        OneLibTable dragged, other;
        dragged.setLibrary(&library, OneLib::ImageLib);
        other.setLibrary(&library, OneLib::ImageLib);
        // Kept to show that the dragging table still has the very same item after the move.
        QTableWidgetItem *kept = dragged.item(0, 1);
        // The other table's items are rebuilt: marked here, since a new item
        // may be given the address of a deleted one.
        const int markRole = Qt::UserRole + 77;
        // The role must differ from Qt::UserRole, where the cell holds its uuid.
        other.item(0, 1)->setData(markRole, true);
        QSignalSpy reordered(&library, &Library::oneLibReordered);

        QVERIFY(dragged.rowsMovable());
        // Moving the section in code makes the header report the move as a mouse drag does. "One"
        // goes from position 0 to 2, behind "Three".
        dragged.verticalHeader()->moveSection(0, 2);
        // Exactly one reordering: neither table may answer the library's signal by moving the
        // entry again.
        QCOMPARE(reordered.count(), 1);
        QCOMPARE(namesOf(library, OneLib::ImageLib), QStringList({"Two", "Three", "One", "Four"}));
        // Logical row 0 still holds "One", although it is now shown third; only the header's
        // visual order has changed.
        QCOMPARE(dragged.item(0, 1), kept);
        QCOMPARE(shownNames(dragged), QStringList({"Two", "Three", "One", "Four"}));
        // The mark is gone, so the item was made anew.
        QVERIFY(!other.item(0, 1)->data(markRole).isValid());
        QCOMPARE(shownNames(other), QStringList({"Two", "Three", "One", "Four"}));
        // The rebuilt table numbers its rows afresh: "One" is in logical row 2 and has the number
        // 3.
        QCOMPARE(other.item(2, 0)->data(Qt::DisplayRole).toInt(), 3);

        // A move made elsewhere rebuilds this table too.
        library.moveOneLib(OneLib::ImageLib, library.libsOfType(OneLib::ImageLib).last(), -1, 0);
        // The rebuild must also drop the visual order left by the drag. If the header still showed
        // the logical rows as 1, 2, 0, 3, the names would read "Two", "Three", "Four", "One".
        QCOMPARE(shownNames(dragged), QStringList({"Four", "Two", "Three", "One"}));
    }

    void dragOnlyUnderNumberAscending_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("movable");
        QTest::newRow("# ascending") << 0 << int(Qt::AscendingOrder) << true;
        // Only with "#" ascending is a row's place on screen also its place in the library. In
        // another order, a drop position would not say where the entry belongs.
        QTest::newRow("# descending") << 0 << int(Qt::DescendingOrder) << false;
        QTest::newRow("name ascending") << 1 << int(Qt::AscendingOrder) << false;
    }

    void dragOnlyUnderNumberAscending()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(bool, movable);
        Library library;
        // The names are not in alphabetical order, so sorting by name really rearranges the rows.
        makeEntries(library, OneLib::ShowLib, {"b", "c", "a"});
        OneLibTable table;
        table.setLibrary(&library, OneLib::ShowLib);
        table.sortByColumn(column, Qt::SortOrder(order));
        QCOMPARE(table.rowsMovable(), movable);
        QCOMPARE(table.verticalHeader()->sectionsMovable(), movable);
        // Dragging has to come back once the order is "#" ascending again, not just be switched
        // off for the others.
        table.sortByColumn(0, Qt::AscendingOrder);
        QVERIFY(table.rowsMovable());
    }

    void headerDoubleClickOpens()
    {
        Library library;
        const QList<OneLib *> entries = makeEntries(library, OneLib::MeshLib, {"Truss", "Screen"});
        OneLibTable table;
        table.setLibrary(&library, OneLib::MeshLib);
        table.resize(400, 300);
        table.show();
        // The click below is aimed by section positions, so the window has to be laid out and on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QSignalSpy opened(&table, &OneLibTable::openUuid);

        QHeaderView *header = table.verticalHeader();
        // Aims at the middle of the second row's header, away from the edges between sections.
        QTest::mouseDClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->width() / 2, header->sectionViewportPosition(1) + header->sectionSize(1) / 2));
        QCOMPARE(opened.count(), 1);
        // takeFirst also empties the spy, so the count of 0 further down means that no new signal
        // came.
        QCOMPARE(opened.takeFirst().at(0).toUuid(), entries.at(1)->uuid());
        QCOMPARE(table.currentEntry(), entries.at(1));
        // A negative index belongs to no row and must open nothing.
        table.verticalHeaderDoubleClicked(-1);
        QCOMPARE(opened.count(), 0);
    }

    void nextAndPreviousWrap()
    {
        Library library;
        const QList<OneLib *> entries = makeEntries(library, OneLib::IOLib, {"a", "b", "c"});
        OneLibTable table;
        table.setLibrary(&library, OneLib::IOLib);
        QSignalSpy opened(&table, &OneLibTable::openUuid);
        // Without a current entry there is nothing to step from, so no entry is opened.
        table.next(); // nothing current yet
        QCOMPARE(opened.count(), 0);
        // Makes "c" current. From there next wraps round to "a", previous wraps back to "c", and
        // another previous reaches "b".
        table.openEntry(entries.last());
        table.next();
        QCOMPARE(table.currentEntry(), entries.first());
        table.previous();
        QCOMPARE(table.currentEntry(), entries.last());
        table.previous();
        QCOMPARE(table.currentEntry(), entries.at(1));
        // Stepping announces the entry as well as making it current.
        QCOMPARE(opened.last().at(0).toUuid(), entries.at(1)->uuid());
    }
};

// Tables are widgets, so this test needs a full application object rather than a core one.
QTEST_MAIN(OneLibTableTest)
#include "tst_onelibtable.moc"
