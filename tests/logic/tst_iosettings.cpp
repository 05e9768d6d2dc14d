// test-labels: integration gui
// test-timeout: 300
#include <QtTest>

#include "core/utils.h"
#include "framework/fakeiodevice.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "framework/testmosquitto.h"
#include "io/io.h"
#include "io/iocommon.h"
#include "logic/ui/iosettings.h"
#include "motion/items.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "show/showdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <memory>

// The IO editor on the mirror of a back-end show: what its fields, the
// protocol chooser, the library list and the five tables send, how it
// follows the back end's echoes and the live values, and the faults it
// must not repeat.
namespace {

using Message = MirrorPair::Message;

// A back-end show with the logic module on and two IO devices on loopback,
// a library of two IO entries and the editor bound to the mirror's first
// device.
struct EditorRig
{
    // Member order matters, as destruction runs backwards: the editor goes before the library it
    // points to and before the pair whose device it shows.
    std::unique_ptr<MirrorPair> pair = MirrorPair::create(MirrorPair::LogicModule);
    Library library;
    std::unique_ptr<IOSettings> editor;
    QVector<Message> sentLog; // the mirror's commands as they leave
    IOLib *mqttEntry = nullptr;
    IOLib *trackingEntry = nullptr;

    EditorRig()
    {
        // Connected before the devices are made, so the log covers the rig's whole life. Tests
        // that count from a certain point clear it first. The lambda holds this, so a rig must
        // stay where it was built.
        QObject::connect(pair->mirror(), &ShowData::clientRemoteCommand, pair.get(),
                         [this](const QString &command, const QJsonObject &data) {
                             sentLog.append({command, data});
                         });
        // Applies to devices added later too, not just the two below. It has to be in place before
        // the first addIo.
        QObject::connect(pair->backEnd()->items(), &Items::ioAdded, pair.get(),
                         [](IO *io) { io->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false); });
        // Gives ports 15020 and 15021. The first is the value the port test expects to see
        // restored.
        for (int i = 0; i < 2; ++i) {
            IO *io = backItems()->addIo(false);
            io->setInformation(IO::ColPort, 15020 + i, false);
        }
        mqttEntry = static_cast<IOLib *>(library.createOneLib(OneLib::IOLib));
        mqttEntry->setName(QStringLiteral("Broker entry"));
        // Settings 0, 1 and 2 are address, port and protocol; the library tests find these three
        // values on the device after applying the entry.
        mqttEntry->setSetting(0, QStringLiteral("127.0.0.5"));
        mqttEntry->setSetting(1, 1884);
        mqttEntry->setSetting(2, QStringLiteral("mqtt"));
        // Two datablocks that differ only in topic, each with one cell, so a mixed-up order shows
        // in the topics.
        for (const char *topic : {"stage/a", "stage/b"}) {
            auto *datablock = new IOCommon::Datablock;
            datablock->topic = QString::fromLatin1(topic);
            auto *cell = new IOCommon::Cell;
            cell->name = QStringLiteral("level");
            cell->format = IOCommon::Int32;
            datablock->cells << cell;
            mqttEntry->appendDatablock(datablock);
        }
        trackingEntry = static_cast<IOLib *>(library.createOneLib(OneLib::IOLib));
        trackingEntry->setName(QStringLiteral("Tracker entry"));
        // Only the protocol is set, as this entry serves as a second line in the list and is not
        // applied by a test.
        trackingEntry->setSetting(2, QStringLiteral("pozyx"));
        // A constructor cannot stop the calling test, so a timeout only warns here. bind waits for
        // the mirror again and returns false, which the tests do check.
        if (!QTest::qWaitFor([this] { return pair->mirror()->items()->ios()->size() == 2; }, 10000))
            qWarning("EditorRig: the mirror never showed both IO devices");
    }

    Items *backItems() const { return pair->backEnd()->items(); }
    // at() asserts on a bad index, whereas mirror() uses value() and gives null, because the
    // mirror can lag behind the back end.
    IO *back(int i) const { return backItems()->ios()->at(i); }
    IO *mirror(int i) const { return pair->mirror()->items()->ios()->value(i); }

    // Opens the editor on the mirror's device i, but only once both sides are equal, so the editor
    // starts from settled values. On a timeout it returns false and leaves the editor alone. The
    // editor is made on the first call and merely rebound on later ones.
    bool bind(int i = 0)
    {
        if (!QTest::qWaitFor(
                [this] {
                    const int count = backItems()->ios()->size();
                    if (pair->mirror()->items()->ios()->size() != count)
                        return false;
                    // The sizes were compared first, so mirror(d) cannot be null in this loop.
                    for (int d = 0; d < count; ++d)
                        if (mirror(d)->toJson() != back(d)->toJson())
                            return false;
                    return true;
                },
                10000))
            return false;
        if (!editor)
            editor.reset(new IOSettings(&library));
        editor->setIO(mirror(i));
        return true;
    }

    template <typename T> T *find(const char *name) const
    {
        // Gives null for an unknown name or a wrong type. The editor exists only after bind, so
        // this must not be called earlier.
        return editor->findChild<T *>(QString::fromLatin1(name));
    }
    QTableWidget *table(const char *name) const { return find<QTableWidget>(name); }

    int sent(const QString &command) const
    {
        // Counts since the log was last cleared, or since the rig was built if it never was.
        int count = 0;
        for (const Message &message : sentLog)
            count += message.command == command;
        return count;
    }

    // A back-end datablock with cells of the formats, on device i.
    QUuid addBlock(int i, const QStringList &formats)
    {
        // Made on the back end and not through the editor, so these additions are not commands of
        // the mirror and do not enter sentLog.
        const QUuid datablock = back(i)->newDatablock(false);
        for (const QString &format : formats) {
            const QUuid cell = back(i)->newCell(datablock, false);
            back(i)->setCellInformation(IOCommon::ColFormat, format, datablock, cell, false);
        }
        return datablock;
    }

