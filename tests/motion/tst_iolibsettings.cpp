// test-labels: gui
#include <QtTest>

#include "core/utils.h"
#include "framework/screenshot.h"
#include "io/iocommon.h"
#include "io/ui/iotablebuilder.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "motion/ui/library/iolibsettings.h"
#include "peerlibrary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <memory>

namespace {

// Created once per run, so a test can find its entry again after the library has gone through the
// file.
const QUuid kRig = QUuid::createUuid();
const QUuid kBroker = QUuid::createUuid();
const QUuid kTracker = QUuid::createUuid();
const QUuid kEmpty = QUuid::createUuid();
// In the order of Rig's datablocks, so kBlocks[n] is table row n until something is removed.
const QUuid kBlocks[3] = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
// The first cell of kBlocks[0], shown at once because the editor starts on the first datablock.
const QUuid kSpeedCell = QUuid::createUuid();

// A cell names the datablock it belongs to, so the caller must pass the uuid of the datablock it
// puts the cell into.
QJsonObject cell(const QUuid &datablock, const QUuid &uuid, const QString &name, const QString &unit,
                 const QString &filter, const QString &format)
{
    return {{"datablock-uuid", Utils::uuidToText(datablock)},
            {"cell-uuid", Utils::uuidToText(uuid)},
            {"name", name},
            {"unit", unit},
            {"filter", filter},
            {"format", format}};
}

// The type is the same for each datablock. Address and register differ in Rig, for example 100 and
// 10, so a mix-up of the two columns shows.
QJsonObject datablock(const QUuid &uuid, int address, int modbusRegister, const QString &topic, bool write,
                      const QJsonArray &cells)
{
    return {{"datablock-uuid", Utils::uuidToText(uuid)},
            {"type", "input-register"},
            {"do-write", write},
            {"address", address},
            {"topic", topic},
            {"modbus-register", modbusRegister},
            {"cells", cells}};
}

// One entry of each protocol group, as the independent writer stores them.
QJsonArray peerEntries()
{
    // No test looks these two up by uuid, but datablock and cell must agree on them, hence one
    // variable for both.
    const QUuid broker = QUuid::createUuid();
    const QUuid tracker = QUuid::createUuid();
    return {
        PeerLibrary::entry(
            "iolib", kRig, "Rig",
            {{"ip", "127.0.0.7"},
             {"port", 502},
             {"protocol", "modbus"},
             {"datablocks",
              QJsonArray{datablock(kBlocks[0], 100, 10, "", false,
                                   {cell(kBlocks[0], kSpeedCell, "Hoist speed", "mm/s", "", "int32"),
                                    cell(kBlocks[0], QUuid::createUuid(), "Flags", "", "", "bool")}),
                         datablock(kBlocks[1], 200, 20, "", true,
                                   {cell(kBlocks[1], QUuid::createUuid(), "Xyz", "mm", "", "array3-32"),
                                    cell(kBlocks[1], QUuid::createUuid(), "Pose", "mm", "", "array6-32")}),
                         datablock(kBlocks[2], 300, 30, "", false, {})}}}),
        PeerLibrary::entry("iolib", kBroker, "Broker",
                           {{"ip", "127.0.0.8"},
                            {"port", 1883},
                            {"protocol", "mqtt"},
                            {"datablocks", QJsonArray{datablock(broker, 0, 0, "stage/wagon", true,
                                                                {cell(broker, QUuid::createUuid(), "Wagon x",
                                                                      "mm", "$.x", "int16")})}}}),
        PeerLibrary::entry("iolib", kTracker, "Tracker",
                           {{"protocol", "pozyx"},
                            {"datablocks", QJsonArray{datablock(tracker, 0, 0, "", false,
                                                                {cell(tracker, QUuid::createUuid(), "Actor",
                                                                      "", "0x6a2b", "int16")})}}}),
        PeerLibrary::entry("iolib", kEmpty, "Empty", {{"protocol", "modbus"}, {"port", 502}}),
    };
}

// Finds a widget by object name and type. A widget of that name but another class counts as
// missing, and the warning names what the failing test was looking for.
template <typename T> T *child(QWidget *editor, const char *name)
{
    T *found = editor->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

QTableWidget *tableOf(QWidget *editor, const char *name)
{
    return child<QTableWidget>(editor, name);
}

// A mouse click, not a call of the slot, so a disabled or unconnected button has no effect and the
// test notices.
void click(QWidget *editor, const char *button)
{
    QTest::mouseClick(child<QPushButton>(editor, button), Qt::LeftButton);
}

void clickItem(QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = table->item(row, column);
    // Inside a helper QVERIFY leaves only the helper: the test is marked as failed but its next
    // lines still run.
    QVERIFY(item);
    // visualItemRect() is in viewport coordinates, so the click has to go to the viewport and not
    // to the table, whose headers would shift it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
}

// A user's choice in the protocol combo box.
void chooseProtocol(QWidget *editor, const QString &label)
{
    auto *combo = child<QComboBox>(editor, "protocolComboBox");
    const int index = combo->findText(label);
    QVERIFY(index >= 0);
    // Changing the index from code does not emit activated(), which Qt keeps for a choice by the
    // user. It is therefore raised by hand, and the QString argument picks the overload that
    // carries the label.
    combo->setCurrentIndex(index);
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(QString, label));
}

// Titles come in the order of the names below, not by their place on screen, so expected lists
// must follow that order.
QStringList shownGroups(QWidget *editor)
{
    QStringList titles;
    for (const char *name :
         {"groupBox_6", "groupBox", "mqttProtocolBox", "dataTrackingProtocolBox", "modbusProtocolBox"}) {
        auto *group = child<QGroupBox>(editor, name);
        // isHidden() tells whether the group itself was hidden. isVisible() would be false for
        // each group as long as the editor's window is not shown, as in these tests.
        if (!group->isHidden())
            titles << group->title();
    }
    return titles;
}

// Locks the entry as an update from elsewhere would, with a version one above its own. The host,
// port and datablocks are absent from the JSON; lockedEntryKeepsTablesUsable() relies on the three
// datablocks staying.
void lock(OneLib *entry)
{
    entry->applyJson(QJsonObject{{"uuid", Utils::uuidToText(entry->uuid())},
                                 {"name", entry->name()},
                                 {"locked", true},
                                 {"version", entry->version() + 1}});
}

} // namespace

