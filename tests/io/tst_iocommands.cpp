/*
 * Exercises IO objects in memory by calling their editing methods or feeding named JSON commands
 * to processMessageFromRemote, then reading back the state and the emitted signals. The final bool
 * of the editing calls picks the path: false changes the object at once and announces it through
 * serverRemoteCommand, while true leaves the object alone and sends a request through
 * clientRemoteCommand. Signal spies record only from their construction on, so where a test places
 * its spy decides which commands it sees. The test functions build their own objects and share no
 * state, so they do not depend on running order.
 */
#include <QtTest>

#include "core/utils.h"
#include "framework/testenv.h"
#include "io/io.h"

#include <memory>

// Structural commands of an IO device, its router and its status object.
class IOCommandsTest : public QObject
{
    Q_OBJECT

    static QString text(const QUuid &uuid) { return Utils::uuidToText(uuid); }

    // The caller owns the returned object. The name matters to the tests because generated cell
    // names start with it.
    static IO *mirror(const QString &name = QStringLiteral("Pump"))
    {
        return new IO(nullptr, name, true, QStringLiteral("127.0.14.30"), 1, QString());
    }

    // Applies every server command of `from` to `to`, as a front end does.
    static void follow(IO *from, IO *to)
    {
        // The tests compare both sides right after a call, without running an event loop. That
        // works only while both objects live in one thread, where the default connection type
        // calls the slot before the emitting call returns.
        QObject::connect(from, &IO::serverRemoteCommand, to, &IO::processMessageFromRemote);
    }

    // Reduces a spy to command names in order of emission. Argument 0 of the recorded signals is
    // the name and argument 1 the JSON payload, so comparing the list checks both the order and
    // the absence of extra commands.
    static QStringList commands(const QSignalSpy &spy)
    {
        QStringList list;
        for (const QList<QVariant> &call : spy)
            list.append(call.at(0).toString());
        return list;
    }

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    // The editor asks on the mirror, the back end builds, the mirror follows.
    void datablockAddRoundTrip()
    {
        std::unique_ptr<IO> front(mirror());
        std::unique_ptr<IO> back(mirror()); // the back end's side of the commands; no transport needed
        QSignalSpy asked(front.get(), &IO::clientRemoteCommand);
        QSignalSpy answered(back.get(), &IO::serverRemoteCommand);
        follow(back.get(), front.get());

        // Register 10 and the write flag differ from a new datablock's defaults, 1 and false, so
        // the values checked further down can only come from this block.
        auto *first = new IOCommon::Datablock;
        first->modbusRegister = 10;
        first->doWrite = true;
        back->addDatablock(first, false);
        QCOMPARE(front->getDatablocks().size(), 1);

        // With true the mirror returns a null uuid and keeps its single datablock, because the
        // uuid will be chosen by the side that builds the block. Only the spy listens to the
        // request, so the test carries it to the back end by hand.
        QVERIFY(front->newDatablock(true).isNull());
        QCOMPARE(front->getDatablocks().size(), 1);
        QCOMPARE(asked.last().at(0).toString(), QStringLiteral("io-datablock-add"));
        back->processMessageFromRemote(asked.last().at(0).toString(), asked.last().at(1).toJsonObject());

        QCOMPARE(answered.last().at(0).toString(), QStringLiteral("io-datablock-new"));
        const QJsonObject payload = answered.last().at(1).toJsonObject();
        QCOMPARE(payload.value("uuid").toString(), text(back->getUuid()));
        // The new block continues from the preceding one: register 10 + 1 = 11, with the write
        // flag taken over.
        QCOMPARE(payload.value("modbus-register").toInt(), 11);
        QCOMPARE(payload.value("do-write").toBool(), true);
        // The lists match only if the mirror adopted the uuid from the command; one it had
        // generated itself would differ.
        QCOMPARE(front->getDatablocks(), back->getDatablocks());
    }