    // The mirror's device i has the back end's datablocks and cells.
    bool mirrorHasBlocks(int i) const
    {
        // Compares uuids and their order only. A format, name or address may still be on its way
        // when this returns true; tests that need one wait for it separately or rely on bind.
        return QTest::qWaitFor(
            [this, i] {
                if (mirror(i)->getDatablocks() != back(i)->getDatablocks())
                    return false;
                for (const QUuid &datablock : back(i)->getDatablocks())
                    if (mirror(i)->getCells(datablock) != back(i)->getCells(datablock))
                        return false;
                return true;
            },
            10000);
    }

    // Emits the signal without a mouse event, so the table's own selection does not change. Tests
    // that need selected items call setSelected. A failed QVERIFY leaves this helper only, and the
    // calling test runs on.
    void clickItem(QTableWidget *t, int row, int column) const
    {
        QTableWidgetItem *item = t->item(row, column);
        QVERIFY(item);
        emit t->itemClicked(item);
    }
};

QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

class TestIOSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void protocolShowsOneGroup_data();
    void protocolShowsOneGroup();
    void choosingAProtocolSendsOnceAfterTheSync();
    void nextAppliesTheFieldsBeforeMoving();
    void renamingLeavesTheTitle();
    void portThatIsNoPortIsNotSent_data();
    void portThatIsNoPortIsNotSent();
    void refreshKeepsAFieldBeingTyped();
    void libraryEntryOfAnotherProtocolEndsOnTheBackEnd();
    void libraryNoMatchChangesNothing();
    void rebindingDropsTheOldDevice();
    void removedDeviceClosesTheEditor();
    void addressCellSendsNumbersOnly_data();
    void addressCellSendsNumbersOnly();
    void selectedDatablockSurvivesAddsAndTakesTheCells();
    void writersSendNothing();
    void formatsListAllFive();
    void settingsChangesRedrawTheTables();
    void trackingColumnsFollowTheLastRow_data();
    void trackingColumnsFollowTheLastRow();
    void removeCellRemovesTheCellOnce();
    void rowsActForWhatTheyShow();
    void liveValuesReachTheValueColumn();
    void mqttValuesReachTheVariableTable();
    void screenshots();
};

// Eight protocols share three groups: three Modbus kinds, MQTT alone, and four tracking kinds.
void TestIOSettings::protocolShowsOneGroup_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("group");
    for (const char *key : {"modbus", "modbus-ct", "modbus-reg-correction"})
        QTest::newRow(key) << key << "modbusProtocolBox";
    QTest::newRow("mqtt") << "mqtt"
                          << "mqttProtocolBox";
    for (const char *key : {"pozyx", "mpr-psn", "mpr-dk", "mpr-k"})
        QTest::newRow(key) << key << "dataTrackingProtocolBox";
}

void TestIOSettings::protocolShowsOneGroup()
{
    QFETCH(QString, protocol);
    QFETCH(QString, group);
    EditorRig rig;
    rig.back(0)->setInformation(IO::ColProtocol, protocol, false);
    // The back end put the protocol's default host: back to loopback.
    rig.back(0)->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.mirror(0)->getInformation(IO::ColProtocol).toString(), protocol, 10000);
    QVERIFY(rig.bind());
    // isVisible is true only if the parents are shown too, so the matching group also proves that
    // binding opened the window.
    for (const char *name : {"modbusProtocolBox", "mqttProtocolBox", "dataTrackingProtocolBox"})
        QCOMPARE(rig.find<QGroupBox>(name)->isVisible(), group == name);
    auto *combo = rig.find<QComboBox>("protocolComboBox");
    // The item's data is the protocol key, such as mpr-psn, while its text is the long label
    // compared below.
    QCOMPARE(combo->currentData().toString(), protocol);
    QCOMPARE(comboTexts(combo),
             (QStringList{"Modbus", "Modbus (Control Techniques)", "Modbus (Register Corrected)", "MQTT",
                          "Pozyx", "Media Position Receiver - PSN", "Media Position Receiver - DK",
                          "Media Position Receiver - K"}));
}

