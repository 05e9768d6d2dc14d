// test-labels: integration
// test-timeout: 180
#include <QtTest>

#include "core/utils.h"
#include "framework/fakeiodevice.h"
#include "framework/scriptedtcpserver.h"
#include "framework/testenv.h"
#include "io/io.h"

#include <memory>

namespace {

// Lets expected frames be written as spaced byte pairs, so "01 03 00 01" becomes the four bytes
// 0x01, 0x03, 0x00, 0x01.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

// Each call makes fresh UUIDs, so two blocks built with the same formats stay distinct. The keys
// "address" and "do-write" are left out; a test that needs them inserts them into the result.
// Without "address" the polls below go to unit 1, as their expected frames show.
QJsonObject datablockJson(const QStringList &formats, int modbusRegister = 1,
                          const QString &type = "holding-register")
{
    QJsonArray cells;
    for (const QString &format : formats)
        cells.append(QJsonObject{{"cell-uuid", text(QUuid::createUuid())}, {"format", format}});
    return QJsonObject{{"datablock-uuid", text(QUuid::createUuid())},
                       {"modbus-register", modbusRegister},
                       {"type", type},
                       {"cells", cells}};
}

// A back-end device; the caller shuts it down.
IO *backEnd(const QString &ip, quint16 port, const QString &protocol, const QJsonArray &datablocks = {})
{
    return IO::fromJson(QJsonObject{{"name", "Rack"},
                                    {"uuid", text(QUuid::createUuid())},
                                    {"ip", ip},
                                    {"port", port},
                                    {"protocol", protocol},
                                    {"datablocks", datablocks}},
                        false, nullptr);
}

// Deleter for DeviceHandle: the device is ended through shutdown() and not by a plain delete. It
// also runs when a failing QVERIFY or QCOMPARE returns early from a test.
struct Shutdown
{
    void operator()(IO *io) const
    {
        if (io)
            io->shutdown();
    }
};
using DeviceHandle = std::unique_ptr<IO, Shutdown>;

// Atomic because a Qt message handler runs in whichever thread logs, and the devices have link
// threads of their own.
QAtomicInt refusedMessages;
QtMessageHandler previousHandler = nullptr;

// Counts the lines that refuse a poll and hands every message on to the handler that was installed
// before, so the normal test log keeps working. It needs previousHandler to be set.
void countRefusals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("it is not polled")))
        refusedMessages.ref();
    previousHandler(type, context, message);
}

} // namespace