    void cellNamingAndFormat()
    {
        std::unique_ptr<IO> io(mirror());
        auto *block = new IOCommon::Datablock;
        block->modbusRegister = 7;
        const QUuid blockUuid = io->addDatablock(block, false);
        QSignalSpy server(io.get(), &IO::serverRemoteCommand);

        // The spy was created after addDatablock, so the last command it holds belongs to this
        // cell.
        const QUuid first = io->newCell(blockUuid, false);
        // The default name joins the device name, the datablock's register and a number that
        // starts at 1 within the block. The two spaces before the number are part of the compared
        // text.
        QCOMPARE(io->getCellInformation(IOCommon::ColName, blockUuid, first).toString(),
                 QStringLiteral("Pump - D7 :  1"));
        QCOMPARE(io->getCellInformation(IOCommon::ColFormat, blockUuid, first).toString(),
                 QStringLiteral("int16"));
        QCOMPARE(server.last().at(0).toString(), QStringLiteral("io-cell-new"));
        QCOMPARE(server.last().at(1).toJsonObject().value("cell-uuid").toString(), text(first));

        // A first cell starts as int16. Changing it to int32 before adding the next shows that a
        // new cell copies the format of the one before it instead of falling back to the default.
        io->setCellInformation(IOCommon::ColFormat, "int32", blockUuid, first, false);
        const QUuid second = io->newCell(blockUuid, false);
        QCOMPARE(io->getCellInformation(IOCommon::ColName, blockUuid, second).toString(),
                 QStringLiteral("Pump - D7 :  2"));
        QCOMPARE(io->getCellInformation(IOCommon::ColFormat, blockUuid, second).toString(),
                 QStringLiteral("int32"));
        // The value record exists as soon as the cell does, before any register has been read.
        QVERIFY(io->cellValue(second));

        // Two null results with different meanings: here the datablock is unknown, while the
        // remote call below names a valid one and merely asks. Neither adds a cell, so the count
        // stays at 2.
        QVERIFY(io->newCell(QUuid::createUuid(), false).isNull());
        QSignalSpy client(io.get(), &IO::clientRemoteCommand);
        QVERIFY(io->newCell(blockUuid, true).isNull());
        QCOMPARE(client.last().at(0).toString(), QStringLiteral("io-cell-add"));
        QCOMPARE(io->getCells(blockUuid).size(), 2);
    }

    void removals()
    {
        std::unique_ptr<IO> io(mirror());
        const QUuid block = io->newDatablock(false);
        QList<QUuid> cells;
        for (int i = 0; i < 3; ++i)
            cells.append(io->newCell(block, false));
        // Created after the setup so that the commands for the new block and its cells stay out of
        // the list compared below.
        QSignalSpy server(io.get(), &IO::serverRemoteCommand);
        QSignalSpy removed(io.get(), &IO::cellRemoved);

        // Removing a datablock takes its cells out first, from last to first, and announces them
        // one by one before the block itself. A follower therefore never gets a cell command for a
        // block it has already dropped.
        io->processMessageFromRemote("io-datablock-remove", {{"datablock-uuid", text(block)}});
        QCOMPARE(commands(server),
                 (QStringList{"io-cell-remove", "io-cell-remove", "io-cell-remove", "io-datablock-remove"}));
        QCOMPARE(removed.count(), 3);
        for (int i = 0; i < 3; ++i) {
            // With three cells, i = 0, 1, 2 expects cells 2, 1, 0.
            QCOMPARE(server.at(i).at(1).toJsonObject().value("cell-uuid").toString(), text(cells.at(2 - i)));
            // Each removal names its cell after the cell itself is gone.
            QCOMPARE(removed.at(i).at(1).toUuid(), cells.at(2 - i));
        }
        QVERIFY(io->getDatablocks().isEmpty());
        // The value record goes away with its cell, so a lookup by the old uuid gives null and
        // must be checked before use.
        QVERIFY(!io->cellValue(cells.at(0)));

        // A cell that is not there is still reported removed; a missing datablock is not.
        server.clear();
        io->processMessageFromRemote(
            "io-cell-remove", {{"datablock-uuid", text(block)}, {"cell-uuid", text(QUuid::createUuid())}});
        io->processMessageFromRemote("io-datablock-remove", {{"datablock-uuid", text(block)}});
        // Lacks the cell-uuid key, so it is dropped without a report. Of these three commands only
        // the first one shows up in the list.
        io->processMessageFromRemote("io-cell-remove", {{"datablock-uuid", text(block)}});
        QCOMPARE(commands(server), QStringList{"io-cell-remove"});
    }