void TestIOSettings::choosingAProtocolSendsOnceAfterTheSync()
{
    EditorRig rig;
    QVERIFY(rig.bind());
    auto *combo = rig.find<QComboBox>("protocolComboBox");
    // Anything sent while binding is dropped, so the counts below belong to the choice alone.
    rig.sentLog.clear();
    QElapsedTimer clock;
    clock.start();
    // Entry 3 is MQTT. setCurrentIndex emits currentIndexChanged but not activated, which a user's
    // choice would also emit, so it follows by hand. The two signals together must still lead to
    // one command.
    combo->setCurrentIndex(3);
    emit combo->activated(3);
    // Nothing may leave at once, and the old group stays up until the change is really sent.
    QCOMPARE(rig.sentLog.size(), 0);
    QVERIFY(rig.find<QGroupBox>("modbusProtocolBox")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(rig.sent("io-set-settings"), 1, 10000);
    // The clock started before the choice, so this shows that the command waited out the delay and
    // was not merely seen late.
    QVERIFY(clock.elapsed() >= IO::SettingsDelay);
    QCOMPARE(rig.sentLog.first().data.value("protocol").toString(), QStringLiteral("mqtt"));
    QVERIFY(rig.find<QGroupBox>("mqttProtocolBox")->isVisible());
    QVERIFY(!rig.find<QGroupBox>("modbusProtocolBox")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(rig.back(0)->protocol(), IOCommon::Mqtt, 10000);
    rig.back(0)->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false);
}

void TestIOSettings::nextAppliesTheFieldsBeforeMoving()
{
    EditorRig rig;
    QVERIFY(rig.bind());
    QString sentIp;
    // The editor does not move by itself: it emits its device's uuid and an offset, and the
    // receiver rebinds it. The handler reads the log while the signal is being delivered, so
    // sentIp is filled only if the command left before the move.
    QObject::connect(rig.editor.get(), &IOSettings::openSibling, rig.editor.get(),
                     [&](QUuid uuid, int offset) {
                         for (const Message &message : rig.sentLog)
                             if (message.command == "io-set-settings")
                                 sentIp = message.data.value("ip").toString();
                         QCOMPARE(uuid, rig.mirror(0)->getUuid());
                         QCOMPARE(offset, 1);
                         rig.editor->setIO(rig.mirror(1));
                     });
    auto *ip = rig.find<QLineEdit>("deviceIP");
    ip->setText(QStringLiteral("127.0.0.9"));
    // setText clears the modified flag that typing would set, so it is set by hand.
    ip->setModified(true);
    rig.find<QPushButton>("pushButtonNext")->click();
    QCOMPARE(sentIp, QStringLiteral("127.0.0.9"));
    QCOMPARE(rig.editor->io(), rig.mirror(1));
    // The title is "Modify IO " followed by the device's name, which here is "IO 2".
    QCOMPARE(rig.editor->windowTitle(), QStringLiteral("Modify IO IO 2"));
    // The edit must reach the first device although the editor already shows the second.
    QTRY_COMPARE_WITH_TIMEOUT(rig.back(0)->getInformation(IO::ColIp).toString(), QStringLiteral("127.0.0.9"),
                              10000);
    // The field now holds the second device's address; the typed text must not be carried over to
    // it.
    QCOMPARE(ip->text(), QStringLiteral("127.0.0.1"));
}

void TestIOSettings::renamingLeavesTheTitle()
{
    EditorRig rig;
    QVERIFY(rig.bind());
    QCOMPARE(rig.editor->windowTitle(), QStringLiteral("Modify IO IO 1"));
    auto *name = rig.find<QLineEdit>("deviceName");
    name->setText(QStringLiteral("Fly rail"));
    emit name->editingFinished();
    QTRY_COMPARE_WITH_TIMEOUT(rig.back(0)->getInformation(IO::ColName).toString(), QStringLiteral("Fly rail"),
                              10000);
    // The title keeps the name the device had when it was bound, even though the back end already
    // has the new one.
    QCOMPARE(rig.editor->windowTitle(), QStringLiteral("Modify IO IO 1"));
}

void TestIOSettings::portThatIsNoPortIsNotSent_data()
{
    QTest::addColumn<QString>("text");
    // "abc" and the empty text are no numbers. 0 and 65536 are the nearest values outside the
    // valid range of 1 to 65535.
    QTest::newRow("letters") << "abc";
    QTest::newRow("zero") << "0";
    QTest::newRow("too large") << "65536";
    QTest::newRow("empty") << "";
}

void TestIOSettings::portThatIsNoPortIsNotSent()
{
    QFETCH(QString, text);
    EditorRig rig;
    QVERIFY(rig.bind());
    auto *port = rig.find<QLineEdit>("devicePort");
    QCOMPARE(port->text(), QStringLiteral("15020"));
    port->setText(text);
    port->setModified(true);
    emit port->editingFinished();
    // The field goes back to the device's port at once, without waiting for an echo.
    QCOMPARE(port->text(), QStringLiteral("15020"));
    // Commands are held back for SettingsDelay, so checking straight away would prove nothing.
    // Twice that time lets a wrongly queued one show up.
    QTest::qWait(2 * IO::SettingsDelay);
    QCOMPARE(rig.sent("io-set-settings"), 0);
    QCOMPARE(rig.back(0)->getInformation(IO::ColPort).toInt(), 15020);
    // A real port passes.
    port->setText(QStringLiteral("1502"));
    // 1502 is in range, which shows that the field still sends after a refused text.
    emit port->editingFinished();
    QTRY_COMPARE_WITH_TIMEOUT(rig.back(0)->getInformation(IO::ColPort).toInt(), 1502, 10000);
}

void TestIOSettings::refreshKeepsAFieldBeingTyped()
{
    EditorRig rig;
    QVERIFY(rig.bind());
    // A widget has keyboard focus only in the active window, so the window is activated before the
    // field is focused.
    rig.editor->activateWindow();
    auto *ip = rig.find<QLineEdit>("deviceIP");
    ip->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(ip->hasFocus(), 10000);
    // With all text selected, the typed characters replace the old address. Typing also sets the
    // modified flag, which setText would clear.
    ip->selectAll();
    QTest::keyClicks(ip, QStringLiteral("127.0.0.44"));
    QVERIFY(ip->isModified());
    // Any change on the back end refreshes the fields. The new name showing up proves the refresh
    // ran, so the address checked next did survive one.
    rig.back(0)->setInformation(IO::ColName, QStringLiteral("Renamed elsewhere"), false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.find<QLineEdit>("deviceName")->text(), QStringLiteral("Renamed elsewhere"),
                              10000);
    QCOMPARE(ip->text(), QStringLiteral("127.0.0.44"));
    // Once applied, the field follows the device again.
    emit ip->editingFinished();
    QTRY_COMPARE_WITH_TIMEOUT(rig.back(0)->getInformation(IO::ColIp).toString(), QStringLiteral("127.0.0.44"),
                              10000);
    // The typed address was applied above, so this change from outside must now overwrite the
    // field.
    rig.back(0)->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false);
    QTRY_COMPARE_WITH_TIMEOUT(ip->text(), QStringLiteral("127.0.0.1"), 10000);
}

