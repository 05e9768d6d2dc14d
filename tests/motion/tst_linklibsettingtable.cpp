// test-labels: gui
#include <QtTest>

#include "core/utils.h"
#include "motion/library/library.h"
#include "motion/library/linklib.h"
#include "motion/library/objectlib.h"
#include "motion/ui/library/linklibsettingtable.h"

#include <QComboBox>
#include <QHeaderView>

namespace {

// An entry with three link templates shown by a table.
struct Fixture
{
    Library library;
    ObjectLib *entry = qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ObjectLib));
    LinkLibSettingTable table;
    Fixture(int links = 3)
    {
        for (int i = 0; i < links; ++i)
            entry->newLink();
        table.setObjectLib(entry);
    }
    LinkLib *link(int i) const { return entry->linkLibs().at(i); }
    QComboBox *combo(int row) const { return qobject_cast<QComboBox *>(table.cellWidget(row, 0)); }
    void select(int row, int column)
    {
        table.selectionModel()->select(table.model()->index(row, column), QItemSelectionModel::Select);
    }
    // What a user's typing does: the edited cell's text changes.
    void type(int row, int column, const QString &text) { table.item(row, column)->setText(text); }
};

} // namespace

// The link template table: its rows follow the entry, its edits go to the
// templates, its own writing is never taken as an edit.
class LinkLibSettingTableTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<LinkLib *>();
        qRegisterMetaType<ObjectLib *>();
    }

    void columnsAndNewRow()
    {
        Fixture f(1);
        const QStringList headers{"Link Type",  "Anchor X",   "Anchor Y",   "Anchor Z",
                                  "EndPoint X", "EndPoint Y", "EndPoint Z", "Offset"};
        QCOMPARE(f.table.columnCount(), 8);
        for (int c = 0; c < 8; ++c) {
            QCOMPARE(f.table.horizontalHeaderItem(c)->text(), headers.at(c));
            QCOMPARE(f.table.columnWidth(c), c == 0 ? 260 : 130);
        }
        QCOMPARE(f.table.rowCount(), 1);
        QCOMPARE(f.combo(0)->currentText(), QStringLiteral("Wire Link"));
        QCOMPARE(f.combo(0)->count(), 8);
        QCOMPARE(f.combo(0)->property("uuid").toString(), Utils::uuidToText(f.link(0)->uuid()));
        QCOMPARE(QUuid::fromRfc4122(f.table.verticalHeaderItem(0)->data(Qt::UserRole).toByteArray()),
                 f.link(0)->uuid());
        for (int c = 1; c < 8; ++c)
            QCOMPARE(f.table.item(0, c)->text(), QStringLiteral("0"));
    }

    // A seven-digit value shows rounded but is not written back when
    // another cell of the row is edited.
    void roundedValueKept()
    {
        Fixture f(1);
        f.link(0)->setSetting(0, 1234567);
        QCOMPARE(f.table.item(0, 1)->text(), QStringLiteral("1.23457e+06"));
        f.select(0, 2);
        f.type(0, 2, "8");
        QCOMPARE(f.link(0)->getSetting(1), 8.0);
        QCOMPARE(f.link(0)->getSetting(0), 1234567.0);
    }

    // A typed number goes to every selected cell in its own column.
    void numberToEverySelectedCell()
    {
        Fixture f;
        f.select(0, 2); // Anchor Y of row 0, the edited cell
        f.select(1, 7); // Offset of rows 1 and 2
        f.select(2, 7);
        f.type(0, 2, "12.5");
        QCOMPARE(f.link(0)->getSetting(1), 12.5);
        QCOMPARE(f.link(1)->getSetting(6), 12.5);
        QCOMPARE(f.link(2)->getSetting(6), 12.5);
        QCOMPARE(f.link(0)->getSetting(6), 0.0);
        QCOMPARE(f.link(1)->getSetting(1), 0.0);
        QCOMPARE(f.table.item(2, 7)->text(), QStringLiteral("12.5"));
    }

    // A number typed outside the selection goes to its own cell only.
    void numberOutsideSelection()
    {
        Fixture f(2);
        f.select(1, 7);
        f.type(0, 3, "5");
        QCOMPARE(f.link(0)->getSetting(2), 5.0);
        QCOMPARE(f.link(1)->getSetting(6), 0.0);
    }

    void noNumberRestores_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("comma") << "1,5"
                               << "10";
        QTest::newRow("letters") << "abc"
                                 << "10";
        QTest::newRow("same value") << "10.000"
                                    << "10";
    }
    void noNumberRestores()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        Fixture f(1);
        f.link(0)->setSetting(3, 10);
        QSignalSpy modified(f.entry, &ObjectLib::linkModified);
        f.select(0, 4);
        f.type(0, 4, text);
        QCOMPARE(f.link(0)->getSetting(3), 10.0);
        QCOMPARE(f.table.item(0, 4)->text(), shown);
        QCOMPARE(modified.size(), 0);
    }

    void typeLabels_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        const char *keys[] = {"wire-link",    "direct-x",    "direct-y",      "direct-z",
                              "direct-pitch", "direct-tilt", "direct-rotate", "direct-circuit"};
        for (int i = 0; i < 8; ++i)
            QTest::newRow(qPrintable(LinkLib::linkTypeLabel(i))) << i << keys[i];
    }
    void typeLabels()
    {
        QFETCH(int, index);
        QFETCH(QString, key);
        Fixture f(1);
        f.link(0)->setLinkType(index == 4 ? 1 : 4); // another type first
        f.combo(0)->setCurrentIndex(index);
        QCOMPARE(f.link(0)->linkType(), index);
        QCOMPARE(LinkLib::linkTypeKey(f.link(0)->linkType()), key);
    }

    void newRowChangesNoSelectedRow_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("add") << false;
        QTest::newRow("copy") << true;
    }
    // The table's own writing of a new non-wire row is no edit of the
    // selected cells.
    void newRowChangesNoSelectedRow()
    {
        QFETCH(bool, copy);
        Fixture f(2);
        f.link(1)->setLinkType(6);
        f.link(1)->setSetting(6, 44);
        f.select(0, 1);
        f.select(0, 7);
        if (copy) {
            f.entry->copyLink(f.link(1));
        } else {
            LinkLib *added = f.table.addNewLink();
            added->setLinkType(3);
            added->setSetting(0, 55);
        }
        QCOMPARE(f.table.rowCount(), 3);
        QCOMPARE(f.link(0)->getSetting(0), 0.0);
        QCOMPARE(f.link(0)->getSetting(6), 0.0);
        QCOMPARE(f.link(0)->linkType(), 0);
    }

    // A row selected by its header copies its template once; removal too.
    void copyAndRemoveOncePerTemplate()
    {
        Fixture f(2);
        f.link(1)->setSetting(2, 9);
        f.table.selectRow(1);
        QCOMPARE(f.table.selectionModel()->selectedIndexes().size(), 8);
        f.table.copySelected();
        QCOMPARE(f.entry->linkLibs().size(), 3);
        QCOMPARE(f.link(2)->getSetting(2), 9.0);
        QCOMPARE(f.table.rowCount(), 3);
        const QUuid removed = f.link(1)->uuid();
        f.table.clearSelection();
        f.table.selectRow(1);
        f.table.removeSelected();
        QCOMPARE(f.entry->linkLibs().size(), 2);
        QVERIFY(!f.entry->findLink(removed));
        QCOMPARE(f.table.rowCount(), 2);
        QCOMPARE(f.table.rowOfUuid(removed), -1);
    }

    // Rows follow changes made elsewhere; rebinding keeps one connection.
    void rowsFollowTheEntry()
    {
        Fixture f(2);
        f.table.setObjectLib(f.entry);
        f.table.setObjectLib(f.entry);
        QCOMPARE(f.table.rowCount(), 2);
        f.link(0)->setSetting(5, 2.25);
        QCOMPARE(f.table.item(0, 6)->text(), QStringLiteral("2.25"));
        f.entry->newLink();
        QCOMPARE(f.table.rowCount(), 3);
        f.entry->removeLink(f.link(0));
        QCOMPARE(f.table.rowCount(), 2);
        emit f.table.verticalHeader()->sectionDoubleClicked(0);
        QCOMPARE(f.table.rowCount(), 2);
        f.table.setObjectLib(nullptr);
        QCOMPARE(f.table.rowCount(), 0);
        f.entry->newLink();
        QCOMPARE(f.table.rowCount(), 0);
    }
};

QTEST_MAIN(LinkLibSettingTableTest)
#include "tst_linklibsettingtable.moc"