    // Twins would share their value records: a uuid the device holds is refused.
    void duplicatesRefused()
    {
        std::unique_ptr<IO> io(mirror());
        const QUuid block = io->newDatablock(false);
        const QUuid cell = io->newCell(block, false);
        // Passing false keeps the datablock's own uuid in the JSON, which makes this an exact twin
        // of the held block, cell included.
        const QJsonObject blockJson =
            IOCommon::datablockToJson(IOCommon::findDatablock(block, io->datablocks()), false);
        QSignalSpy server(io.get(), &IO::serverRemoteCommand);

        // The expected warning has to be registered before the call that triggers it. Qt Test also
        // fails the function if the message does not arrive, so these lines check the refusal as
        // well as keeping the log quiet.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already holds datablock"));
        io->processMessageFromRemote("io-datablock-new", blockJson);
        QJsonObject cellTwin = blockJson;
        // The fresh block uuid gets past the check on datablocks, leaving the held cell as the
        // only conflict. The whole block is refused for it, not just that cell.
        cellTwin.insert("datablock-uuid", text(QUuid::createUuid())); // a new block carrying a held cell
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already holds datablock"));
        io->processMessageFromRemote("io-datablock-new", cellTwin);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already holds cell"));
        io->processMessageFromRemote("io-cell-new",
                                     {{"datablock-uuid", text(block)}, {"cell-uuid", text(cell)}});
        // A text that cannot be read as a uuid is refused under the same warning as a held cell,
        // so no cell is added for it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already holds cell"));
        io->processMessageFromRemote("io-cell-new",
                                     {{"datablock-uuid", text(block)}, {"cell-uuid", "not a uuid"}});
        // Insert replaces existing keys, so this copy has a new block uuid and none of the held
        // cells. What remains is the clash inside the message itself, which a check against the
        // device's present contents alone would not find.
        QJsonObject repeated = cellTwin;
        const QJsonObject newCell{{"cell-uuid", text(QUuid::createUuid())}};
        repeated.insert("datablock-uuid", text(QUuid::createUuid()));
        repeated.insert("cells", QJsonArray{newCell, newCell}); // one uuid twice in the new block
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already holds datablock"));
        io->processMessageFromRemote("io-datablock-new", repeated);
        // Refused commands are not announced either, so a following mirror never hears of the
        // twins.
        QVERIFY(server.isEmpty());
        QCOMPARE(io->getDatablocks().size(), 1);
        QCOMPARE(io->getCells(block).size(), 1);

        // A new uuid is taken.
        io->processMessageFromRemote(
            "io-cell-new",
            {{"datablock-uuid", text(block)}, {"cell-uuid", text(QUuid::createUuid())}, {"format", "bool"}});
        QCOMPARE(io->getCells(block).size(), 2);
    }

    // Only the device's own link delivers register values; the router
    // ignores them, and commands without their required keys do nothing.
    void routerRefusals()
    {
        std::unique_ptr<IO> io(mirror());
        const QUuid block = io->newDatablock(false);
        const QUuid cell = io->newCell(block, false);
        QSignalSpy server(io.get(), &IO::serverRemoteCommand);
        QSignalSpy cellUpdate(io.get(), &IO::cellUpdate);

        // If the router accepted this, the block's only cell would take the value 42. It keeps the
        // 0 it started with and no update is signalled.
        io->processMessageFromRemote("io-received-registers",
                                     {{"register-uuid", text(block)}, {"data", QJsonArray{42}}});
        QCOMPARE(io->cellValue(cell)->intValue, 0);
        QVERIFY(cellUpdate.isEmpty());

        // The flag must be a JSON bool: the text "yes" is ignored instead of being converted, and
        // only the true below switches discovery on.
        io->processMessageFromRemote("io-discover", {{"enable", "yes"}});
        QVERIFY(!io->isDiscovering());
        io->processMessageFromRemote("io-discover", {{"enable", true}});
        QVERIFY(io->isDiscovering());
        // Three ways to be ignored: a uuid of the wrong JSON type, a new datablock without its
        // uuid, and an unknown command name.
        io->processMessageFromRemote("io-cell-add", {{"datablock-uuid", 5}});
        io->processMessageFromRemote("io-datablock-new", {{"modbus-register", 3}});
        io->processMessageFromRemote("io-unknown", {});
        QVERIFY(server.isEmpty());

        // Settings naming a datablock the device lacks create nothing.
        io->processMessageFromRemote(
            "io-set-settings",
            {{"datablocks", QJsonArray{QJsonObject{{"datablock-uuid", text(QUuid::createUuid())},
                                                   {"modbus-register", 90},
                                                   {"cells", QJsonArray{QJsonObject{{"cell-uuid", text(cell)},
                                                                                    {"name", "Moved"}}}}}}}});
        QCOMPARE(io->getDatablocks().size(), 1);
        // The message names a cell the device does hold, but under a foreign datablock uuid. The
        // cell must not be reached that way, so its name stays.
        QVERIFY(io->getCellInformation(IOCommon::ColName, block, cell).toString() != QStringLiteral("Moved"));
    }