void TestIOSettings::libraryEntryOfAnotherProtocolEndsOnTheBackEnd()
{
    EditorRig rig;
    // A datablock from before the entry is applied. The count of two awaited below shows that it
    // is replaced, not added to: one kept and two copied would make three.
    rig.addBlock(0, {"int16"});
    QVERIFY(rig.mirrorHasBlocks(0));
    QVERIFY(rig.bind());
    auto *select = rig.find<QComboBox>("librarySelect");
    QCOMPARE(comboTexts(select), (QStringList{"Not Set - No match", "Broker entry", "Tracker entry"}));
    // Entry 0 is the "no match" line, so 1 is the broker entry. It changes the protocol from
    // Modbus to MQTT along with everything else.
    select->setCurrentIndex(1);
    IO *back = rig.back(0);
    // The back end puts a default host when the protocol changes, so a correct protocol alone does
    // not mean the entry has been applied. All four values are awaited together.
    QTRY_VERIFY_WITH_TIMEOUT(
        back->protocol() == IOCommon::Mqtt && back->getInformation(IO::ColIp).toString() == "127.0.0.5" &&
            back->getInformation(IO::ColPort).toInt() == 1884 && back->getDatablocks().size() == 2,
        15000);
    // The device remembers its entry by uuid, stored as text in ColType; the library list finds
    // its current line from it.
    QCOMPARE(back->getInformation(IO::ColType).toString(), Utils::uuidToText(rig.mqttEntry->uuid()));
    for (int b = 0; b < 2; ++b) {
        const IOCommon::Datablock *entryBlock = rig.mqttEntry->datablocks().at(b);
        const QUuid copy = back->getDatablocks().at(b);
        // A copied datablock gets a uuid of its own, but its cells keep those of the entry, as
        // compared below. A cell uuid is therefore not unique between entry and device and is used
        // together with its datablock.
        QVERIFY(copy != entryBlock->uuid);
        QCOMPARE(back->getDatablockInformation(IOCommon::ColTopic, copy).toString(), entryBlock->topic);
        QCOMPARE(back->getCells(copy), QList<QUuid>{entryBlock->cells.first()->uuid});
    }
    // The mirror ends equal and the list shows the entry.
    QTRY_COMPARE_WITH_TIMEOUT(rig.mirror(0)->getInformation(IO::ColIp).toString(),
                              QStringLiteral("127.0.0.5"), 10000);
    QCOMPARE(select->currentIndex(), 1);
    QVERIFY(rig.find<QGroupBox>("mqttProtocolBox")->isVisible());
    // Waits past the time allowed for the protocol's echo, plus half a second. A late echo must
    // not bring the protocol's default address or port back over the entry's.
    QTest::qWait(IOSettings::ProtocolEchoWait + 500);
    QCOMPARE(back->getInformation(IO::ColIp).toString(), QStringLiteral("127.0.0.5"));
    QCOMPARE(back->getInformation(IO::ColPort).toInt(), 1884);
}

void TestIOSettings::libraryNoMatchChangesNothing()
{
    EditorRig rig;
    QVERIFY(rig.bind());
    auto *select = rig.find<QComboBox>("librarySelect");
    rig.find<QPushButton>("libraryReload")->click();
    select->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.back(0)->getInformation(IO::ColPort).toInt(), 1884, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.mirror(0)->getInformation(IO::ColPort).toInt(), 1884, 10000);
    // Lets the follow-up of the applied entry run out before the log is cleared, or its late
    // commands would be counted against the "no match" choice.
    QTest::qWait(IOSettings::ProtocolEchoWait);
    rig.sentLog.clear();
    // Neither choosing "no match" nor reloading with it may send anything. The device stays tied
    // to the broker entry and keeps its address.
    select->setCurrentIndex(0);
    rig.find<QPushButton>("libraryReload")->click();
    QTest::qWait(2 * IO::SettingsDelay);
    QCOMPARE(rig.sentLog.size(), 0);
    QCOMPARE(rig.back(0)->getInformation(IO::ColType).toString(), Utils::uuidToText(rig.mqttEntry->uuid()));
    QCOMPARE(rig.back(0)->getInformation(IO::ColIp).toString(), QStringLiteral("127.0.0.5"));
}

void TestIOSettings::rebindingDropsTheOldDevice()
{
    EditorRig rig;
    QVERIFY(rig.bind(0));
    // From here on the first device's signals must no longer reach the editor; its removal below
    // would otherwise close the window.
    rig.editor->setIO(rig.mirror(1));
    QVERIFY(rig.editor->isVisible());
    // Taken before the removal, as the device cannot be asked for it afterwards.
    const QUuid first = rig.back(0)->getUuid();
    rig.backItems()->removeIo(rig.back(0), false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.pair->mirror()->items()->findIo(first), 10000);
    // The mirror has already dropped the device; this gives queued events time to close the editor
    // if something still links the two.
    QTest::qWait(100);
    QVERIFY(rig.editor->isVisible());
    // With the first device gone, the second has moved up to index 0. It is the same device that
    // was bound as mirror(1).
    QCOMPARE(rig.editor->io(), rig.mirror(0));
}

void TestIOSettings::removedDeviceClosesTheEditor()
{
    EditorRig rig;
    QVERIFY(rig.bind(0));
    QVERIFY(rig.editor->isVisible());
    const QUuid first = rig.back(0)->getUuid();
    rig.backItems()->removeIo(rig.back(0), false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.pair->mirror()->items()->findIo(first), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.editor->isVisible(), 10000);
    // Closing is not enough: the editor must also let go of the device, because its timers, the
    // library list and its buttons go on working while it is hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.editor->io(), 10000);
    // A library change afterwards reads no device.
    rig.library.createOneLib(OneLib::IOLib);
    // The library tells its users 500 ms after the addition.
    QTRY_COMPARE_WITH_TIMEOUT(rig.find<QComboBox>("librarySelect")->count(), 4, 5000);
    // With no device bound, Next has nothing to apply. The log was never cleared in this test, so
    // the check below also covers binding, removal and the library change.
    rig.find<QPushButton>("pushButtonNext")->click();
    QCOMPARE(rig.sentLog.size(), 0);
}

