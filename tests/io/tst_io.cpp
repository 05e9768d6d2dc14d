/*
 * Checks the IO device through its public face: columns, JSON and the command signals. Most cases
 * use a mirror, made by passing true to IO::fromJson(); the cases about transport use a back-end
 * device, made with false, which owns a Modbus link. The helpers build minimal valid JSON that
 * each test then extends or damages. Edits are sent after a delay, so tests that count commands
 * need the event loop to run. A back-end device is shut down and released from its unique_ptr at
 * the end of a test.
 */
#include <QtTest>

#include "core/utils.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "io/iomodbus.h"

#include <memory>

// The IO device object: settings JSON and columns, the protocol switch,
// coalesced settings commands and copying.
class IOTest : public QObject
{
    Q_OBJECT

    static QString text(const QUuid &uuid) { return Utils::uuidToText(uuid); }

    // Port 1 on a loopback address of this test: nothing listens there.
    static QJsonObject settings(const QString &protocol = QStringLiteral("modbus"))
    {
        // Each call makes a new uuid, so two devices from this helper never share an identity.
        return QJsonObject{{"name", "Pump"},
                           {"uuid", text(QUuid::createUuid())},
                           {"ip", "127.0.14.20"},
                           {"port", 1},
                           {"protocol", protocol}};
    }

    static QJsonObject datablockJson(int modbusRegister, const QStringList &formats)
    {
        // The format text serves as the cell's name too. An empty list gives a datablock without
        // cells.
        QJsonArray cells;
        for (const QString &format : formats)
            cells.append(
                QJsonObject{{"cell-uuid", text(QUuid::createUuid())}, {"format", format}, {"name", format}});
        return QJsonObject{{"datablock-uuid", text(QUuid::createUuid())},
                           {"modbus-register", modbusRegister},
                           {"cells", cells}};
    }

private slots:
    // The back-end devices' link threads log as they end, which may be after
    // the last test function.
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    void fromJsonRequiresIdentityAndAddress_data()
    {
        // A null replacement leaves the key out; another value puts the key back with the wrong
        // type.
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QJsonValue>("replace");
        QTest::newRow("no name") << "name" << QJsonValue();
        QTest::newRow("no uuid") << "uuid" << QJsonValue();
        QTest::newRow("no ip") << "ip" << QJsonValue();
        QTest::newRow("no port") << "port" << QJsonValue();
        QTest::newRow("port as text") << "port" << QJsonValue("502");
        QTest::newRow("name as number") << "name" << QJsonValue(3);
    }

    void fromJsonRequiresIdentityAndAddress()
    {
        QFETCH(QString, remove);
        QFETCH(QJsonValue, replace);
        QJsonObject json = settings();
        json.remove(remove);
        // In the row "port as text" the key returns as the string "502", which must be refused and
        // not converted.
        if (!replace.isUndefined() && !replace.isNull())
            json.insert(remove, replace);
        // Must be announced before the call. The test also fails when the warning does not come,
        // so each row demands both the message and the null result.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no device made"));
        QCOMPARE(IO::fromJson(json, true, nullptr), nullptr);
    }

    // The show-file form reads back whole; the protocol defaults to modbus.
    void settingsRoundTrip()
    {
        QJsonObject json = settings(QStringLiteral("modbus-ct"));
        json.insert("type", text(QUuid::createUuid()));
        json.insert("t-expression", "x * 2");
        // Three formats in this block and none in the second one below, so a datablock without
        // cells has to survive the round trip as well.
        QJsonObject block = datablockJson(40, {"bool", "int32", "array6-32"});
        block.insert("type", "input-register");
        block.insert("address", 4);
        block.insert("topic", "plant/+");
        json.insert("datablocks", QJsonArray{block, datablockJson(60, {})});

        std::unique_ptr<IO> mirror(IO::fromJson(json, true, nullptr));
        QVERIFY(mirror);
        const QJsonObject written = mirror->toJson();
        QCOMPARE(written.value("protocol").toString(), QStringLiteral("modbus-ct"));
        QCOMPARE(written.value("t-expression").toString(), QStringLiteral("x * 2"));
        // Not set in the input. The check holds whether the key is missing or written as an empty
        // text.
        QCOMPARE(written.value("x-expression").toString(), QString());
        QCOMPARE(written.value("datablocks").toArray().size(), 2);
        std::unique_ptr<IO> again(IO::fromJson(written, true, nullptr));
        // Compares the first written form with the second, which shows that another pass loses
        // nothing. The checks above tie the first form to the input.
        QCOMPARE(again->toJson(), written);
        QCOMPARE(again->getUuid(), mirror->getUuid());
        QCOMPARE(again->getCells(Utils::textToUuid(block.value("datablock-uuid"))).size(), 3);
        QCOMPARE(again->getDatablockInformation(IOCommon::ColTopic,
                                                Utils::textToUuid(block.value("datablock-uuid"))),
                 QVariant(QStringLiteral("plant/+")));

        // Without the key the device falls back to modbus, although the JSON before had modbus-ct.
        json.remove("protocol");
        std::unique_ptr<IO> plain(IO::fromJson(json, true, nullptr));
        QCOMPARE(plain->protocol(), IOCommon::Modbus);
    }