// Checks how datablock cells map to Modbus registers, first on a mirror without any connection,
// then on back-end devices talking to a libmodbus fake, and last against a scripted server that
// can spoil a reply. Each test builds its own device and peer, so no state passes between tests
// except the message counter, which its one user resets. Values arrive asynchronously in the
// connected tests, hence the QTRY waits before the plain compares.
class IORegistersTest : public QObject
{
    Q_OBJECT

private slots:
    // The IO link threads' lines bypass Qt Test's log (its logger reads
    // the current test function's name without a lock).
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }
    // One cell walk places the cells for reading and for writing.
    void layout_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QStringList>("formats");
        // Registers as they come from a reply, while "image" holds what the same cells give for
        // writing. The two can differ in sign: a low word of -1 on reading is 0xFFFF in the image.
        QTest::addColumn<QVector<qint32>>("registers");
        // The registers the layout needs, which can be more than the row's reply holds.
        QTest::addColumn<int>("count");
        QTest::addColumn<QVariantList>("values"); // per cell; invalid for array cells
        QTest::addColumn<QVector<qint32>>("image");

        QStringList bools17;
        QVariantList values17;
        for (int i = 0; i < 17; ++i) {
            bools17 << "bool";
            // Bits 0 and 15 make 0x8001, which is -32767 as a signed 16-bit register; the
            // seventeenth bool is bit 0 of the next register, giving 1.
            values17 << (i == 0 || i == 15 || i == 16);
        }
        QTest::newRow("17 bools: 16 per register") << "modbus" << bools17 << QVector<qint32>{-32767, 1} << 2
                                                   << values17 << QVector<qint32>{0x8001, 1};

        QStringList bools32;
        QVariantList values32;
        for (int i = 0; i < 32; ++i) {
            bools32 << "bool";
            // The first and last of 32 bits: 0x80000001 fits into one parameter here, where plain
            // Modbus would need two registers.
            values32 << (i == 0 || i == 31);
        }
        QTest::newRow("32 bools in one Control Techniques parameter")
            << "modbus-ct" << bools32 << QVector<qint32>{qint32(0x80000001)} << 1 << values32
            << QVector<qint32>{qint32(0x80000001)};

        // The first two bools share a register, so 3 sets both. The int16 ends that run, and the
        // last bool starts again at bit 0 of a third register.
        QTest::newRow("bool, bool, int16, bool")
            << "modbus" << QStringList{"bool", "bool", "int16", "bool"} << QVector<qint32>{3, 42, 1} << 3
            << QVariantList{true, true, 42, true} << QVector<qint32>{3, 42, 1};
        // 70000 does not fit into 16 bits; it survives because the cell is given the full 32-bit
        // parameter despite its format.
        QTest::newRow("int16 takes a whole parameter under Control Techniques")
            << "modbus-ct" << QStringList{"int16", "int32"} << QVector<qint32>{70000, -5} << 2
            << QVariantList{70000, -5} << QVector<qint32>{70000, -5};
        // The high word 1 counts 65536 and the low word -1 is taken as 65535, together 131071.
        // Adding the low word with its sign would give 65535 instead.
        QTest::newRow("int32: high word first, low word unsigned")
            << "modbus" << QStringList{"int32"} << QVector<qint32>{1, -1} << 2 << QVariantList{131071}
            << QVector<qint32>{1, 0xFFFF};
        // High word 0xFFFF and low word 0xFFFE form 0xFFFFFFFE, which is -2. In the image the high
        // word keeps its sign and the low word does not.
        QTest::newRow("negative int32")
            << "modbus-reg-correction" << QStringList{"int32"} << QVector<qint32>{-1, -2} << 2
            << QVariantList{-2} << QVector<qint32>{-1, 0xFFFE};
        // The supplied 7 belongs to no cell, so nothing changes and no signal is expected.
        QTest::newRow("array cells take no register")
            << "modbus" << QStringList{"array3-32", "array6-32"} << QVector<qint32>{7} << 0
            << QVariantList{QVariant(), QVariant()} << QVector<qint32>{};
        // The array cell uses no register itself, yet the bool after it does not join the first
        // one's register: two registers, each with bit 0 set.
        QTest::newRow("an array cell ends a bool run")
            << "modbus" << QStringList{"bool", "array6-32", "bool"} << QVector<qint32>{1, 1} << 2
            << QVariantList{true, QVariant(), true} << QVector<qint32>{1, 1};
        // Two registers arrive for three cells. The third cell keeps its 0, and the returned count
        // is still 3.
        QTest::newRow("a short reply updates the cells it covers")
            << "modbus" << QStringList{"int16", "int16", "int16"} << QVector<qint32>{5, 6} << 3
            << QVariantList{5, 6, 0} << QVector<qint32>{5, 6, 0};
        // The int32 needs two registers and only the 6 is left, so the cell stays 0 rather than
        // taking half a value.
        QTest::newRow("an int32 cut by the reply's end is not read")
            << "modbus" << QStringList{"int16", "int32"} << QVector<qint32>{5, 6} << 3 << QVariantList{5, 0}
            << QVector<qint32>{5, 0, 0};
    }

    // The registers are handed straight to the mirror, so no server is needed. QTEST compares with
    // the named data column itself, which is why "count" and "image" are not fetched.
    void layout()
    {
        QFETCH(QString, protocol);
        QFETCH(QStringList, formats);
        QFETCH(QVector<qint32>, registers);
        QFETCH(QVariantList, values);

        IO mirror(nullptr, QStringLiteral("Rack"), true, QStringLiteral("127.0.14.40"), 1, QString());
        // Set before any counting or mapping, since the protocol decides whether a register is 16
        // bits or a 32-bit parameter.
        mirror.setInformation(IO::ColProtocol, protocol, false);
        const QUuid blockUuid =
            mirror.addDatablock(IOCommon::datablockFromJson(datablockJson(formats)), false);
        const IOCommon::Datablock *block = IOCommon::findDatablock(blockUuid, mirror.datablocks());
        QSignalSpy cellUpdate(&mirror, &IO::cellUpdate);
        QSignalSpy statusUpdate(&mirror, &IO::statusUpdate);

        QTEST(mirror.registerCount(block), "count");
        QTEST(mirror.mapRegistersToCells(block, registers), "count");
        // Cells start at false or 0, so only those expected to differ from that should signal. The
        // row with 17 bools gives three cell updates but a single status update, as the status
        // signals once for a whole reply.
        int changed = 0;
        for (int i = 0; i < values.size(); ++i) {
            // Cells are looked up by UUID, in the block's order, which is also the order of the
            // expected values.
            const IO::CellValue *value = mirror.cellValue(block->cells.at(i)->uuid);
            const QVariant expected = values.at(i);
            if (expected.type() == QVariant::Bool)
                QCOMPARE(value->boolValue, expected.toBool());
            else if (expected.isValid())
                QCOMPARE(value->intValue, expected.toInt());
            else
                QCOMPARE(value->values, (IO::TrackingData{{0, 0, 0, 0, 0, 0}}));
            if (expected.isValid() &&
                (expected.type() == QVariant::Bool ? expected.toBool() : expected.toInt() != 0))
                ++changed;
        }
        QCOMPARE(cellUpdate.count(), changed);
        QCOMPARE(statusUpdate.count(), changed > 0 ? 1 : 0);
        // Built from the values the mapping has just stored, so a cell that the reply did not
        // cover appears as 0.
        QTEST(mirror.makeWriteRegisters(block), "image");

        // The same values again change nothing and raise no signal.
        mirror.mapRegistersToCells(block, registers);
        // The totals must stay where the first mapping left them; both spies have been counting
        // since before it.
        QCOMPARE(cellUpdate.count(), changed);
        QCOMPARE(statusUpdate.count(), changed > 0 ? 1 : 0);
        // An empty list only counts.
        QTEST(mirror.mapRegistersToCells(block, {}), "count");
    }

    // The first poll of each protocol and register kind, as libmodbus
    // receives it, and the values it brings back into the cells and the delta.
    void pollAgainstLibmodbus_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("formats");
        // The address as sent. Register 1 goes out as 1 under "modbus", as 0 with the register
        // correction and as 0x4000 for Control Techniques.
        QTest::addColumn<int>("wireAddress");
        QTest::addColumn<QVector<quint16>>("words");
        // The whole request, including the transaction number 1, so the row also proves that this
        // was the first request of the connection.
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QVector<qint32>>("values");

        const QStringList three{"int16", "int16", "int16"};
        QTest::newRow("modbus") << "modbus"
                                << "holding-register" << three << 1 << QVector<quint16>{0xFFFF, 42, 3}
                                << hex("00 01 00 00 00 06 01 03 00 01 00 03") << QVector<qint32>{-1, 42, 3};
        QTest::newRow("modbus-reg-correction")
            << "modbus-reg-correction"
            << "holding-register" << three << 0 << QVector<quint16>{0xFFFF, 42, 3}
            << hex("00 01 00 00 00 06 01 03 00 00 00 03") << QVector<qint32>{-1, 42, 3};
        QTest::newRow("input registers")
            << "modbus"
            << "input-register" << three << 1 << QVector<quint16>{0xFFFF, 42, 3}
            << hex("00 01 00 00 00 06 01 04 00 01 00 03") << QVector<qint32>{-1, 42, 3};
        // Two parameters take four 16-bit words on the wire, high word first: 0 and 42 give 42,
        // and 0xFFFF twice gives -1. The frame therefore asks for 4 registers, not 2.
        QTest::newRow("modbus-ct") << "modbus-ct"
                                   << "holding-register" << QStringList{"int16", "int16"} << 0x4000
                                   << QVector<quint16>{0, 42, 0xFFFF, 0xFFFF}
                                   << hex("00 01 00 00 00 06 01 03 40 00 00 04") << QVector<qint32>{42, -1};
    }

    void pollAgainstLibmodbus()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, type);
        QFETCH(QStringList, formats);
        QFETCH(int, wireAddress);
        QFETCH(QVector<quint16>, words);
        QFETCH(QVector<qint32>, values);

        FakeIoDevice fake;
        QVERIFY(fake.start());
        if (type == QLatin1String("input-register"))
            fake.setInput(1, quint16(wireAddress), words);
        else
            fake.setHolding(1, quint16(wireAddress), words);

        // Created without datablocks, so that it connects before there is anything to poll and the
        // first frame received belongs to the block added below.
        DeviceHandle device(backEnd(QStringLiteral("127.0.0.1"), fake.port(), protocol));
        QTRY_COMPARE_WITH_TIMEOUT(device->statusText(), QStringLiteral("CONNECTED"), 10000);
        // Reading the status also empties the delta. Without this call the connection's status and
        // info would turn up in the delta checked further down.
        QCOMPARE(device->statusToJson(false).value("info").toString(), QStringLiteral("OK"));

        const QUuid block =
            device->addDatablock(IOCommon::datablockFromJson(datablockJson(formats, 1, type)), false);
        const QList<QUuid> cells = device->getCells(block);
        // The last value is nonzero in every row, so the cell's initial 0 cannot end the wait
        // early.
        QTRY_COMPARE_WITH_TIMEOUT(device->cellValue(cells.last())->intValue, values.last(), 10000);
        for (int i = 0; i < cells.size(); ++i)
            QCOMPARE(device->cellValue(cells.at(i))->intValue, values.at(i));
        QTEST(fake.received().first().frame, "frame");

        const QJsonObject delta = device->statusToJson(false);
        // QJsonObject returns its keys sorted. No "status" or "info" may appear, as the connection
        // was already reported.
        QCOMPARE(delta.keys(), (QStringList{"cells", "uuid"}));
        QCOMPARE(delta.value("cells").toArray().size(), cells.size());
        // Collected in a set because the order of cells in the delta is not part of the check.
        QSet<QString> reported;
        for (const QJsonValue &cell : delta.value("cells").toArray())
            reported.insert(cell.toObject().value("cell-uuid").toString());
        for (const QUuid &cell : cells)
            QVERIFY(reported.contains(text(cell)));
        // The previous call took the changes, and further polls bring the same values, so nothing
        // is left to report.
        QCOMPARE(device->statusToJson(false), QJsonObject());
    }

    // Writing the register image: 16-bit words low half only, int32 high word first.
    void writeAgainstLibmodbus()
    {
        FakeIoDevice fake;
        QVERIFY(fake.start());
        // Register 20 becomes address 19 with the register correction. The cells need four
        // registers: one shared by the bools, two for the int32, one for the int16.
        QJsonObject json = datablockJson({"bool", "bool", "int32", "int16"}, 20);
        json.insert("do-write", true);
        json.insert("address", 5);
        DeviceHandle device(backEnd(QStringLiteral("127.0.0.1"), fake.port(),
                                    QStringLiteral("modbus-reg-correction"), QJsonArray{json}));
        const QUuid block = device->getDatablocks().first();
        const IOCommon::Datablock *datablock = IOCommon::findDatablock(block, device->datablocks());
        QTRY_COMPARE_WITH_TIMEOUT(device->statusText(), QStringLiteral("CONNECTED"), 10000);
        // Values as the device itself reads them back, set right before the
        // write so that no poll of the (zeroed) fake overwrites them between.
        device->mapRegistersToCells(datablock, {2, -2, 0xFFFE, -7});
        // Sent as: 2, the second bool alone; 0xFFFE for the high word -2; 0xFFFE for the low word;
        // 0xFFF9 for -7. The int32 is -65538.
        QVERIFY(device->writeDatablock(block));
        QTRY_COMPARE_WITH_TIMEOUT(fake.holding(5, 19, 4), (QVector<quint16>{2, 0xFFFE, 0xFFFE, 0xFFF9}),
                                  10000);
        // The fake has polls in its record as well, so the list is searched for the write:
        // function 16, unit 5, address 19.
        bool wrote = false;
        for (const LibModbusServer::Received &request : fake.received())
            wrote = wrote || (request.function == 16 && request.unitId == 5 && request.writeAddress == 19);
        QVERIFY(wrote);
    }

    // Status texts through a peer that fails one reply.
    void failedPassShowsOffline()
    {
        ScriptedTcpServer server;
        bool failNext = false; // the server runs in this thread
        server.setResponder([&failNext](const QByteArray &request, int) {
            // One 32-bit value fills both int16 cells: 0x00070000 splits into 7 and 0.
            QByteArray reply = ScriptedTcpServer::modbusReply(request, {0x00070000});
            // The low byte of the protocol id in the Modbus TCP header, which must be 0, so the
            // device has to reject an otherwise good reply.
            if (failNext)
                reply[3] = 1; // protocol id
            // Cleared after each reply, so exactly one pass fails and the next can bring the
            // connection back.
            failNext = false;
            return ScriptedTcpServer::Script{ScriptedTcpServer::send(reply)};
        });
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.14.41")), 0));
        DeviceHandle device(backEnd(QStringLiteral("127.0.14.41"), server.serverPort(),
                                    QStringLiteral("modbus"), QJsonArray{datablockJson({"int16", "int16"})}));
        QSignalSpy logs(device.get(), &IO::log);
        QTRY_COMPARE_WITH_TIMEOUT(
            device->cellValue(device->getCells(device->getDatablocks().first()).first())->intValue, 7, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(device->statusText(), QStringLiteral("CONNECTED"), 10000);
        // Takes the delta of the connection, so that the next one shows the change to offline.
        device->statusToJson(false);
        failNext = true;
        QTRY_COMPARE_WITH_TIMEOUT(device->statusText(), QStringLiteral("--"), 10000);
        const QJsonObject offline = device->statusToJson(false);
        QCOMPARE(offline.value("status").toString(), QStringLiteral("--"));
        QCOMPARE(offline.value("info").toString(), QStringLiteral("Offline"));
        QTRY_COMPARE_WITH_TIMEOUT(device->statusText(), QStringLiteral("CONNECTED"), 10000);
        QCOMPARE(device->statusToJson(false).value("info").toString(), QStringLiteral("OK"));

        // The link's lines reach the device's log signal, from the network side.
        QStringList lines;
        // Joins the first and third arguments of the log signal, which are all the pattern below
        // looks at.
        for (const QList<QVariant> &line : logs)
            lines << line.at(0).toString() + " > " + line.at(2).toString();
        // One spoiled reply must give exactly one such line; the time varies and is matched as any
        // number.
        QVERIFY2(lines.filter(QRegularExpression("^KX-NET > Failed response in \\d+ ms$")).size() == 1,
                 qPrintable(lines.join(" | ")));
    }

    // A datablock larger than one request is neither polled nor written,
    // with one diagnostic; the others go on.
    void oversizeDatablock()
    {
        FakeIoDevice fake;
        QVERIFY(fake.start());
        fake.setHolding(1, 500, {9});
        QStringList many;
        // 126 registers are one more than the 125 a single Modbus read may ask for.
        for (int i = 0; i < 126; ++i)
            many << "int16";
        QJsonObject large = datablockJson(many, 1);
        // With writing enabled, the refusal at the end comes from the size and not from a block
        // that may not be written.
        large.insert("do-write", true);
        refusedMessages = 0;
        // Installed before the device exists, so that a refusal at its very first poll is counted.
        previousHandler = qInstallMessageHandler(countRefusals);
        DeviceHandle device(backEnd(QStringLiteral("127.0.0.1"), fake.port(), QStringLiteral("modbus"),
                                    QJsonArray{large, datablockJson({"int16"}, 500)}));
        const QUuid small = device->getCells(device->getDatablocks().at(1)).first();
        QTRY_COMPARE_WITH_TIMEOUT(device->cellValue(small)->intValue, 9, 10000);
        const int reads = fake.receivedCount();
        // Two more requests show that polling goes on after the refusal, which gives a repeated
        // diagnostic time to appear before the count is checked.
        QTRY_VERIFY_WITH_TIMEOUT(fake.receivedCount() >= reads + 2, 10000); // more polls
        qInstallMessageHandler(previousHandler);
        QCOMPARE(int(refusedMessages), 1);
        // The large block would start at register 1, so address 500 in every request shows that no
        // part of it was polled.
        for (const LibModbusServer::Received &request : fake.received())
            QCOMPARE(request.readAddress, quint16(500));
        // Must be announced before the call; Qt Test fails the test if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("it is not written"));
        QVERIFY(!device->writeDatablock(device->getDatablocks().at(0)));
    }
};

// Sockets and QTRY waits need an event loop but no display, which a QCoreApplication provides.
QTEST_GUILESS_MAIN(IORegistersTest)
#include "tst_ioregisters.moc"