void TestIOSettings::addressCellSendsNumbersOnly_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("reg");
    // A new datablock has address 1 and register 1, so the refused texts expect 1 and 1. The
    // accepted ones change only their own column.
    QTest::newRow("letters in address") << 0 << "ab" << 1 << 1;
    QTest::newRow("address 12") << 0 << "12" << 12 << 1;
    QTest::newRow("register 40") << 1 << "40" << 1 << 40;
    QTest::newRow("letters in register") << 1 << "x1" << 1 << 1;
}

void TestIOSettings::addressCellSendsNumbersOnly()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(int, address);
    QFETCH(int, reg);
    EditorRig rig;
    const QUuid datablock = rig.addBlock(0, {});
    QVERIFY(rig.mirrorHasBlocks(0));
    QVERIFY(rig.bind());
    QTableWidget *table = rig.table("datablockTableWidget");
    QCOMPARE(table->rowCount(), 1);
    // Setting an item's text raises the table's change signal, the same path an edit in the cell
    // takes.
    table->item(0, column)->setText(text);
    // Checked right after the edit: a refused text has already been replaced by the stored number,
    // and the other column is untouched.
    QCOMPARE(table->item(0, 0)->text(), QString::number(address));
    QCOMPARE(table->item(0, 1)->text(), QString::number(reg));
    QTest::qWait(2 * IO::SettingsDelay);
    // One command if either number differs from 1, otherwise none: "12" gives 12 and 1 and so one
    // command, while "ab" leaves 1 and 1 and so none.
    QCOMPARE(rig.sent("io-set-settings"), address != 1 || reg != 1 ? 1 : 0);
    // For a refused text this holds at once, since the back end had 1 all along; the fixed wait
    // above is what proves that nothing was sent.
    QTRY_COMPARE_WITH_TIMEOUT(rig.back(0)->getDatablockInformation(IOCommon::ColAddress, datablock).toInt(),
                              address, 10000);
    QCOMPARE(rig.back(0)->getDatablockInformation(IOCommon::ColRegister, datablock).toInt(), reg);
}