    void setSettingsApplies()
    {
        std::unique_ptr<IO> io(mirror());
        const QUuid block = io->newDatablock(false);
        const QUuid cell = io->newCell(block, false);
        QSignalSpy server(io.get(), &IO::serverRemoteCommand);
        // Datablocks and cells in the message are matched by uuid, and the keys given for them
        // overwrite the present values. The uuids must therefore belong to items that were created
        // beforehand.
        io->processMessageFromRemote(
            "io-set-settings",
            {{"name", "Valve"},
             {"port", 1502},
             {"protocol", "modbus-ct"},
             {"z-expression", "z - 100"},
             {"datablocks",
              QJsonArray{QJsonObject{
                  {"datablock-uuid", text(block)},
                  {"address", 3},
                  {"do-write", true},
                  {"cells", QJsonArray{QJsonObject{
                                {"cell-uuid", text(cell)}, {"unit", "bar"}, {"format", "bool"}}}}}}}});
        QCOMPARE(io->getInformation(IO::ColName).toString(), QStringLiteral("Valve"));
        QCOMPARE(io->getInformation(IO::ColPort).toInt(), 1502);
        QCOMPARE(io->protocol(), IOCommon::ModbusControlTechniques);
        // Column 7 returns the z-expression sent above.
        QCOMPARE(io->getInformation(7).toString(), QStringLiteral("z - 100"));
        QCOMPARE(io->getDatablockInformation(IOCommon::ColAddress, block).toInt(), 3);
        QVERIFY(io->isDatablockWritable(block));
        QCOMPARE(io->getCellInformation(IOCommon::ColUnit, block, cell).toString(), QStringLiteral("bar"));
        // The value record keeps its own format, which has to follow a change of the cell's
        // format.
        QCOMPARE(io->cellValue(cell)->format, IOCommon::Bool);
        // The report comes from a delayed signal, so the event loop has to run, which wait does
        // until the next emission. An additional immediate report would appear as a second entry
        // in the list below.
        QVERIFY(server.wait(5000)); // reported once, 250 ms later
        QCOMPARE(commands(server), QStringList{"io-set-settings"});
    }