    void columns()
    {
        std::unique_ptr<IO> io(IO::fromJson(settings(), true, nullptr));
        QSignalSpy client(io.get(), &IO::clientRemoteCommand);
        QCOMPARE(io->getInformation(IO::ColName).toString(), QStringLiteral("Pump"));
        QCOMPARE(io->getInformation(IO::ColPort).toInt(), 1);
        QCOMPARE(io->getInformation(IO::ColProtocol).toString(), QStringLiteral("modbus"));
        // An unknown column reads as an invalid QVariant, not as an empty text.
        QVERIFY(!io->getInformation(11).isValid());

        io->setInformation(IO::ColName, "Pump", true); // unchanged: nothing
        io->setInformation(11, "x", true);             // no such column
        // Written through the enum and read back by plain number, which pins the column order: the
        // check passes only while ColExpressionX + 2 is column 7.
        io->setInformation(IO::ColExpressionX + 2, "z + 1", true);
        QCOMPARE(io->getInformation(7).toString(), QStringLiteral("z + 1"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a TCP port"));
        // 70000 is above 65535, the highest TCP port, so the edit is refused and the port stays 1.
        io->setInformation(IO::ColPort, 70000, true);
        QCOMPARE(io->getInformation(IO::ColPort).toInt(), 1);

        const QUuid block = io->addDatablock(new IOCommon::Datablock, false);
        const QUuid cell = io->addCell(block, new IOCommon::Cell);
        // These three calls use column 5, a uuid that no datablock has, and cell column 4. No
        // check follows them directly; the ones below look at the type and format written
        // afterwards.
        io->setDatablockInformation(5, 9, block, true);
        io->setDatablockInformation(IOCommon::ColRegister, 9, QUuid::createUuid(), true);
        io->setCellInformation(4, "x", block, cell, true);
        io->setDatablockInformation(IOCommon::ColType, "input-register", block, true);
        io->setCellInformation(IOCommon::ColFormat, "int32", block, cell, true);
        QCOMPARE(io->getDatablockInformation(IOCommon::ColType, block).toString(),
                 QStringLiteral("input-register"));
        QCOMPARE(io->cellValue(cell)->format, IOCommon::Int32);
        // Polls until the count is 1 and then stops, so it would not see a second command that
        // came later. coalescedSettings() waits for that case.
        QTRY_COMPARE(client.count(), 1); // one settings command for the whole burst
    }

    // Edits on the mirror show at once and travel as one command 250 ms
    // after the last; the last edit's direction decides.
    void coalescedSettings()
    {
        std::unique_ptr<IO> mirror(IO::fromJson(settings(), true, nullptr));
        QSignalSpy client(mirror.get(), &IO::clientRemoteCommand);
        QSignalSpy server(mirror.get(), &IO::serverRemoteCommand);
        QSignalSpy changed(mirror.get(), &IO::settingsChanged);
        QElapsedTimer sinceLast;
        // The edits are 30 ms apart, well within the 250 ms, so each one puts the command off
        // again. The clock restarts too and in the end measures from the third edit.
        for (const char *name : {"Pump A", "Pump B", "Pump C"}) {
            mirror->setInformation(IO::ColName, QString::fromLatin1(name), true);
            sinceLast.start();
            QTest::qWait(30);
        }
        QCOMPARE(mirror->getInformation(IO::ColName).toString(), QStringLiteral("Pump C"));
        // Only about 30 ms have passed since the last edit: the new name can be read already, but
        // nothing has been sent.
        QVERIFY(client.isEmpty());
        QVERIFY(client.wait(5000));
        // 5 % off 250 ms is 237.5 ms, so 200 leaves some room below that.
        QVERIFY(sinceLast.elapsed() >= 200); // a coarse timer may fire 5 % early
        // Longer than the delay, so that a stray second command would show up in the count.
        QTest::qWait(300);
        QCOMPARE(client.count(), 1);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("io-set-settings"));
        QCOMPARE(client.at(0).at(1).toJsonObject().value("name").toString(), QStringLiteral("Pump C"));
        // The change signal is gathered as well: three edits, one signal.
        QCOMPARE(changed.count(), 1);
        QVERIFY(server.isEmpty());

        // Both edits fall into one delay. The last asks for the remote direction, so a single
        // client command follows, the second in total, and the server signal stays silent.
        mirror->setInformation(IO::ColName, "Local", false);
        mirror->setInformation(IO::ColName, "Remote", true);
        QVERIFY(client.wait(5000));
        QTest::qWait(300);
        QCOMPARE(client.count(), 2);
        QVERIFY(server.isEmpty());
    }

    void protocolSwitch()
    {
        std::unique_ptr<IO> backEnd(IO::fromJson(settings(), false, nullptr));
        // The link counts as active although nothing listens on port 1, so isActive() does not
        // mean connected.
        QVERIFY(backEnd->modbusLink() && backEnd->modbusLink()->isActive());
        QCOMPARE(backEnd->modbusLink()->host(), QStringLiteral("127.0.14.20"));

        backEnd->setInformation(IO::ColProtocol, "mqtt", false);
        QCOMPARE(backEnd->getInformation(IO::ColIp).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(backEnd->getInformation(IO::ColPort).toInt(), 1883);
        QVERIFY(!backEnd->modbusLink()->isActive());

        backEnd->setInformation(IO::ColIp, "127.0.14.21", false);
        // Going back to a Modbus protocol brings no defaults. The address set just before is kept,
        // and so is 1883; the original port 1 does not return.
        backEnd->setInformation(IO::ColProtocol, "modbus-reg-correction", false);
        QCOMPARE(backEnd->getInformation(IO::ColIp).toString(), QStringLiteral("127.0.14.21"));
        QCOMPARE(backEnd->getInformation(IO::ColPort).toInt(), 1883);
        QVERIFY(backEnd->modbusLink()->isActive());
        // The restarted link must use the present address, not the one it was first started with.
        QCOMPARE(backEnd->modbusLink()->host(), QStringLiteral("127.0.14.21"));
        QCOMPARE(backEnd->modbusLink()->port(), 1883);

        // Pozyx brings a datablock to a device that has none.
        QVERIFY(backEnd->getDatablocks().isEmpty());
        backEnd->setInformation(IO::ColProtocol, "pozyx", false);
        QCOMPARE(backEnd->getDatablocks().size(), 1);
        QVERIFY(!backEnd->modbusLink()->isActive());
        // The port was 1883 before this switch, so the check cannot tell a default from a kept
        // value.
        QCOMPARE(backEnd->getInformation(IO::ColPort).toInt(), 1883);

        // The mirror has no transport and applies no defaults.
        std::unique_ptr<IO> mirror(IO::fromJson(settings(), true, nullptr));
        QCOMPARE(mirror->modbusLink(), nullptr);
        // The same switch as on the back end above, but here the address stays and no datablock
        // appears.
        mirror->setInformation(IO::ColProtocol, "pozyx", false);
        QCOMPARE(mirror->getInformation(IO::ColIp).toString(), QStringLiteral("127.0.14.20"));
        QVERIFY(mirror->getDatablocks().isEmpty());
        // shutdown() comes while the pointer is still held; release() then gives it up, so the end
        // of the function does not delete the device.
        backEnd->shutdown();
        backEnd.release();
    }

    void copySettings()
    {
        QJsonObject json = settings(QStringLiteral("modbus-ct"));
        json.insert("type", "library entry");
        json.insert("r-expression", "r / 10");
        json.insert("datablocks", QJsonArray{datablockJson(3, {"int16", "bool"})});
        std::unique_ptr<IO> source(IO::fromJson(json, true, nullptr));
        // The copy starts with its own name, address and port, so values taken over can be told
        // from its own.
        IO copy(nullptr, QStringLiteral("Pump 2"), true, QStringLiteral("127.0.14.22"), 9, QString());
        copy.copySettings(source.get());

        QCOMPARE(copy.getInformation(IO::ColName).toString(), QStringLiteral("Pump 2"));
        // The loop includes both ends. The name is outside it, since copySettings() leaves the
        // copy's own name alone.
        for (int column = IO::ColType; column <= IO::ColExpressionR; ++column)
            QCOMPARE(copy.getInformation(column), source->getInformation(column));
        const QUuid sourceBlock = source->getDatablocks().at(0);
        const QUuid copyBlock = copy.getDatablocks().at(0);
        // The copied datablock gets a new uuid, while getCells() gives the same result for both
        // blocks.
        QVERIFY(copyBlock != sourceBlock);
        QCOMPARE(copy.getCells(copyBlock), source->getCells(sourceBlock));
        QCOMPARE(copy.getDatablockInformation(IOCommon::ColRegister, copyBlock).toInt(), 3);

        // On the back end the protocol's defaults replace the copied address.
        std::unique_ptr<IO> mqtt(IO::fromJson(settings(QStringLiteral("mqtt")), true, nullptr));
        std::unique_ptr<IO> backEnd(IO::fromJson(settings(), false, nullptr));
        backEnd->copySettings(mqtt.get());
        QCOMPARE(backEnd->getInformation(IO::ColIp).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(backEnd->getInformation(IO::ColPort).toInt(), 1883);
        backEnd->shutdown();
        backEnd.release();
    }
};

// Provides a QCoreApplication, so timers and signals work without a display.
QTEST_GUILESS_MAIN(IOTest)
#include "tst_io.moc"