void TestIOSettings::selectedDatablockSurvivesAddsAndTakesTheCells()
{
    EditorRig rig;
    const QUuid first = rig.addBlock(0, {"int16"});
    const QUuid second = rig.addBlock(0, {});
    QVERIFY(rig.mirrorHasBlocks(0));
    QVERIFY(rig.bind());
    // Picks the empty datablock in row 1. A cell table that still showed the first one would have
    // one row and not none.
    rig.clickItem(rig.table("datablockTableWidget"), 1, 0);
    QCOMPARE(rig.editor->selectedDatablock(), second);
    QCOMPARE(rig.table("cellTableWidget")->rowCount(), 0);
    // The new row appears only after the command has been to the back end and its echo has come
    // back, hence the wait.
    rig.find<QPushButton>("addCellButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(rig.table("cellTableWidget")->rowCount(), 1, 10000);
    // The echo redraws the tables, and the selection must survive that, or the second click would
    // add its cell elsewhere.
    QCOMPARE(rig.editor->selectedDatablock(), second);
    rig.find<QPushButton>("addCellButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(rig.back(0)->getCells(second).size(), 2, 10000);
    // The first datablock still has just its own cell, so both clicks went to the selected one.
    QCOMPARE(rig.back(0)->getCells(first).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.table("cellTableWidget")->rowCount(), 2, 10000);
    // A datablock added elsewhere leaves the selection and its table.
    rig.addBlock(0, {});
    QVERIFY(rig.mirrorHasBlocks(0));
    QCOMPARE(rig.table("datablockTableWidget")->rowCount(), 3);
    QCOMPARE(rig.editor->selectedDatablock(), second);
    QCOMPARE(rig.table("cellTableWidget")->rowCount(), 2);
    // An item's UserRole holds the uuid of its datablock and UserRole + 1 that of its cell, so a
    // row tells whose data it shows.
    QCOMPARE(rig.table("cellTableWidget")->item(0, 0)->data(Qt::UserRole).toString(),
             Utils::uuidToText(second));
}

void TestIOSettings::writersSendNothing()
{
    EditorRig rig;
    const QUuid datablock = rig.addBlock(0, {"int16"});
    // Differs from the combo's first entry, so filling the table has to change the combo's index.
    // That emits the same signal as a user's choice, and the editor must not send it back.
    rig.back(0)->setDatablockInformation(IOCommon::ColType, QStringLiteral("input-register"), datablock,
                                         false);
    rig.back(0)->setDatablockInformation(IOCommon::ColDoWrite, true, datablock, false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.mirror(0)->getDatablockInformation(IOCommon::ColType, datablock).toString(),
                              QStringLiteral("input-register"), 10000);
    QVERIFY(rig.bind());
    QTableWidget *table = rig.table("datablockTableWidget");
    auto *type = qobject_cast<QComboBox *>(table->cellWidget(0, 2));
    QVERIFY(type);
    QCOMPARE(type->currentText(), QStringLiteral("Input Register"));
    // The combo carries its datablock's uuid as a property, which tells its handler where a choice
    // belongs.
    QCOMPARE(type->property("datablock-uuid").toString(), Utils::uuidToText(datablock));
    QCOMPARE(comboTexts(type), (QStringList{"Holding Register", "Input Register"}));
    QTest::qWait(2 * IO::SettingsDelay);
    // The log has been running since the rig was built, so this covers the creation of the
    // datablock, the binding and the filling of the tables.
    QCOMPARE(rig.sentLog.size(), 0);
    // A user's choice is sent.
    type->setCurrentIndex(0);
    // Entry 0 is "Holding Register", which is stored under the key holding-register.
    QTRY_COMPARE_WITH_TIMEOUT(rig.back(0)->getDatablockInformation(IOCommon::ColType, datablock).toString(),
                              QStringLiteral("holding-register"), 10000);
}

void TestIOSettings::formatsListAllFive()
{
    EditorRig rig;
    const QUuid datablock = rig.addBlock(0, {"array3-32", "array6-32", "bool"});
    QVERIFY(rig.mirrorHasBlocks(0));
    QVERIFY(rig.bind());
    rig.clickItem(rig.table("datablockTableWidget"), 0, 0);
    QTableWidget *cells = rig.table("cellTableWidget");
    QCOMPARE(cells->rowCount(), 3);
    // The labels differ from the stored keys: array3-32 reads "3D - 3x32bits" and bool reads
    // "Boolean (Bit)".
    const QStringList shown{"3D - 3x32bits", "6D - 6x32bits", "Boolean (Bit)"};
    for (int row = 0; row < 3; ++row) {
        auto *format = qobject_cast<QComboBox *>(cells->cellWidget(row, 2));
        QVERIFY(format);
        // Each row offers all five formats whatever its own is; a missing one would leave the
        // combo on a wrong line.
        QCOMPARE(format->count(), 5);
        QCOMPARE(format->currentText(), shown.at(row));
        QCOMPARE(format->property("cell-uuid").toString(),
                 Utils::uuidToText(rig.mirror(0)->getCells(datablock).at(row)));
    }
    QTest::qWait(2 * IO::SettingsDelay);
    QCOMPARE(rig.sentLog.size(), 0);
    // Showing the format must not rewrite it on the back end either.
    QCOMPARE(rig.back(0)->getCellInformation(IOCommon::ColFormat, datablock,
                                             rig.back(0)->getCells(datablock).at(0)),
             QVariant(QStringLiteral("array3-32")));
}

void TestIOSettings::settingsChangesRedrawTheTables()
{
    EditorRig rig;
    const QUuid datablock = rig.addBlock(0, {"int16"});
    QVERIFY(rig.mirrorHasBlocks(0));
    QVERIFY(rig.bind());
    // The cell table is filled for the selected datablock, so without the click it would have no
    // item to read below.
    rig.clickItem(rig.table("datablockTableWidget"), 0, 0);
    const QUuid cell = rig.back(0)->getCells(datablock).first();
    // Three changes to existing rows and none to their number, so the tables must redraw on
    // settings alone and not only when rows come or go.
    rig.back(0)->setCellInformation(IOCommon::ColName, QStringLiteral("Brake"), datablock, cell, false);
    rig.back(0)->setCellInformation(IOCommon::ColFormat, QStringLiteral("int32"), datablock, cell, false);
    rig.back(0)->setDatablockInformation(IOCommon::ColAddress, 7, datablock, false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.table("cellTableWidget")->item(0, 0)->text(), QStringLiteral("Brake"),
                              10000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.table("datablockTableWidget")->item(0, 0)->text(), QStringLiteral("7"),
                              10000);
    auto *format = qobject_cast<QComboBox *>(rig.table("cellTableWidget")->cellWidget(0, 2));
    // The format was set before the address, and the wait above was for the address, so the combo
    // is read last.
    QCOMPARE(format->currentData().toString(), QStringLiteral("int32"));
    // The topic table lists the datablocks too, even though its group is hidden under Modbus.
    QCOMPARE(rig.table("topicTableWidget")->rowCount(), 1);
    QTest::qWait(2 * IO::SettingsDelay);
    QCOMPARE(rig.sentLog.size(), 0);
}

void TestIOSettings::trackingColumnsFollowTheLastRow_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<bool>("hidden");
    // The last cell decides: array3 last hides the extra columns although an array6 comes before
    // it, and array6 last shows them.
    QTest::newRow("array3 last") << QStringList{"array6-32", "array3-32"} << true;
    QTest::newRow("array6 last") << QStringList{"array3-32", "array6-32"} << false;
}

void TestIOSettings::trackingColumnsFollowTheLastRow()
{
    QFETCH(QStringList, formats);
    QFETCH(bool, hidden);
    EditorRig rig;
    // Switching to pozyx also makes the back end create a datablock, so the one added below is not
    // the first.
    rig.back(0)->setInformation(IO::ColProtocol, QStringLiteral("pozyx"), false);
    rig.back(0)->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false);
    rig.addBlock(0, formats);
    QVERIFY(rig.mirrorHasBlocks(0));
    QVERIFY(rig.bind());
    QTableWidget *tracking = rig.table("dataTrackingTableWidget");
    // The tracking table shows the first datablock, so the row count is compared with that one's
    // cells and not with the number of formats.
    QCOMPARE(tracking->rowCount(), rig.mirror(0)->getCells(rig.mirror(0)->getDatablocks().first()).size());
    // Columns 5 to 7 are needed only for the last three values of an array6. They are expected
    // hidden if the data row says so and the table has two rows, and visible otherwise.
    for (int c = 5; c < 8; ++c)
        QCOMPARE(tracking->isColumnHidden(c), hidden && tracking->rowCount() == 2);
    // A missing item counts as 0, so this fails only if a value column of the first row shows
    // something else.
    for (int c = 2; c < 8; ++c)
        QCOMPARE(tracking->item(0, c) ? tracking->item(0, c)->text() : QStringLiteral("0"),
                 QStringLiteral("0"));
}