    // The delta carries what changed since the last delta, once; a full
    // status consumes nothing.
    void statusDelta()
    {
        // The third argument is false here, unlike in mirror(), because a mirror tracks no changes
        // and its delta would stay empty.
        std::unique_ptr<IO> owner(
            new IO(nullptr, QStringLiteral("Pump"), false, QStringLiteral("127.0.14.31"), 1, QString()));
        IO &device = *owner;
        device.setInformation(IO::ColProtocol, "mqtt", false); // no link traffic during the test
        const QUuid block = device.newDatablock(false);
        const QUuid a = device.newCell(block, false);
        device.newCell(block, false);

        const QJsonObject full = device.statusToJson(true);
        QCOMPARE(full.value("status").toString(), QStringLiteral("--"));
        QCOMPARE(full.value("info").toString(), QStringLiteral("Offline"));
        QCOMPARE(full.value("cells").toArray().size(), 2);
        // QJsonObject returns its keys sorted. A full status carries the three value forms for a
        // cell whatever its format, so the reader picks the one that fits.
        QCOMPARE(full.value("cells")[0].toObject().keys(),
                 (QStringList{"cell-data-6d", "cell-data-bool", "cell-data-int", "cell-uuid"}));
        // Creating a datablock and cells does not count as a status change, so there is nothing to
        // send yet.
        QCOMPARE(device.statusToJson(false), QJsonObject());

        // One register value for two int16 cells: the first cell takes the 5 and the second gets
        // nothing. The delta must then list only the first.
        const QVector<qint32> values{5};
        device.mapRegistersToCells(IOCommon::findDatablock(block, device.datablocks()), values);
        const QJsonObject delta = device.statusToJson(false);
        QCOMPARE(delta.keys(), (QStringList{"cells", "uuid"}));
        QCOMPARE(delta.value("uuid").toString(), text(device.getUuid()));
        QCOMPARE(delta.value("cells").toArray().size(), 1);
        QCOMPARE(delta.value("cells")[0].toObject().value("cell-uuid").toString(), text(a));
        QCOMPARE(delta.value("cells")[0].toObject().value("cell-data-int").toInt(), 5);
        // Reading the delta above used up the change, so asking again gives an empty object,
        // without even the uuid.
        QCOMPARE(device.statusToJson(false), QJsonObject());

        QSignalSpy info(&device, &IO::infoUpdate);
        device.connectionChanged(true);
        // Repeating the same state is no change and sends no second signal.
        device.connectionChanged(true);
        QCOMPARE(info.count(), 1);
        QCOMPARE(device.statusToJson(false).value("status").toString(), QStringLiteral("CONNECTED"));
        device.connectionChanged(false);
        const QJsonObject lost = device.statusToJson(false);
        QCOMPARE(lost.keys(), (QStringList{"info", "status", "uuid"}));
        QCOMPARE(lost.value("info").toString(), QStringLiteral("Offline"));
        QCOMPARE(lost.value("status").toString(), QStringLiteral("--"));

        // Without cells the "cells" key is left out instead of being sent as an empty array.
        IO empty(nullptr, QStringLiteral("Empty"), true, QStringLiteral("127.0.14.31"), 1, QString());
        QCOMPARE(empty.statusToJson(true).keys(), (QStringList{"info", "status", "uuid"}));
        // Ownership passes from the unique_ptr to shutdown. No event loop runs after this point in
        // the function, so pending deferred deletions are carried out explicitly.
        owner.release()->shutdown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void statusFromJson()
    {
        std::unique_ptr<IO> back(mirror());
        std::unique_ptr<IO> front(mirror());
        // Has to be connected before the datablock and cells are created, since the mirror gets
        // them, with their uuids, only through these commands.
        follow(back.get(), front.get());
        const QUuid block = back->newDatablock(false);
        QUuid cells[3];
        const char *formats[3] = {"bool", "int32", "array6-32"};
        for (int i = 0; i < 3; ++i) {
            cells[i] = back->newCell(block, false);
            front->setCellInformation(IOCommon::ColFormat, formats[i], block, cells[i], false);
        }
        QSignalSpy cellUpdate(front.get(), &IO::cellUpdate);
        QSignalSpy status(front.get(), &IO::statusUpdate);
        QSignalSpy info(front.get(), &IO::infoUpdate);

        front->statusFromJson({{"status", "CONNECTED"}}); // no "info": nothing
        QCOMPARE(front->statusText(), QStringLiteral("--"));
        // Each entry probes one case: a fitting bool, a number sent as text, an array with more
        // than six values, and a cell the mirror does not have. The unknown cell is skipped
        // without spoiling the rest of the message.
        front->statusFromJson(
            {{"status", "CONNECTED"},
             {"info", "OK"},
             {"cells",
              QJsonArray{QJsonObject{{"cell-uuid", text(cells[0])}, {"cell-data-bool", true}},
                         QJsonObject{{"cell-uuid", text(cells[1])}, {"cell-data-int", "7"}},
                         QJsonObject{{"cell-uuid", text(cells[2])},
                                     {"cell-data-6d", QJsonArray{1, 2, 3, 4, 5, 6, 7, 8}}},
                         QJsonObject{{"cell-uuid", text(QUuid::createUuid())}, {"cell-data-int", 1}}}}});
        QCOMPARE(front->statusText(), QStringLiteral("CONNECTED"));
        QCOMPARE(front->statusLevel(), Utils::StatusOK);
        QVERIFY(front->cellValue(cells[0])->boolValue);
        QCOMPARE(front->cellValue(cells[1])->intValue, 0); // a text is no number
        // Eight numbers arrive and the first six are kept.
        QCOMPARE(front->cellValue(cells[2])->values, (IO::TrackingData{{1, 2, 3, 4, 5, 6}}));
        // Cells 0 and 2 took a value. The cell with the text and the unknown one signal nothing,
        // while status and info are signalled once per message.
        QCOMPARE(cellUpdate.count(), 2);
        QCOMPARE(status.count(), 1);
        QCOMPARE(info.count(), 1);

        // The mirror tracks no changes.
        QCOMPARE(front->statusToJson(false), QJsonObject());
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc include below must
// stay, because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(IOCommandsTest)
#include "tst_iocommands.moc"
