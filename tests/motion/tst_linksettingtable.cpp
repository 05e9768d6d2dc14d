// test-labels: integration gui
#include <QtTest>

#include "framework/screenshot.h"
#include "motion/ui/linksettingtable.h"
#include "motioneditorworld.h"

#include <QComboBox>
#include <QHeaderView>

#include <memory>

using namespace MotionEditorWorld;

namespace {
// Exercises a link table bound to a construct on a front-end mirror, whose edits travel to a back
// end and return as echoes. Before a test runs, a new pair of back end and mirror is built,
// connected and settled; the recorder is attached last, so the record starts without the traffic
// of the first synchronisation. Edits are checked twice: at once as recorded commands, then with a
// wait for the echo to change the rows. Changes made on the back end take the opposite path and
// must leave the record empty.
const QString kSetLink = QStringLiteral("construct-set-link");

// Gives null when the cell holds no combo box. Callers dereference the result directly, so they
// ask only for columns 0 and 1.
QComboBox *comboAt(LinkSettingTable &table, int row, int column)
{
    return qobject_cast<QComboBox *>(table.cellWidget(row, column));
}
} // namespace

// The link table on the front-end mirror's construct (MirrorPair): every
// edit leaves as the mirror's command, rows follow the back end's answers.
class LinkSettingTableTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> m_pair;
    // Both pointers are borrowed from m_pair: the same construct, by uuid, once in the back end's
    // items and once in the mirror's. They must not be used after m_pair is reset.
    Construct *m_back = nullptr;
    Construct *m_mirror = nullptr;
    std::unique_ptr<SentRecord> m_sent;

    QString constructText() const { return Utils::uuidToText(m_back->uuid()); }
    // Reads the back end's list at the time of the call. After a link is removed the same index
    // names another link, so a test that needs the old uuid takes the text first.
    QString linkText(int index) const { return Utils::uuidToText(m_back->links().at(index)->uuid()); }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void init()
    {
        m_pair.reset(new MirrorPair);
        // The construct is built before the mirror connects and looked up on the mirror only after
        // settle(), because its arrival there is asynchronous.
        m_back = build(m_pair->backEnd()->items());
        m_pair->connectMirror();
        QVERIFY(settle(*m_pair));
        m_mirror = mirrorConstruct(*m_pair, m_back->uuid());
        QVERIFY(m_mirror);
        m_sent.reset(new SentRecord(m_pair->mirror()));
        QCOMPARE(m_mirror->links().size(), 3);
    }
    void cleanup()
    {
        // The recorder was made on the pair's mirror, so it goes before the pair does.
        m_sent.reset();
        m_mirror = m_back = nullptr;
        m_pair.reset();
    }

    void columnsAndRows()
    {
        LinkSettingTable table;
        const QStringList headers{"Device",     "Link Type",  "Anchor X",   "Anchor Y", "Anchor Z",
                                  "EndPoint X", "EndPoint Y", "EndPoint Z", "Offset"};
        QCOMPARE(table.columnCount(), 9);
        for (int column = 0; column < 9; ++column) {
            QCOMPARE(table.horizontalHeaderItem(column)->text(), headers.at(column));
            QCOMPARE(table.columnWidth(column), column == 1 ? 260 : 130);
        }
        // A construct without links is shown first: it must give no rows, and the switch to
        // m_mirror must then build all three.
        Construct *bare = m_pair->backEnd()->items()->addConstruct(false);
        QTRY_VERIFY_WITH_TIMEOUT(m_pair->mirror()->items()->findConstruct(bare->uuid()), 10000);
        table.setConstruct(m_pair->mirror()->items()->findConstruct(bare->uuid()));
        QCOMPARE(table.rowCount(), 0);

        table.setConstruct(m_mirror);
        QCOMPARE(table.rowCount(), 3);
        // Row 0 shows Hoist 1 with Anchor X 100, row 2 shows Hoist 3 with 300. Both combo boxes of
        // a row carry the uuid of its link as a property.
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(table.verticalHeaderItem(row)->data(Qt::UserRole).toByteArray(),
                     m_back->links().at(row)->uuid().toRfc4122());
            QCOMPARE(comboAt(table, row, 0)->property("uuid").toString(), linkText(row));
            QCOMPARE(comboAt(table, row, 1)->property("uuid").toString(), linkText(row));
            QCOMPARE(comboAt(table, row, 0)->currentText(), QString("Hoist %1").arg(row + 1));
            QCOMPARE(table.item(row, 2)->text(), QString::number(100 * (row + 1)));
        }
        // Four entries are the empty choice plus three hoists, so a device's entry is its list
        // index plus one: entry 2 holds the uuid of devices()->at(1).
        QComboBox *devices = comboAt(table, 0, 0);
        QCOMPARE(devices->count(), 4);
        QCOMPARE(devices->itemText(0), QString(" - - "));
        QCOMPARE(devices->itemData(0).toString(), QString());
        QCOMPARE(devices->itemData(2).toString(),
                 Utils::uuidToText(m_pair->mirror()->items()->devices()->at(1)->uuid()));
        QComboBox *types = comboAt(table, 1, 1);
        QCOMPARE(types->count(), 8);
        for (int type = 0; type < 8; ++type)
            QCOMPARE(types->itemText(type), Link::typeToLabel(type));
        QCOMPARE(types->currentText(), QString("Direct from Z"));
        // Texts have six significant digits, so a seven-digit value appears in exponent form.
        QCOMPARE(table.item(1, 8)->text(), QString("1.23457e+06"));
        QVERIFY(!table.verticalHeader()->sectionsMovable());
        // Filling the rows sets texts and combo indexes, which can raise the same signals as a
        // user's edit. None of that may leave as a command.
        QVERIFY(m_sent->size() == 0);

        table.resize(1400, 200);
        QVERIFY(saveScreenshot(&table, "linksettingtable-three-links"));
    }

    // One typed number goes to every selected cell as its column's
    // parameter; a text that is no number restores the row.
    void typedNumberToEverySelectedCell()
    {
        LinkSettingTable table;
        table.setConstruct(m_mirror);
        table.clearSelection();
        // The selection has to stand before the text changes, since the change itself triggers the
        // sending. The two cells differ in row and column, so a mix-up of either would show.
        table.item(0, 4)->setSelected(true);
        table.item(1, 8)->setSelected(true);
        m_sent->clear();
        table.item(0, 4)->setText(QStringLiteral("250"));
        QCOMPARE(table.item(0, 4)->text(), QString("0")); // the old value until the answer
        // The column of the receiving cell decides the parameter, not the column typed in: 250
        // typed under Anchor Z leaves as parentLocationZ for row 0 and as offset for row 1.
        const QVector<QJsonObject> commands = m_sent->data(kSetLink);
        QCOMPARE(m_sent->size(), 2);
        QCOMPARE(commands.at(0), QJsonObject({{"uuid", constructText()},
                                              {"link-uuid", linkText(0)},
                                              {"parameter", "parentLocationZ"},
                                              {"value", 250}}));
        QCOMPARE(commands.at(1), QJsonObject({{"uuid", constructText()},
                                              {"link-uuid", linkText(1)},
                                              {"parameter", "offset"},
                                              {"value", 250}}));
        // The table applied nothing itself, so both new texts can come only from the echo; hence
        // the waits.
        QTRY_COMPARE_WITH_TIMEOUT(table.item(1, 8)->text(), QString("250"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(table.item(0, 4)->text(), QString("250"), 10000);
        QCOMPARE(m_back->links().at(0)->parameter(Link::ParentLocationZ), 250.0);

        m_sent->clear();
        table.item(2, 2)->setText(QStringLiteral("abc"));
        QCOMPARE(table.item(2, 2)->text(), QString("300"));
        // Runs pending events, so that a send delayed to the event loop would be in the record
        // before it is checked for being empty.
        QCoreApplication::processEvents();
        QVERIFY(m_sent->size() == 0);
    }

    // Copy and remove act on each selected link once; rows follow the
    // back end's answers.
    void copyAndRemoveSelected()
    {
        LinkSettingTable table;
        table.setConstruct(m_mirror);
        // Selects all nine cells of row 0; one command, not nine, must result.
        table.setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 8), true);
        m_sent->clear();
        table.copySelected();
        QCOMPARE(m_sent->names(), QStringList({"construct-add-link"}));
        QTRY_COMPARE_WITH_TIMEOUT(table.rowCount(), 4, 10000);
        QCOMPARE(m_back->links().size(), 4);
        // The copy arrives as the last row and carries the source's Anchor X of 100.
        QCOMPARE(table.item(3, 2)->text(), QString("100"));

        table.clearSelection();
        // Row 1 is selected in three cells and row 3 in one, with row 1 picked again at the end.
        // Two commands must leave, row 1's before row 3's.
        for (const auto &cell : {qMakePair(1, 2), qMakePair(1, 5), qMakePair(3, 8), qMakePair(1, 8)})
            table.item(cell.first, cell.second)->setSelected(true);
        // Both uuids are taken before the removal shifts the back end's list.
        const QString second = linkText(1);
        const QString copy = linkText(3);
        m_sent->clear();
        table.removeSelected();
        QCOMPARE(m_sent->names(), QStringList({"construct-remove-link", "construct-remove-link"}));
        QCOMPARE(m_sent->data("construct-remove-link").at(0).value("link-uuid").toString(), second);
        QCOMPARE(m_sent->data("construct-remove-link").at(1).value("link-uuid").toString(), copy);
        QTRY_COMPARE_WITH_TIMEOUT(table.rowCount(), 2, 10000);
        // With rows 1 and 3 gone, the former row 2 has moved up to row 1, and the table must map
        // that row to the link now at index 1 of the mirror.
        QCOMPARE(table.linkOfRow(1)->uuid(), m_mirror->links().at(1)->uuid());

        m_sent->clear();
        table.addNewLink();
        QCOMPARE(m_sent->names(), QStringList({"construct-add-link"}));
        QTRY_COMPARE_WITH_TIMEOUT(table.rowCount(), 3, 10000);
    }

    void comboChoices_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("value");
        QTest::newRow("no device") << 0 << 0 << "motion"
                                   << "";
        QTest::newRow("device") << 0 << 2 << "motion"
                                << "device 1";
        QTest::newRow("direct from pitch") << 1 << 4 << "linktype"
                                           << "direct-pitch";
        QTest::newRow("wire link") << 1 << 0 << "linktype"
                                   << "wire-link";
    }
    void comboChoices()
    {
        QFETCH(int, column);
        QFETCH(int, index);
        QFETCH(QString, parameter);
        QFETCH(QString, value);
        // QtTest runs the data function before init(), when no back end exists yet, so the data
        // row only names the device and its uuid is looked up here.
        if (value == "device 1")
            value = Utils::uuidToText(m_back->devices()->at(1)->uuid());
        LinkSettingTable table;
        table.setConstruct(m_mirror);
        // A combo box signals only a real change of index. Row 0 starts on Hoist 1, so entries 0
        // and 2 are changes; row 1 starts on a direct type, so choosing the wire link is one too.
        const int row = column == 1 ? 1 : 0; // L2 is direct from Z, L1 a wire link on Hoist 1
        m_sent->clear();
        comboAt(table, row, column)->setCurrentIndex(index);
        const QVector<QJsonObject> commands = m_sent->data(kSetLink);
        QCOMPARE(m_sent->size(), 1);
        QCOMPARE(commands.at(0).value("link-uuid").toString(), linkText(row));
        QCOMPARE(commands.at(0).value("parameter").toString(), parameter);
        QCOMPARE(commands.at(0).value("value").toString(), value);
        Link *back = m_back->links().at(row);
        if (column == 0)
            QTRY_COMPARE_WITH_TIMEOUT(back->motionDevice(),
                                      Device::findByUuid(Utils::textToUuid(value), *m_back->devices()),
                                      10000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(back->linkType(), Link::typeFromText(value), 10000);
        // The echo redraws the row and sends nothing.
        const auto echoed = [&] {
            // The mirror's link is read anew on each poll. A missing device counts as a null uuid,
            // so two links without a device compare equal.
            Link *mirrored = m_mirror->links().at(row);
            const QUuid device = back->motionDevice() ? back->motionDevice()->uuid() : QUuid();
            return mirrored->linkType() == back->linkType() &&
                   (mirrored->motionDevice() ? mirrored->motionDevice()->uuid() : QUuid()) == device;
        };
        // The back end may hold the new value before the mirror does, so the echo is awaited
        // separately. The command count must still be 1 afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(echoed(), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(comboAt(table, row, column)->currentIndex(), index);
        QCOMPARE(m_sent->size(), 1);
    }

    // Changes made elsewhere redraw both combo boxes and the texts and send
    // nothing; a device the row's list does not hold shows " - - ".
    void foreignChangesRedraw()
    {
        LinkSettingTable table;
        table.setConstruct(m_mirror);
        m_sent->clear();
        Link *first = m_back->links().at(0);
        m_back->setLinkMotion(first, m_back->devices()->at(1), false);
        m_back->setLinkType(first, Link::DirectPitch, false);
        // This change is made last: once its text shows, the device and type changes before it are
        // expected to have arrived and are compared without a wait.
        m_back->setLinkParameter(first, Link::ChildLocationY, 1234567, false);
        QTRY_COMPARE_WITH_TIMEOUT(table.item(0, 6)->text(), QString("1.23457e+06"), 10000);
        QCOMPARE(comboAt(table, 0, 0)->currentText(), QString("Hoist 2"));
        QCOMPARE(comboAt(table, 0, 1)->currentText(), QString("Direct from Pitch"));

        // Added after the rows were filled, so the combo box of row 2 has no entry for it. The
        // mirror's link still holds the device; only the display falls back.
        Device *late = m_pair->backEnd()->items()->addDevice(false);
        QTRY_VERIFY_WITH_TIMEOUT(m_pair->mirror()->items()->findDevice(late->uuid()), 10000);
        m_back->setLinkMotion(m_back->links().at(2), late, false);
        QTRY_COMPARE_WITH_TIMEOUT(comboAt(table, 2, 0)->currentText(), QString(" - - "), 10000);
        QCOMPARE(m_mirror->links().at(2)->motionDevice(),
                 m_pair->mirror()->items()->findDevice(late->uuid()));
        QVERIFY(m_sent->size() == 0);
    }

    // Showing the construct again (each settings echo of the editor)
    // rewrites the rows in place: the widgets stay, yet a renamed or new
    // device, and links changed while the table heard nothing, show as the
    // mirror holds them; a choice on a kept combo box still leaves.
    void showingAgainRewritesInPlace()
    {
        LinkSettingTable table;
        table.setConstruct(m_mirror);
        // Kept to compare addresses later: equal pointers show that the widgets were reused and
        // not rebuilt.
        QComboBox *devices = comboAt(table, 0, 0);
        QComboBox *types = comboAt(table, 1, 1);
        m_back->devices()->at(0)->setSetting(Device::Name, QStringLiteral("Chain 1"), false);
        Device *late = m_pair->backEnd()->items()->addDevice(false);
        late->setSetting(Device::Name, QStringLiteral("Late"), false);
        QTRY_VERIFY_WITH_TIMEOUT(m_pair->mirror()->items()->findDevice(late->uuid()), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_pair->mirror()->items()->devices()->at(0)->getSetting(Device::Name).toString(),
            QString("Chain 1"), 10000);
        Device *lateMirror = m_pair->mirror()->items()->findDevice(late->uuid());
        QTRY_COMPARE_WITH_TIMEOUT(lateMirror->getSetting(Device::Name).toString(), QString("Late"), 10000);
        // Changed behind the table's back: no linkModified reaches it.
        {
            // Blocks the construct's signals for this scope only, so the three changes below can
            // reach the table just through the next setConstruct().
            const QSignalBlocker blocker(m_mirror);
            m_mirror->setLinkMotion(m_mirror->links().at(2), lateMirror, false);
            m_mirror->setLinkType(m_mirror->links().at(1), Link::DirectPitch, false);
            m_mirror->setLinkParameter(m_mirror->links().at(0), Link::ChildLocationX, 42, false);
        }
        m_sent->clear();
        table.setConstruct(m_mirror);
        QCOMPARE(comboAt(table, 0, 0), devices);
        QCOMPARE(comboAt(table, 1, 1), types);
        QCOMPARE(table.rowCount(), 3);
        // The empty choice and three hoists made 4 entries; the late device makes 5 and is the
        // last, at index 4.
        QCOMPARE(devices->count(), 5);
        QCOMPARE(devices->currentText(), QString("Chain 1"));
        QCOMPARE(comboAt(table, 2, 0)->currentText(), QString("Late"));
        QCOMPARE(comboAt(table, 1, 0)->currentText(), QString("Hoist 2"));
        QCOMPARE(types->currentText(), QString("Direct from Pitch"));
        QCOMPARE(table.item(0, 5)->text(), QString("42"));
        QVERIFY(m_sent->size() == 0);

        // Refilling the list must leave the box's connection working: this choice has to send
        // exactly one command, with the late device's uuid.
        devices->setCurrentIndex(4);
        QCOMPARE(m_sent->size(), 1);
        QCOMPARE(m_sent->data(kSetLink).at(0).value("value").toString(), Utils::uuidToText(late->uuid()));
    }
};

QTEST_MAIN(LinkSettingTableTest)
#include "tst_linksettingtable.moc"