void TestIOSettings::removeCellRemovesTheCellOnce()
{
    EditorRig rig;
    const QUuid datablock = rig.addBlock(0, {"int16", "int16"});
    QVERIFY(rig.mirrorHasBlocks(0));
    QVERIFY(rig.bind());
    rig.clickItem(rig.table("datablockTableWidget"), 0, 0);
    QTableWidget *cells = rig.table("cellTableWidget");
    const QUuid kept = rig.back(0)->getCells(datablock).at(0);
    // Two selected items in one row are still one cell, so the button must go by row; going by
    // item would send the removal twice.
    cells->item(1, 0)->setSelected(true);
    cells->item(1, 1)->setSelected(true);
    rig.sentLog.clear();
    rig.find<QPushButton>("removeCellButton")->click();
    // Counted right after the click: a removal leaves at once, unlike settings, which wait for
    // their delay.
    QCOMPARE(rig.sent("io-cell-remove"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.back(0)->getCells(datablock), QList<QUuid>{kept}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cells->rowCount(), 1, 10000);
    // Nothing selected: nothing sent.
    rig.sentLog.clear();
    // Without a selection the button must not fall back to some row, such as the last or the
    // current one.
    cells->clearSelection();
    rig.find<QPushButton>("removeCellButton")->click();
    QCOMPARE(rig.sentLog.size(), 0);
}

// Rows follow their datablocks and cells: rows shown before keep their
// widgets and selection when another cell comes; after removals in front,
// every row's widgets act for the datablock or cell the row now shows.
void TestIOSettings::rowsActForWhatTheyShow()
{
    EditorRig rig;
    const QUuid first = rig.addBlock(0, {"int16", "int32", "bool"});
    const QUuid second = rig.addBlock(0, {});
    QVERIFY(rig.mirrorHasBlocks(0));
    QVERIFY(rig.bind());
    rig.clickItem(rig.table("datablockTableWidget"), 0, 0);
    QTableWidget *cells = rig.table("cellTableWidget");
    QTableWidget *datablocks = rig.table("datablockTableWidget");
    QCOMPARE(cells->rowCount(), 3);
    // The pointer itself is kept, because an equal-looking new combo would pass any check of its
    // content.
    QWidget *lastFormat = cells->cellWidget(2, 2);
    cells->item(2, 0)->setSelected(true);
    // The new cell comes last and takes row 3, so rows 0 to 2 have no reason to be rebuilt.
    rig.back(0)->newCell(first, false);
    QVERIFY(rig.mirrorHasBlocks(0));
    QTRY_COMPARE_WITH_TIMEOUT(cells->rowCount(), 4, 10000);
    QCOMPARE(cells->cellWidget(2, 2), lastFormat);
    QVERIFY(cells->item(2, 0)->isSelected());

    // Four uuids. Once the first is removed, row r shows before.at(r + 1): row 0 the former second
    // cell, row 2 the one just added.
    const QList<QUuid> before = rig.back(0)->getCells(first);
    rig.back(0)->removeCell(first, before.at(0), false);
    QVERIFY(rig.mirrorHasBlocks(0));
    QTRY_COMPARE_WITH_TIMEOUT(cells->rowCount(), 3, 10000);
    for (int row = 0; row < 3; ++row) {
        const QString shown = Utils::uuidToText(before.at(row + 1));
        // The combo and the name item carry the cell's uuid separately, so both have to follow
        // when a row moves up.
        QCOMPARE(cells->cellWidget(row, 2)->property("cell-uuid").toString(), shown);
        QCOMPARE(cells->item(row, 0)->data(Qt::UserRole + 1).toString(), shown);
    }
    auto *format = qobject_cast<QComboBox *>(cells->cellWidget(0, 2));
    QCOMPARE(format->currentData().toString(), QStringLiteral("int32"));
    // Entry 0 is bool. Row 0 now shows the former second cell, the int32 one, so the choice must
    // reach before.at(1) and not the cell removed from that row.
    format->setCurrentIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(
        rig.back(0)->getCellInformation(IOCommon::ColFormat, first, before.at(1)).toString(),
        QStringLiteral("bool"), 10000);

    // The same check one level up: the second datablock moves to row 0, and the type combo there
    // must act for it.
    rig.back(0)->removeDatablock(first, false);
    QVERIFY(rig.mirrorHasBlocks(0));
    QTRY_COMPARE_WITH_TIMEOUT(datablocks->rowCount(), 1, 10000);
    auto *type = qobject_cast<QComboBox *>(datablocks->cellWidget(0, 2));
    QCOMPARE(type->property("datablock-uuid").toString(), Utils::uuidToText(second));
    // Entry 1 is "Input Register".
    type->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.back(0)->getDatablockInformation(IOCommon::ColType, second).toString(),
                              QStringLiteral("input-register"), 10000);
}