// The IO entry editor on entries that the independent library writer
// produced: protocol groups, the five tables and their row identity, edits
// written back, selection, adding and removing.
class IOLibSettingsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    // Members are destroyed in reverse order, so the editor goes before the library whose entry it
    // shows. The entry pointer is borrowed from the library.
    struct Fixture
    {
        Library library;
        std::unique_ptr<IOLibSettings> editor;
        IOLib *entry = nullptr;
    };

    // A library imported from the peer's folder and an editor on one entry.
    std::unique_ptr<Fixture> open(const QUuid &uuid)
    {
        // Each call imports the file anew into its own library, so edits made by one test never
        // reach another. The result is null if the import or the lookup fails, which callers check
        // with QVERIFY.
        auto fixture = std::make_unique<Fixture>();
        if (!fixture->library.importFiles(m_folder.path() + "/lib.tlib"))
            return nullptr;
        // A missing uuid and an entry of another type both end as null here.
        fixture->entry = qobject_cast<IOLib *>(fixture->library.findOneLib(OneLib::IOLib, uuid));
        if (!fixture->entry)
            return nullptr;
        fixture->editor = std::make_unique<IOLibSettings>();
        fixture->editor->setLib(fixture->entry);
        return fixture;
    }

private slots:
    // Fills m_folder with the library that open() reads. If this fails, QtTest runs none of the
    // tests, so they can count on the file.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Library probe;
        QString error;
        QVERIFY2(PeerLibrary::load(&probe, m_folder, peerEntries(), &error), qPrintable(error));
        QCOMPARE(probe.libsOfType(OneLib::IOLib).size(), 4);
    }

    void formAndCombos()
    {
        IOLibSettings editor; // unbound: as drawn
        QCOMPARE(editor.objectName(), QStringLiteral("IOLibSettings"));
        QCOMPARE(editor.size(), QSize(1007, 585));
        auto *protocol = child<QComboBox>(&editor, "protocolComboBox");
        QStringList labels, keys;
        // The label is what the user sees; the item data is the key stored as setting 2 of the
        // entry.
        for (int i = 0; i < protocol->count(); ++i) {
            labels << protocol->itemText(i);
            keys << protocol->itemData(i).toString();
        }
        QCOMPARE(labels, QStringList({"Modbus", "Modbus (Control Techniques)", "Modbus (Register Corrected)",
                                      "MQTT", "Pozyx", "Media Position Receiver - PSN",
                                      "Media Position Receiver - DK", "Media Position Receiver - K"}));
        QCOMPARE(keys, QStringList({"modbus", "modbus-ct", "modbus-reg-correction", "mqtt", "pozyx",
                                    "mpr-psn", "mpr-dk", "mpr-k"}));
        // Joins title and width, as in "Address/75", so that one comparison covers the order, the
        // titles and the widths of the columns.
        const auto headers = [&](const char *name) {
            QTableWidget *table = tableOf(&editor, name);
            QStringList texts;
            for (int c = 0; c < table->columnCount(); ++c)
                texts << table->horizontalHeaderItem(c)->text() + "/" +
                             QString::number(table->columnWidth(c));
            return texts;
        };
        QCOMPARE(headers("datablockTableWidget"),
                 QStringList({"Address/75", "Register/75", "Type/225", "Write/75"}));
        QCOMPARE(headers("cellTableWidget"), QStringList({"Name/250", "Unit/100", "Format/150"}));
        QCOMPARE(headers("topicTableWidget"), QStringList({"Topic/300", "Write/75"}));
        QCOMPARE(headers("variableTableWidget"),
                 QStringList({"Name/250", "Unit/100", "Filter/250", "Format/150"}));
        QCOMPARE(headers("dataTrackingTableWidget"), QStringList({"Name/250", "Id/250"}));
        // findChild() compares the whole object name, so it has to be spelled exactly as in the
        // form.
        QVERIFY(child<QPushButton>(&editor, "removeDataTrckingButton"));
    }

    // One entry per group of protocols. Identification and Comms stay, and only the third group
    // changes.
    void groupsFollowProtocol_data()
    {
        QTest::addColumn<QUuid>("uuid");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("modbus") << kRig << QStringList({"Identification", "Comms", "Modbus Registers"});
        QTest::newRow("mqtt") << kBroker << QStringList({"Identification", "Comms", "MQTT Topics"});
        QTest::newRow("pozyx") << kTracker << QStringList({"Identification", "Comms", "Data Tracking"});
    }

    void groupsFollowProtocol()
    {
        QFETCH(QUuid, uuid);
        QFETCH(QStringList, groups);
        auto f = open(uuid);
        QVERIFY(f);
        QCOMPARE(shownGroups(f->editor.get()), groups);
        // The row's tag ends the name, as in "library_editor_io_mqtt", so the rows do not
        // overwrite each other's picture.
        saveScreenshot(f->editor.get(), "library_editor_io_" + QString(QTest::currentDataTag()));
    }

    void protocolChoiceSwitchesGroup()
    {
        auto f = open(kBroker);
        QVERIFY(f);
        chooseProtocol(f->editor.get(), "Modbus (Control Techniques)");
        // The entry takes the choice at once, while the groups may follow later with the change
        // report, hence the waiting comparison below.
        QCOMPARE(f->entry->getSetting(2).toString(), QStringLiteral("modbus-ct"));
        QTRY_COMPARE_WITH_TIMEOUT(shownGroups(f->editor.get()),
                                  QStringList({"Identification", "Comms", "Modbus Registers"}), 5000);
        // A refresh writing the combo is no choice of the user.
        f->entry->setSetting(2, "mqtt");
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(f->editor.get(), "protocolComboBox")->currentText(),
                                  QStringLiteral("MQTT"), 5000);
        QCOMPARE(f->entry->getSetting(2).toString(), QStringLiteral("mqtt"));
    }

    // The peer's rows with their uuids as item roles and widget properties.
    void rowsCarryIdentity()
    {
        auto f = open(kRig);
        QVERIFY(f);
        // Row 1 is compared because its values, 200 and 20, are not those of the row selected at
        // the start.
        QTableWidget *blocks = tableOf(f->editor.get(), "datablockTableWidget");
        QCOMPARE(blocks->rowCount(), 3);
        QCOMPARE(blocks->item(1, 0)->text(), QStringLiteral("200"));
        QCOMPARE(blocks->item(1, 1)->text(), QStringLiteral("20"));
        QCOMPARE(blocks->item(1, 0)->textAlignment(), int(Qt::AlignCenter));
        // The uuid is kept as text in the item's user role, so an edit can be assigned to its
        // datablock without relying on the row number.
        QCOMPARE(blocks->item(1, 0)->data(Qt::UserRole).toString(), Utils::uuidToText(kBlocks[1]));
        QCOMPARE(blocks->verticalHeaderItem(1)->data(Qt::UserRole).toString(), Utils::uuidToText(kBlocks[1]));
        QCOMPARE(blocks->verticalHeaderItem(1)->text(), QString());
        // Type and Write are widgets placed in the table, so they carry the uuid as a property
        // where the other columns use an item role.
        auto *type = qobject_cast<QComboBox *>(blocks->cellWidget(1, 2));
        QVERIFY(type);
        QCOMPARE(type->currentText(), QStringLiteral("Input Register"));
        QCOMPARE(type->property("datablock-uuid").toString(), Utils::uuidToText(kBlocks[1]));
        // The check box sits inside another widget in the table, so it has to be searched for
        // below the cell widget.
        auto *write = blocks->cellWidget(1, 3)->findChild<QCheckBox *>();
        QVERIFY(write && write->isChecked());

        // The selection starts on the first datablock.
        QTableWidget *cells = tableOf(f->editor.get(), "cellTableWidget");
        QCOMPARE(cells->rowCount(), 2);
        QCOMPARE(cells->item(0, 0)->text(), QStringLiteral("Hoist speed"));
        QCOMPARE(cells->item(0, 0)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
        // Cell items use the next role for the cell's uuid, leaving Qt::UserRole to the
        // datablock's as in the table above.
        QCOMPARE(cells->item(0, 1)->data(Qt::UserRole + 1).toString(), Utils::uuidToText(kSpeedCell));
        auto *format = qobject_cast<QComboBox *>(cells->cellWidget(0, 2));
        QCOMPARE(format->currentText(), QStringLiteral("Integer 32 bits"));
        QCOMPARE(format->property("cell-uuid").toString(), Utils::uuidToText(kSpeedCell));
        // Filled with the first datablock's two cells even though its group is hidden for a Modbus
        // entry.
        QCOMPARE(tableOf(f->editor.get(), "dataTrackingTableWidget")->rowCount(), 2);

        auto g = open(kBroker);
        QTableWidget *topics = tableOf(g->editor.get(), "topicTableWidget");
        QCOMPARE(topics->item(0, 0)->text(), QStringLiteral("stage/wagon"));
        // In the topic table the property has another name than in the datablock table, though a
        // topic is a datablock as well.
        QVERIFY(topics->cellWidget(0, 1)->findChild<QCheckBox *>()->property("topic-uuid").isValid());
        QTableWidget *variables = tableOf(g->editor.get(), "variableTableWidget");
        QCOMPARE(variables->rowCount(), 1);
        QCOMPARE(variables->item(0, 2)->text(), QStringLiteral("$.x"));
        // The temporary fixture lives until the end of the whole statement, so the table still
        // exists while its text is read.
        QCOMPARE(tableOf(open(kTracker)->editor.get(), "dataTrackingTableWidget")->item(0, 1)->text(),
                 QStringLiteral("0x6a2b"));
    }

    // Text that is no number puts the old value back. A fraction is rounded for the entry but
    // stays as typed in the table: 7.6 is stored as 8 and still shown as "7.6". 1e12 is a number
    // but beyond the range of an int, so the old register stays.
    void addressEdits_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("address letters") << 0 << "abc" << 100 << "100";
        QTest::newRow("address whole") << 0 << "12" << 12 << "12";
        QTest::newRow("address fraction") << 0 << "7.6" << 8 << "7.6";
        QTest::newRow("register letters") << 1 << "x1" << 10 << "10";
        QTest::newRow("register whole") << 1 << "41" << 41 << "41";
        QTest::newRow("register huge") << 1 << "1e12" << 10 << "10";
    }

    void addressEdits()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        auto f = open(kRig);
        QVERIFY(f);
        QTableWidget *blocks = tableOf(f->editor.get(), "datablockTableWidget");
        // Setting an item's text makes the table report a changed item, just as typing into it
        // does.
        blocks->item(0, column)->setText(typed);
        // The table's columns 0 and 1 are not the entry's own numbering, so the column is
        // translated before the entry is asked.
        QCOMPARE(f->entry
                     ->getDatablockInformation(column == 0 ? IOCommon::ColAddress : IOCommon::ColRegister,
                                               kBlocks[0])
                     .toInt(),
                 stored);
        QCOMPARE(blocks->item(0, column)->text(), shown);
    }

    void cellEditsAndFormats()
    {
        auto f = open(kRig);
        QVERIFY(f);
        QTableWidget *cells = tableOf(f->editor.get(), "cellTableWidget");
        cells->item(0, 1)->setText("cdeg/s");
        QCOMPARE(f->entry->getCellInformation(IOCommon::ColUnit, kBlocks[0], kSpeedCell).toString(),
                 QStringLiteral("cdeg/s"));
        // A change of index is enough here, unlike in chooseProtocol(), where the choice has to be
        // signalled separately.
        qobject_cast<QComboBox *>(cells->cellWidget(0, 2))->setCurrentIndex(1);
        QCOMPARE(f->entry->getCellInformation(IOCommon::ColFormat, kBlocks[0], kSpeedCell).toString(),
                 QStringLiteral("int16"));
        auto *write =
            tableOf(f->editor.get(), "datablockTableWidget")->cellWidget(0, 3)->findChild<QCheckBox *>();
        // This datablock was stored with writing off, so one click must turn it on.
        QTest::mouseClick(write, Qt::LeftButton);
        QVERIFY(f->entry->getDatablockInformation(IOCommon::ColDoWrite, kBlocks[0]).toBool());
    }

    // 3D and 6D cells show their own format and keep it.
    void arrayFormatsKept_data()
    {
        // Both rows are cells of kBlocks[1], the only datablock with array formats.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::newRow("array3") << 0 << "array3-32";
        QTest::newRow("array6") << 1 << "array6-32";
    }

    void arrayFormatsKept()
    {
        QFETCH(int, row);
        QFETCH(QString, key);
        auto f = open(kRig);
        QVERIFY(f);
        // The cell table starts on the first datablock, so the second has to be clicked before its
        // cells are listed.
        clickItem(tableOf(f->editor.get(), "datablockTableWidget"), 1, 0);
        QTableWidget *cells = tableOf(f->editor.get(), "cellTableWidget");
        QCOMPARE(cells->rowCount(), 2);
        auto *format = qobject_cast<QComboBox *>(cells->cellWidget(row, 2));
        // The expected label is derived from the key, so a new wording of the label does not break
        // this test.
        QCOMPARE(format->currentText(), IOCommon::cellFormatLabel(IOCommon::cellFormatFromString(key)));
        QCOMPARE(format->currentData().toString(), key);
        const QUuid cell = IoTableBuilder::cellOf(cells->item(row, 0));
        // Reads the entry as well as the combo: filling the combo must not have stored another
        // format.
        QCOMPARE(f->entry->getCellInformation(IOCommon::ColFormat, kBlocks[1], cell).toString(), key);
        QCOMPARE(format->count(), 5);
    }

    void addCellGoesToClickedDatablock()
    {
        auto f = open(kRig);
        QVERIFY(f);
        // The third datablock is empty, so each cell counted there below comes from the two
        // clicks.
        clickItem(tableOf(f->editor.get(), "datablockTableWidget"), 2, 0);
        QCOMPARE(f->editor->selectedDatablock(), kBlocks[2]);
        click(f->editor.get(), "addCellButton");
        click(f->editor.get(), "addCellButton");
        QCOMPARE(f->entry->cellUuids(kBlocks[2]).size(), 2);
        QCOMPARE(f->entry->cellUuids(kBlocks[0]).size(), 2);
        QCOMPARE(tableOf(f->editor.get(), "cellTableWidget")->rowCount(), 2);
        QCOMPARE(tableOf(f->editor.get(), "dataTrackingTableWidget")->rowCount(), 2); // first datablock's

        // Removing another datablock keeps the selection; removing the
        // selected one falls back to the first.
        QTableWidget *blocks = tableOf(f->editor.get(), "datablockTableWidget");
        // Removal works on the selected items, so the row clicked earlier must be deselected
        // first. Selecting an item from code is no click and leaves kBlocks[2] as the datablock
        // that new cells go to.
        blocks->clearSelection();
        blocks->item(0, 0)->setSelected(true);
        click(f->editor.get(), "removeDatablockButton");
        QCOMPARE(f->editor->selectedDatablock(), kBlocks[2]);
        blocks->clearSelection();
        // With kBlocks[0] gone, kBlocks[2] has moved up from row 2 to row 1.
        blocks->item(1, 1)->setSelected(true);
        click(f->editor.get(), "removeDatablockButton");
        QCOMPARE(f->entry->datablockUuids(), QList<QUuid>({kBlocks[1]}));
        click(f->editor.get(), "addCellButton");
        // Two imported cells and the new one: after its datablock was removed, the editor fell
        // back to the only one left.
        QCOMPARE(f->entry->cellUuids(kBlocks[1]).size(), 3);
    }

    // Of the two tracking protocols only Pozyx brings a datablock of its own, and the count also
    // decides whether a cell can be added.
    void trackingProtocolOnEmptyEntry_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("datablocks");
        QTest::newRow("pozyx adds one") << "Pozyx" << 1;
        QTest::newRow("psn adds none") << "Media Position Receiver - PSN" << 0;
    }

    void trackingProtocolOnEmptyEntry()
    {
        QFETCH(QString, protocol);
        QFETCH(int, datablocks);
        // This entry was stored without a "datablocks" key and so starts with none.
        auto f = open(kEmpty);
        QVERIFY(f);
        chooseProtocol(f->editor.get(), protocol);
        QCOMPARE(f->entry->datablockUuids().size(), datablocks);
        QTRY_COMPARE_WITH_TIMEOUT(shownGroups(f->editor.get()),
                                  QStringList({"Identification", "Comms", "Data Tracking"}), 5000);
        QTableWidget *tracking = tableOf(f->editor.get(), "dataTrackingTableWidget");
        QCOMPARE(tracking->rowCount(), 0);
        click(f->editor.get(), "addDataTrackingButton");
        // With Pozyx the new row goes into the datablock just made. With PSN there is no datablock
        // to hold it, so the click changes nothing.
        QCOMPARE(tracking->rowCount(), datablocks);
        if (datablocks)
            QCOMPARE(f->entry->cellUuids(f->entry->datablockUuids().first()).size(), 1);
        saveScreenshot(f->editor.get(),
                       "library_editor_io_tracking_" + QString(datablocks ? "pozyx" : "psn"));
    }

    // Selected items in the first two columns mark a row for removal, while selecting only the
    // Type and Write columns removes nothing. Row 1 is always the one selected, and "left" counts
    // the datablocks out of three.
    void removeBySelectedItems_data()
    {
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<int>("left");
        QTest::newRow("address and register") << QList<int>({0, 1}) << 2;
        QTest::newRow("register only") << QList<int>({1}) << 2;
        QTest::newRow("type and write") << QList<int>({2, 3}) << 3;
        QTest::newRow("nothing") << QList<int>() << 3;
    }

    void removeBySelectedItems()
    {
        QFETCH(QList<int>, columns);
        QFETCH(int, left);
        auto f = open(kRig);
        QVERIFY(f);
        QTableWidget *blocks = tableOf(f->editor.get(), "datablockTableWidget");
        QSignalSpy removed(f->entry, &IOLib::datablockRemoved);
        // Selects by model index, which also works for the columns shown through widgets, where an
        // item need not exist.
        for (int column : columns)
            blocks->selectionModel()->select(blocks->model()->index(1, column), QItemSelectionModel::Select);
        click(f->editor.get(), "removeDatablockButton");
        QCOMPARE(f->entry->datablockUuids().size(), left);
        // Two selected items of one row must give one removal signal, not two.
        QCOMPARE(removed.count(), 3 - left);
        QCOMPARE(blocks->rowCount(), left);
        if (left == 2)
            QVERIFY(!f->entry->datablockUuids().contains(kBlocks[1]));
    }

    void removeCellsAndVariables()
    {
        auto f = open(kRig);
        QVERIFY(f);
        QTableWidget *cells = tableOf(f->editor.get(), "cellTableWidget");
        cells->item(0, 0)->setSelected(true);
        // A second item of the same row, to show that the cell is removed once and its neighbour
        // stays.
        cells->item(0, 1)->setSelected(true);
        click(f->editor.get(), "removeCellButton");
        QCOMPARE(f->entry->cellUuids(kBlocks[0]).size(), 1);
        QVERIFY(!f->entry->cellUuids(kBlocks[0]).contains(kSpeedCell));
        QCOMPARE(cells->rowCount(), 1);

        auto g = open(kBroker);
        QTableWidget *variables = tableOf(g->editor.get(), "variableTableWidget");
        // The filter column alone is enough to mark a variable for removal.
        variables->item(0, 2)->setSelected(true);
        click(g->editor.get(), "removeVariableButton");
        QCOMPARE(variables->rowCount(), 0);
        QTableWidget *topics = tableOf(g->editor.get(), "topicTableWidget");
        click(g->editor.get(), "addTopicFilterButton");
        QCOMPARE(topics->rowCount(), 2);
        // The new topic is row 1, so its text must reach the second datablock and leave
        // "stage/wagon" alone.
        topics->item(1, 0)->setText("stage/lift");
        QCOMPARE(g->entry->getDatablockInformation(IOCommon::ColTopic, g->entry->datablockUuids().at(1))
                     .toString(),
                 QStringLiteral("stage/lift"));
        // Removes the imported topic, leaving the one that was added.
        topics->item(0, 0)->setSelected(true);
        click(g->editor.get(), "removeTopicFilterButton");
        QCOMPARE(g->entry->datablockUuids().size(), 1);
    }

    void portAndHost_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("port") << "devicePort"
                              << "5020"
                              << "5020"
                              << "5020";
        QTest::newRow("port letters") << "devicePort"
                                      << "abc"
                                      << "502"
                                      << "502";
        QTest::newRow("port zero") << "devicePort"
                                   << "0"
                                   << "502"
                                   << "502";
        QTest::newRow("port too big") << "devicePort"
                                      << "70000"
                                      << "502"
                                      << "502";
        QTest::newRow("host") << "deviceIP"
                              << "127.0.0.9"
                              << "127.0.0.9"
                              << "127.0.0.9";
        QTest::newRow("host empty") << "deviceIP"
                                    << ""
                                    << "127.0.0.7"
                                    << "127.0.0.7";
    }

    void portAndHost()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        auto f = open(kRig);
        QVERIFY(f);
        auto *edit = f->editor->findChild<QLineEdit *>(field);
        edit->setText(typed);
        // QLineEdit emits this on Return or loss of focus but not after setText(), so the test has
        // to raise it.
        emit edit->editingFinished();
        QCOMPARE(f->entry->getSetting(field == "devicePort" ? 1 : 0).toString(), stored);
        // Compared now and again after the wait, because the delayed refresh writes the field once
        // more and must not bring back other text.
        QCOMPARE(edit->text(), shown);
        QTest::qWait(120); // the change report's refresh
        QCOMPARE(edit->text(), shown);
    }

    void lockedEntryKeepsTablesUsable()
    {
        auto f = open(kRig);
        QVERIFY(f);
        lock(f->entry);
        // The fields are disabled some time after the lock is applied, so the test waits for one
        // before checking the others.
        QTRY_VERIFY_WITH_TIMEOUT(!child<QLineEdit>(f->editor.get(), "deviceIP")->isEnabled(), 5000);
        for (const char *name : {"deviceName", "deviceIP", "devicePort"})
            QVERIFY2(!child<QWidget>(f->editor.get(), name)->isEnabled(), name);
        // Locking covers the name, host and port only; the protocol, the tables and the buttons
        // named here stay enabled.
        for (const char *name : {"protocolComboBox", "datablockTableWidget", "cellTableWidget",
                                 "addCellButton", "removeDatablockButton", "index", "pushButtonNext"})
            QVERIFY2(child<QWidget>(f->editor.get(), name)->isEnabled(), name);
        click(f->editor.get(), "addDatablockButton");
        // Three imported datablocks and one added while locked.
        QCOMPARE(f->entry->datablockUuids().size(), 4);
    }

    void titleKeepsNameOfBinding()
    {
        auto f = open(kRig);
        QVERIFY(f);
        // The title is made when the entry is bound, and the last check expects the same text
        // after the rename.
        QCOMPARE(f->editor->windowTitle(), QStringLiteral("Modify IO library Rig"));
        auto *name = child<QLineEdit>(f->editor.get(), "deviceName");
        name->setText("Rig 2");
        emit name->editingFinished();
        QCOMPARE(f->entry->name(), QStringLiteral("Rig 2"));
        // Long enough for the change report to refresh the editor, which could otherwise still
        // alter the title after the check.
        QTest::qWait(120);
        QCOMPARE(f->editor->windowTitle(), QStringLiteral("Modify IO library Rig"));
    }

    // Stepping to another entry rebuilds every table for it.
    void rebindRebuilds()
    {
        auto f = open(kRig);
        QVERIFY(f);
        auto *broker = qobject_cast<IOLib *>(f->library.findOneLib(OneLib::IOLib, kBroker));
        // Only the editor moves on; f->entry still points to Rig, which the last step uses.
        f->editor->setLib(broker);
        QCOMPARE(tableOf(f->editor.get(), "datablockTableWidget")->rowCount(), 1);
        QCOMPARE(tableOf(f->editor.get(), "variableTableWidget")->rowCount(), 1);
        // The entry shown before no longer rebuilds the tables.
        f->entry->addDatablock();
        // Table changes follow addDatablock() without delay when the entry is bound, so no wait is
        // needed to see that this one had no effect.
        QCOMPARE(tableOf(f->editor.get(), "datablockTableWidget")->rowCount(), 1);
    }
};

// The editor is a widget and needs a QApplication, which this macro creates before the tests run.
QTEST_MAIN(IOLibSettingsTest)
#include "tst_iolibsettings.moc"