void TestIOSettings::liveValuesReachTheValueColumn()
{
    EditorRig rig;
    // Has a loopback address of its own, so it is not mixed up with the rig's devices on
    // 127.0.0.1.
    FakeIoDevice device(QStringLiteral("127.0.0.32"));
    QVERIFY(device.start());
    // All four registers hold the same value, so the result does not depend on which of them the
    // cell reads.
    device.setHolding(1, 0, {1, 1, 1, 1});
    IO *back = rig.back(0);
    // Address and port are set on the back end, which is the side that talks to the device; the
    // editor sees only what the mirror receives.
    back->setInformation(IO::ColIp, QStringLiteral("127.0.0.32"), false);
    back->setInformation(IO::ColPort, device.port(), false);
    const QUuid datablock = rig.addBlock(0, {"bool"});
    QVERIFY(rig.mirrorHasBlocks(0));
    QVERIFY(rig.bind());
    rig.clickItem(rig.table("datablockTableWidget"), 0, 0);
    QTableWidget *cells = rig.table("cellTableWidget");
    QCOMPARE(cells->rowCount(), 1);
    // 1 comes first because 0 is also what a cell without data shows; starting with 0 would prove
    // nothing.
    QTRY_COMPARE_WITH_TIMEOUT(cells->item(0, 3)->text(), QStringLiteral("1"), 20000);
    // The second value shows that the column follows the device and is not filled just once.
    device.setHolding(1, 0, {0, 0, 0, 0});
    QTRY_COMPARE_WITH_TIMEOUT(cells->item(0, 3)->text(), QStringLiteral("0"), 20000);
    // A cell the device gives no data for shows 0.
    back->newCell(QUuid(datablock), false);
    QTRY_COMPARE_WITH_TIMEOUT(cells->rowCount(), 2, 10000);
    // Read as soon as the row exists, so the row must start with "0" and not with an empty text.
    QCOMPARE(cells->item(1, 3)->text(), QStringLiteral("0"));
}

void TestIOSettings::mqttValuesReachTheVariableTable()
{
    TestMosquitto broker;
    // Comes before the rig, since the port passed to the device below is the running broker's. The
    // broker's own error text is printed if it fails to start.
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    EditorRig rig;
    IO *back = rig.back(0);
    // The protocol goes first, because changing it puts a default host that the next line has to
    // overwrite.
    back->setInformation(IO::ColProtocol, QStringLiteral("mqtt"), false);
    back->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false);
    back->setInformation(IO::ColPort, broker.port(), false);
    const QUuid datablock = rig.addBlock(0, {"int16"});
    back->setDatablockInformation(IOCommon::ColTopic, QStringLiteral("stage/load"), datablock, false);
    QVERIFY(rig.mirrorHasBlocks(0));
    QVERIFY(rig.bind());
    // The broker can deliver only once the back end's connection is up, and the mirror's status
    // text is where the test sees that.
    QTRY_COMPARE_WITH_TIMEOUT(rig.mirror(0)->statusText(), QStringLiteral("CONNECTED"), 20000);
    QVERIFY(rig.find<QGroupBox>("mqttProtocolBox")->isVisible());
    rig.clickItem(rig.table("topicTableWidget"), 0, 0);
    QTableWidget *variables = rig.table("variableTableWidget");
    QCOMPARE(variables->rowCount(), 1);
    // Before the first message the value reads "0", so the 42 awaited next can only come from the
    // broker.
    QCOMPARE(variables->item(0, 4)->text(), QStringLiteral("0"));
    // Published until it arrives: the subscription may still be on its way.
    QTRY_VERIFY_WITH_TIMEOUT(broker.publish(QStringLiteral("stage/load"), "42") &&
                                 variables->item(0, 4)->text() == QStringLiteral("42"),
                             20000);
    // Ends in the same word as the subscribed topic but is a different one, so its 7 does not
    // belong in this row. The -5 sent after it also shows that an int16 keeps its sign.
    QVERIFY(broker.publish(QStringLiteral("stage/other/load"), "7"));
    QVERIFY(broker.publish(QStringLiteral("stage/load"), "-5"));
    QTRY_COMPARE_WITH_TIMEOUT(variables->item(0, 4)->text(), QStringLiteral("-5"), 20000);
}

void TestIOSettings::screenshots()
{
    const QStringList protocols{"modbus", "mqtt", "pozyx"};
    for (const QString &protocol : protocols) {
        // A new rig for each protocol, so the datablocks and settings of one picture do not turn
        // up in the next.
        EditorRig rig;
        rig.back(0)->setInformation(IO::ColProtocol, protocol, false);
        rig.back(0)->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false);
        // Pozyx made its datablock already; the tracking table shows the first.
        const QUuid datablock =
            protocol == "pozyx" ? rig.back(0)->getDatablocks().first() : rig.addBlock(0, {});
        // Two cells per picture: an int16, and then an array6-32 for pozyx or a bool for the
        // others, so that the tracking columns have six values to show.
        for (const QString &format :
             {QStringLiteral("int16"),
              protocol == "pozyx" ? QStringLiteral("array6-32") : QStringLiteral("bool")})
            rig.back(0)->setCellInformation(IOCommon::ColFormat, format, datablock,
                                            rig.back(0)->newCell(datablock, false), false);
        rig.back(0)->setCellInformation(IOCommon::ColName, QStringLiteral("Hoist load"), datablock,
                                        rig.back(0)->getCells(datablock).first(), false);
        QVERIFY(rig.mirrorHasBlocks(0));
        // mirrorHasBlocks compares only uuids, so the protocol that decides the visible group is
        // awaited on its own.
        QTRY_COMPARE_WITH_TIMEOUT(rig.mirror(0)->getInformation(IO::ColProtocol).toString(), protocol, 10000);
        QVERIFY(rig.bind());
        rig.clickItem(rig.table("datablockTableWidget"), 0, 0);
        // Both tables hold the datablock whatever the protocol is, so the click works on the
        // hidden one too and fills the cell table that belongs to it.
        rig.clickItem(rig.table("topicTableWidget"), 0, 0);
        // The protocol is part of the name, as in iosettings_mqtt, so the three pictures do not
        // overwrite each other.
        QVERIFY(saveScreenshot(rig.editor.get(), QStringLiteral("iosettings_") + protocol));
    }
}

// Creates the QApplication that the editor, its focus handling and the screenshots depend on.
QTEST_MAIN(TestIOSettings)
#include "tst_iosettings.moc"
