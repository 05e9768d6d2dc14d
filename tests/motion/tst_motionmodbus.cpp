// test-labels: integration
#include <QtTest>

#include "framework/drivelinkrecorder.h"
#include "framework/fakedrive.h"
#include "motion/motionmodbus.h"

#include <memory>

// The drive link against a libmodbus drive controller on loopback: the
// frames it sends, the register maps it detects and what it decodes.
// Every fake drive has its own 127.0.21.x address.
class MotionModbusTest : public QObject
{
    Q_OBJECT

private:
    // Maps a parameter number to its register address: 7204 gives 7203 = 0x1C23, and with the
    // 0x4000 bit 0x5C23. Results are distinct only for 1 to 16384: 0 gives 0xFFFF, and 16385 gives
    // 0x4000, the same as 1. Addresses rise by one per parameter, although each value takes two
    // registers in a frame's quantity.
    static quint16 reg(int parameter) { return quint16(((parameter - 1) & 0xFFFF) | 0x4000); }

    // Members are destroyed in reverse order: the recorder before the link it listens to, and the
    // link before the drive it talks to.
    struct Harness
    {
        std::unique_ptr<FakeDrive> drive;
        std::unique_ptr<MotionModbus> link;
        std::unique_ptr<DriveLinkRecorder> recorder;
    };

    // A fake drive and a link to it; returns once the link's first status
    // (the one read with the stop after connecting) has been decoded.
    static bool startLink(Harness &h, const QString &address, int ports)
    {
        // The drive listens before the link exists, so a connection attempt can succeed at once.
        // If the start fails, link and recorder stay null and the caller must not use them.
        h.drive = std::make_unique<FakeDrive>(address, ports);
        if (!h.drive->start())
            return false;
        h.link = std::make_unique<MotionModbus>(nullptr, address, 502, 1, 20);
        h.recorder = std::make_unique<DriveLinkRecorder>(h.link.get());
        // qWait runs the event loop, which delivers the link's queued signals to the recorder; a
        // plain sleep would never see a status.
        QDeadlineTimer deadline(5000);
        while (h.recorder->statuses.isEmpty() && !deadline.hasExpired())
            QTest::qWait(10);
        // Tests the result, not the deadline, so a status that arrives during the last wait still
        // counts.
        return !h.recorder->statuses.isEmpty();
    }

    // Index of the first request at or after `from` that writes at `address`.
    static int findWrite(const QVector<FakeDrive::Received> &requests, quint16 address, int from = 0)
    {
        // The quantity check keeps pure reads from matching by their address field. Returns -1 if
        // nothing matches.
        for (int i = from; i < requests.size(); ++i) {
            if (requests.at(i).writeQuantity > 0 && requests.at(i).writeAddress == address)
                return i;
        }
        return -1;
    }

private slots:
    // A static setting that holds for the links of all tests, so it is made once, before the first
    // link is built.
    void initTestCase() { MotionModbus::setConnectPauseForTests(50); }

    void firstCycleAfterConnect_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("ports");
        QTest::addColumn<int>("map");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("commandBlock");
        QTest::addColumn<int>("statusStart");
        QTest::addColumn<int>("statusCount");
        // Parameters of position, speed, load, alarm word, state word, version.
        QTest::addColumn<QVector<int>>("statusWords");
        QTest::addColumn<bool>("announced");

        // Port 502 is the one the link is given, so there is no change to announce. Twelve
        // parameters from 2025 reach 2036, the version word.
        QTest::newRow("map 1 on 502")
            << "127.0.21.1" << int(FakeDrive::Port502) << 1 << 1 << 502 << 7204 << 2025 << 12
            << QVector<int>{2025, 2026, 2030, 2028, 2029, 2036} << false;
        // The link is again given port 502 and unit 1, but ends up on port 503 with unit 0, and
        // that pair is announced. Seven parameters from 2030 reach 2036.
        QTest::newRow("map 2 found on 503")
            << "127.0.21.2" << int(FakeDrive::Port503) << 2 << 0 << 503 << 2021 << 2030 << 7
            << QVector<int>{2030, 2031, 2035, 2033, 2034, 2036} << true;
    }

    void firstCycleAfterConnect()
    {
        QFETCH(QString, address);
        QFETCH(int, ports);
        QFETCH(int, map);
        QFETCH(int, unit);
        QFETCH(int, port);
        QFETCH(int, commandBlock);
        QFETCH(int, statusStart);
        QFETCH(int, statusCount);
        QFETCH(QVector<int>, statusWords);
        QFETCH(bool, announced);

        FakeDrive drive(address, ports);
        QVERIFY(drive.start());
        // Six different values, two of them negative, so that a swapped field or a lost sign shows
        // up. They pair with statusWords by index: on map 1 parameter 2025, the position, holds
        // -123456.
        const QVector<qint32> words{-123456, -250, 812, 0x10, 0x2000, 0x10203};
        for (int i = 0; i < statusWords.size(); ++i)
            drive.setParameter(statusWords.at(i), words.at(i));

        // Built only after the parameters are set, because the first status is compared with them.
        MotionModbus link(nullptr, address, 502, 1, 20);
        DriveLinkRecorder recorder(&link);
        // Both conditions are needed: the drive can have recorded a request before the recorder
        // has the status decoded from its reply.
        QTRY_VERIFY_WITH_TIMEOUT(drive.receivedCount() >= 3 && !recorder.statuses.isEmpty(), 5000);

        const QVector<FakeDrive::Received> requests = drive.received();
        // 1: the stop's operands, as function 16 to C..C+3.
        QByteArray stopFrame = QByteArray::fromHex("000100000017");
        // The bytes so far are transaction 1, protocol 0 and length 0x17 = 23. The length counts
        // what follows: unit 1, function 1, address 2, quantity 2, byte count 1 and data 16.
        stopFrame += char(unit);
        stopFrame += char(16);
        // Modbus sends the high byte first: parameter 7204 goes out as 5C 23.
        stopFrame += char(reg(commandBlock) >> 8);
        stopFrame += char(reg(commandBlock) & 0xFF);
        // Quantity 8 and byte count 0x10: four operands of two registers each make 16 bytes.
        stopFrame += QByteArray::fromHex("000810");
        stopFrame += QByteArray(16, '\0');
        // Compared as hex text, so that a failure prints readable frames.
        QCOMPARE(requests.at(0).frame.toHex(' '), stopFrame.toHex(' '));
        QCOMPARE(requests.at(0).port, quint16(port));
        // 2: the stop word and the watchdog at C+4, read with the status block.
        QCOMPARE(requests.at(1).function, quint8(23));
        // The transaction number rises by one per request, so 2 shows that nothing went out
        // between the operands and the stop word.
        QCOMPARE(requests.at(1).transactionId, quint16(2));
        QCOMPARE(requests.at(1).unitId, quint8(unit));
        QCOMPARE(requests.at(1).readAddress, reg(statusStart));
        // Registers, not parameters: 12 parameters are 24 registers, 7 are 14.
        QCOMPARE(requests.at(1).readQuantity, quint16(2 * statusCount));
        QCOMPARE(requests.at(1).writeAddress, reg(commandBlock + 4));
        QCOMPARE(requests.at(1).writeValues(), (QVector<qint32>{11, 500}));
        // 3: an idle cycle polls the status and writes only the watchdog to C+5.
        QCOMPARE(requests.at(2).function, quint8(23));
        QCOMPARE(requests.at(2).transactionId, quint16(3));
        QCOMPARE(requests.at(2).readAddress, reg(statusStart));
        QCOMPARE(requests.at(2).readQuantity, quint16(2 * statusCount));
        QCOMPARE(requests.at(2).writeAddress, reg(commandBlock + 5));
        QCOMPARE(requests.at(2).writeValues(), QVector<qint32>{500});

        // The status read together with the stop. Its fields follow the order of `words`, not that
        // of the registers: on map 1 the load (2030) lies behind the alarm and state words (2028,
        // 2029).
        const MotionModbus::StatusData status = recorder.statuses.first();
        QCOMPARE(status.position, words.at(0));
        QCOMPARE(status.speed, words.at(1));
        QCOMPARE(status.load, words.at(2));
        QCOMPARE(status.alarmWord, words.at(3));
        QCOMPARE(status.stateWord, words.at(4));
        QCOMPARE(status.version, words.at(5));
        QCOMPARE(link.status().position, words.at(0));

        QCOMPARE(int(link.registerMap()), map);
        QCOMPARE(link.port(), port);
        QVERIFY(link.isConnected());
        // The port that answered goes back to the device as a settings change.
        const QVector<QPair<uint, uint>> expected =
            announced ? QVector<QPair<uint, uint>>{{uint(unit), uint(port)}} : QVector<QPair<uint, uint>>{};
        // At most one change, with unit and port together: {0, 503} for the map 2 row, nothing for
        // map 1.
        QCOMPARE(recorder.connectionChanges, expected);
        // Offline once, for the first attempt after start-up.
        QCOMPARE(recorder.offline, 1);

        // The link names itself with its address. It is the sender of the attempt and the receiver
        // of "Connected".
        const QString self = "MotionModbus: " + address;
        QVERIFY(!recorder.logs.isEmpty());
        QCOMPARE(recorder.logs.first().data, QStringLiteral("Attempting to establish a connection"));
        QCOMPARE(recorder.logs.first().from, self);
        QCOMPARE(recorder.logs.first().to, QStringLiteral("KX-NET"));
        QCOMPARE(recorder.logs.last().data, QStringLiteral("Connected"));
        QCOMPARE(recorder.logs.last().from, QStringLiteral("KX-NET"));
        QCOMPARE(recorder.logs.last().to, self);
        // The map number equals the number of attempts here: map 1 answers the first one on 502,
        // map 2 the second one on 503.
        QCOMPARE(recorder.logCount("Attempting to establish a connection"), map);
    }

    void statusSignalledOnChange_data()
    {
        QTest::addColumn<int>("parameter"); // the word the drive changes; 0: none
        QTest::addColumn<int>("field");     // its place in the status record

        // The -1 is not used as an index, because the test returns early when the parameter is 0.
        QTest::newRow("nothing changes") << 0 << -1;
        QTest::newRow("position") << 2025 << 0;
        QTest::newRow("speed") << 2026 << 1;
        QTest::newRow("load") << 2030 << 2;
        QTest::newRow("alarm word") << 2028 << 3;
        QTest::newRow("state word") << 2029 << 4;
        QTest::newRow("version") << 2036 << 5;
    }

    // Every cycle polls the status, but a status equal to the last one is
    // not signalled again; a change in any word is, once.
    void statusSignalledOnChange()
    {
        QFETCH(int, parameter);
        QFETCH(int, field);

        FakeDrive drive("127.0.21.10");
        QVERIFY(drive.start());
        // The same order as `fields` below and as the `field` column, so an index means the same
        // word in all three.
        const QVector<int> words{2025, 2026, 2030, 2028, 2029, 2036};
        for (int i = 0; i < words.size(); ++i)
            drive.setParameter(words.at(i), 100 + i);
        MotionModbus link(nullptr, "127.0.21.10", 502, 1, 20);
        DriveLinkRecorder recorder(&link);
        auto fields = [](const MotionModbus::StatusData &s) {
            return QVector<qint32>{s.position, s.speed, s.load, s.alarmWord, s.stateWord, s.version};
        };
        // Waits for several more polls. A reply is counted before its status
        // is signalled, so the signals of all earlier polls are queued by then.
        auto pollAndCompare = [&link, &recorder](int signalled) {
            // Counts replies instead of waiting a fixed time, so a slow machine cannot pass merely
            // because no poll took place.
            const quint32 polled = link.statusReplies();
            QTRY_VERIFY_WITH_TIMEOUT(link.statusReplies() >= polled + 5, 5000);
            // Delivers the queued signals before the count is compared; a surplus signal still in
            // the queue would be missed otherwise.
            QCoreApplication::processEvents();
            QCOMPARE(recorder.statuses.size(), signalled);
        };

        QTRY_VERIFY_WITH_TIMEOUT(!recorder.statuses.isEmpty(), 5000);
        QCOMPARE(fields(recorder.statuses.first()), (QVector<qint32>{100, 101, 102, 103, 104, 105}));
        pollAndCompare(1);
        // A failed check inside the lambda returns only from the lambda, so the failure has to be
        // tested here to end the test.
        if (QTest::currentTestFailed() || parameter == 0)
            return;

        // -7 differs from all the starting values 100 to 105, so it is a change whichever word is
        // chosen.
        drive.setParameter(parameter, -7);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.statuses.size(), 2, 5000);
        QVector<qint32> expected{100, 101, 102, 103, 104, 105};
        // For the load row (parameter 2030, field 2) this expects 100, 101, -7, 103, 104, 105.
        expected[field] = -7;
        QCOMPARE(fields(recorder.statuses.last()), expected);
        QCOMPARE(fields(link.status()), expected);
        // Still two after more polls: the new value was signalled once and not again with each
        // reply.
        pollAndCompare(2);
    }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVector<qint32>>("operands"); // at C..C+3; empty: none written
        QTest::addColumn<qint32>("word");

        // The operands stand in the reverse order of the call: requestMove(1000, 200, 300, 400)
        // puts 1000 last, at C+3.
        QTest::newRow("move") << "move" << QVector<qint32>{400, 300, 200, 1000} << 10;
        QTest::newRow("controlled stop carries its deceleration")
            << "controlled stop" << QVector<qint32>{0, 0, 0, 800} << 11;
        QTest::newRow("quick stop") << "quick stop" << QVector<qint32>{0, 0, 0, 0} << 11;
        QTest::newRow("reference") << "reference" << QVector<qint32>{0, 0, 0, -4321} << 50;
        // The only command here without operands; the test then expects no write at C at all.
        QTest::newRow("reset") << "reset" << QVector<qint32>{} << 52;
        // Bypass and enable share command word 51; the last operand, 1 or 0, tells them apart.
        QTest::newRow("bypass soft limits") << "bypass" << QVector<qint32>{0, 0, 0, 1} << 51;
        QTest::newRow("enable soft limits") << "enable" << QVector<qint32>{0, 0, 0, 0} << 51;
    }

    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QVector<qint32>, operands);
        QFETCH(qint32, word);

        Harness h;
        QVERIFY(startLink(h, "127.0.21.3", FakeDrive::Port502));
        // The stop after connecting wrote to C and C+4 as well. startLink has waited for its
        // reply, so clearing now removes both frames and findWrite can only find the command under
        // test.
        h.drive->clearReceived();

        MotionModbus &link = *h.link;
        if (command == "move")
            link.requestMove(1000, 200, 300, 400);
        else if (command == "controlled stop")
            link.requestControlledStop(800);
        else if (command == "quick stop")
            link.requestQuickStop();
        else if (command == "reference")
            QVERIFY(link.requestReference(-4321));
        else if (command == "reset")
            QVERIFY(link.requestReset());
        else if (command == "bypass")
            QVERIFY(link.requestBypassSoftLimits());
        else if (command == "enable")
            QVERIFY(link.requestEnableSoftLimits());

        const quint16 c = reg(7204);
        // Waits for the command word, which goes out after the operands, so both frames are there
        // once it is found. Idle polls write to C+5 and do not match.
        QTRY_VERIFY_WITH_TIMEOUT(findWrite(h.drive->received(), quint16(c + 4)) >= 0, 3000);
        const QVector<FakeDrive::Received> requests = h.drive->received();
        const int wordAt = findWrite(requests, quint16(c + 4));
        QCOMPARE(requests.at(wordAt).function, quint8(23));
        QCOMPARE(requests.at(wordAt).writeValues(), (QVector<qint32>{word, 500}));
        const int operandsAt = findWrite(requests, c);
        if (operands.isEmpty()) {
            QCOMPARE(operandsAt, -1);
        } else {
            // The operands must be in the frame directly before the word, with no poll between the
            // two.
            QCOMPARE(operandsAt, wordAt - 1);
            QCOMPARE(requests.at(operandsAt).function, quint8(16));
            QCOMPARE(requests.at(operandsAt).writeValues(), operands);
        }
        QVERIFY(!link.isMoveFlagSet());
    }

    void connectStartsWithStop_data()
    {
        QTest::addColumn<bool>("controlled");
        QTest::newRow("commands waiting") << false;
        QTest::newRow("controlled stop waiting") << true;
    }

    // Commands requested while the drive cannot be reached are stale when it
    // answers: the connection starts with a stop and they are dropped, by name.
    void connectStartsWithStop()
    {
        QFETCH(bool, controlled);
        // Built but not started until later, so the link's attempts fail while the commands are
        // requested.
        FakeDrive drive("127.0.21.4", FakeDrive::Port502);
        MotionModbus link(nullptr, "127.0.21.4", 502, 1, 20);
        DriveLinkRecorder recorder(&link);
        QTRY_VERIFY(recorder.logCount("Attempting to establish a connection") >= 1);

        // Requests are accepted without a connection; what becomes of them is decided when the
        // drive answers.
        QVERIFY(link.requestReset());
        QVERIFY(link.requestReference(77));
        QVERIFY(link.requestBypassSoftLimits());
        link.requestMove(600, 100, 200, 200);
        if (controlled)
            link.requestControlledStop(900);

        QVERIFY(drive.start());
        // Five requests: the two frames of the stop and at least three polls, in which a stale
        // command would show up.
        QTRY_VERIFY_WITH_TIMEOUT(drive.receivedCount() >= 5, 5000);
        const QVector<FakeDrive::Received> requests = drive.received();
        QCOMPARE(requests.at(0).writeAddress, reg(7204));
        // A waiting controlled stop is not lost: its deceleration, 900, goes out with the stop
        // that opens the connection. Without one the operand is 0.
        QCOMPARE(requests.at(0).writeValues(), (QVector<qint32>{0, 0, 0, controlled ? 900 : 0}));
        QCOMPARE(requests.at(1).writeValues(), (QVector<qint32>{11, 500}));
        // Nothing else goes out: only idle polls follow.
        for (int i = 2; i < requests.size(); ++i) {
            // 7209 is C+5, the watchdog alone; a late command would write to C or C+4.
            QCOMPARE(requests.at(i).writeAddress, reg(7209));
            QCOMPARE(requests.at(i).writeValues(), QVector<qint32>{500});
        }
        // A stop already cleared the others; otherwise they are dropped at the connection.
        const QStringList dropped = recorder.logData("Command dropped: ");
        // The log follows a fixed order, not the order of the requests above, which was reset,
        // reference, bypass, move.
        const QStringList expected{"Command dropped: move", "Command dropped: reference",
                                   "Command dropped: reset", "Command dropped: bypass soft limits"};
        QCOMPARE(dropped, controlled ? QStringList() : expected);
    }

    void timedMove_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("ports");
        QTest::addColumn<int>("commandBlock");
        QTest::addColumn<int>("divisor"); // map 1 sends the time in 10 ms units

        // Both rows use the same address. They run one after the other, and each row's Harness is
        // destroyed before the next one starts.
        QTest::newRow("map 1") << "127.0.21.5" << int(FakeDrive::Port502) << 7204 << 10;
        QTest::newRow("map 2") << "127.0.21.5" << int(FakeDrive::Port503) << 2021 << 1;
    }

    void timedMove()
    {
        QFETCH(QString, address);
        QFETCH(int, ports);
        QFETCH(int, commandBlock);
        QFETCH(int, divisor);

        Harness h;
        QVERIFY(startLink(h, address, ports));
        // Clears the connection's stop, whose operands were also written at C and would be taken
        // for the first timed move.
        h.drive->clearReceived();
        const quint16 c = reg(commandBlock);

        // Of these arguments the position 700 and the speed -150 appear in the frame as they are;
        // the offset 20 goes into the time. The last argument starts a new time base.
        h.link->requestTimedMove(700, -150, 100, 120, 20, true);
        // The first set point must be on the wire before the second is requested, so that each has
        // a frame of its own to compare.
        QTRY_VERIFY_WITH_TIMEOUT(findWrite(h.drive->received(), c) >= 0, 3000);
        h.link->requestTimedMove(710, -150, 100, 120, 20, false);
        QTRY_VERIFY_WITH_TIMEOUT(
            findWrite(h.drive->received(), c, findWrite(h.drive->received(), c) + 1) >= 0, 3000);

        const QVector<FakeDrive::Received> requests = h.drive->received();
        const int first = findWrite(requests, c);
        const int second = findWrite(requests, c, first + 1);
        const QVector<qint32> start = requests.at(first).writeValues();
        const QVector<qint32> next = requests.at(second).writeValues();
        // Five values in one write, C to C+4: unlike the other commands, a timed move carries its
        // command word in the same frame as its operands.
        QCOMPARE(start.size(), 5);
        // [0, time, speed, position, command word]; the new time base starts
        // at the offset (20 ms), word 20; the next set point continues it.
        QCOMPARE(start.at(0), 0);
        // The time is at least the offset: 2 on map 1 (20 / 10) and 20 on map 2. The upper limit,
        // 50 or 500, leaves room for a delay before sending.
        QVERIFY2(start.at(1) >= 20 / divisor && start.at(1) <= 500 / divisor,
                 qPrintable(QString::number(start.at(1))));
        QCOMPARE(start.mid(2), (QVector<qint32>{-150, 700, 20}));
        // Equal times are allowed, since two set points can fall into the same 10 ms unit on map
        // 1.
        QVERIFY(next.at(1) >= start.at(1));
        QCOMPARE(next.mid(2), (QVector<qint32>{-150, 710, 21}));
        // The status read after a timed move writes only the watchdog.
        QCOMPARE(requests.at(first + 1).writeAddress, quint16(c + 5));
        QCOMPARE(requests.at(first + 1).writeValues(), QVector<qint32>{500});
    }

    void settingsAndParametersOnMap1()
    {
        Harness h;
        QVERIFY(startLink(h, "127.0.21.6", FakeDrive::Port502));
        FakeDrive &drive = *h.drive;
        DriveLinkRecorder &recorder = *h.recorder;
        for (int i = 0; i < 13; ++i)
            drive.setParameter(7501 + i, 1000 + i);
        drive.setParameter(1821, 77);
        drive.setParameter(1234, -5);
        // In the order in which the reports are expected: config 3, machine 4, controller 5,
        // safety 6.
        const QVector<int> apcParameters{1912, 7306, 1915, 1919};
        for (int i = 0; i < apcParameters.size(); ++i)
            drive.setParameter(apcParameters.at(i), 3 + i);

        // The link works through these requests in order. The APC read comes last, so once its
        // four reports are in, the earlier requests are done and the checks for absent reports
        // mean something.
        h.link->receiveSettings();
        h.link->receiveParameter(1234);
        h.link->receiveParameter(1821);
        h.link->receiveParameter(0);          // refused: no parameter 0
        h.link->receiveParameter(16385);      // refused: would alias parameter 1
        h.link->receiveInternalDiagnostics(); // map 1 has none
        h.link->sendParameter(1300, 42);
        h.link->receiveAPC();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.reports("device-apc-read").size() == 4, 3000);

        const QVector<QJsonObject> settings = recorder.reports("device-set-settings");
        // Three reports: the block of 13, the load tare that receiveSettings reads as well, and
        // the single read of 1821.
        QCOMPARE(settings.size(), 3);
        const QStringList keys{"maxposition", "minposition", "maxspeed", "minspeed", "maxaccel",
                               "minaccel",    "estopdecel",  "premove",  "postmove", "encoderscale",
                               "loadscale",   "minweight",   "maxweight"};
        // Key i belongs to parameter 7501 + i: "minposition" is 7502 and reads 1001.
        QCOMPARE(settings.at(0).size(), 13);
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(settings.at(0).value(keys.at(i)).toDouble(), double(1000 + i));
        // 1821 is the load tare, also when read as a single parameter.
        QCOMPARE(settings.at(1), (QJsonObject{{"loadtare", 77.0}}));
        QCOMPARE(settings.at(2), (QJsonObject{{"loadtare", 77.0}}));

        const QVector<QJsonObject> parameters = recorder.reports("device-custom-parameter-read");
        // Only 1234 and the written 1300 count: a write is reported like a read, 1821 came as a
        // setting, and the two refused numbers give nothing.
        QCOMPARE(parameters.size(), 2);
        QCOMPARE(parameters.at(0), (QJsonObject{{"parameter-number", 1234.0}, {"parameter-value", -5.0}}));
        QCOMPARE(parameters.at(1), (QJsonObject{{"parameter-number", 1300.0}, {"parameter-value", 42.0}}));
        QCOMPARE(drive.parameter(1300), 42);

        const QVector<QJsonObject> apc = recorder.reports("device-apc-read");
        QCOMPARE(apc.at(0), (QJsonObject{{"apc-config", 3.0}}));
        QCOMPARE(apc.at(1), (QJsonObject{{"apc-machine", 4.0}}));
        QCOMPARE(apc.at(2), (QJsonObject{{"apc-controller", 5.0}}));
        QCOMPARE(apc.at(3), (QJsonObject{{"apc-safety", 6.0}}));
        QVERIFY(recorder.reports("device-internal-diagnostics").isEmpty());
        for (const FakeDrive::Received &request : drive.received()) {
            // 3003 starts the diagnostics block of map 2, which must not be read here. The
            // quantity check skips requests that only write and so have no read address.
            QVERIFY(request.readQuantity == 0 || request.readAddress != reg(3003));
            // 0xFFFF is where parameter 0 would land, 0x4000 where 16385 would.
            QVERIFY(request.readQuantity == 0 ||
                    (request.readAddress != 0xFFFF && request.readAddress != 0x4000));
        }

        // Settings go to the drive truncated toward zero; a missing key is 0.
        QJsonObject values{{"maxposition", 30000.9},   {"minposition", -30000.9}, {"maxspeed", 1000.0},
                           {"minspeed", 0.0},          {"maxaccel", 900.0},       {"minaccel", 50.0},
                           {"estopdecel", 2000.0},     {"premove", 100.0},        {"postmove", 1000.0},
                           {"encoderscale", 100000.0}, {"loadscale", 1000.0},     {"minweight", 50.0},
                           {"loadtare", 12.5},         {"library-id", 9.0}};
        h.link->sendSettings(values);
        // The library id goes to 1912, which held 3 until now. The checks below do not wait again,
        // so they rely on this write coming after the others.
        QTRY_VERIFY_WITH_TIMEOUT(drive.parameter(1912) == 9, 3000);
        // Only twelve keys: "maxweight" is left out of the values and checked on its own below.
        for (int i = 0; i < 12; ++i)
            QCOMPARE(drive.parameter(7501 + i), qint32(values.value(keys.at(i)).toDouble()));
        // 30000.9 and -30000.9 tell truncation from rounding, which would give 30001 and -30001,
        // and from rounding down, which would give -30001 for the second.
        QCOMPARE(drive.parameter(7501), 30000);
        QCOMPARE(drive.parameter(7502), -30000);
        // It held 1012 before, so the 0 was really written and not just left there.
        QCOMPARE(drive.parameter(7513), 0);
        QCOMPARE(drive.parameter(1821), 12);
    }

    void settingsAndDiagnosticsOnMap2()
    {
        Harness h;
        QVERIFY(startLink(h, "127.0.21.7", FakeDrive::Port503));
        FakeDrive &drive = *h.drive;
        DriveLinkRecorder &recorder = *h.recorder;
        for (int i = 0; i < 15; ++i)
            drive.setParameter(3003 + i, 100 + i);
        // The machine's APC word is parameter 1914 on this map, not 7306 as on map 1.
        drive.setParameter(1914, 44);

        QJsonObject values{{"loadtare", 1.0},          {"deadmandecel", 2.0},    {"errordecel", 3.0},
                           {"maxspeed", 4.0},          {"minspeed", 5.0},        {"maxaccel", 6.0},
                           {"minaccel", 7.0},          {"estopdecel", 8.0},      {"premove", 9.0},
                           {"postmove", 10.0},         {"loadscale", 11.0},      {"minweight", 12.0},
                           {"maxweight", 13.0},        {"maxposition", 30000.0}, {"minposition", -30000.0},
                           {"encoderscale", 100000.0}, {"library-id", 21.0}};
        // As on map 1, the APC read is queued last and its four reports mark the end of all three
        // requests.
        h.link->sendSettings(values);
        h.link->receiveInternalDiagnostics();
        h.link->receiveAPC();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.reports("device-apc-read").size() == 4, 3000);

        // One write of 38 values to 1817..1854, then 1000 to 1830.
        const QVector<FakeDrive::Received> requests = drive.received();
        const int block = findWrite(requests, reg(1817));
        QVERIFY(block >= 0);
        QCOMPARE(requests.at(block).function, quint8(16));
        QCOMPARE(requests.at(block).unitId, quint8(0));
        const QVector<qint32> written = requests.at(block).writeValues();
        QCOMPARE(written.size(), 38);
        // The values 1 to 13 were given to the keys in the order of the block, so a misplaced key
        // shows as a wrong number.
        QCOMPARE(written.mid(0, 13), (QVector<qint32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
        // Index 13 is parameter 1830 (1817 + 13). The block writes 0 there, and the separate write
        // afterwards sets it to 1000.
        QCOMPARE(written.at(13), 0);
        QCOMPARE(written.at(14), 1);
        // Indexes 15 to 32, parameters 1832 to 1849, go out as zeros; index 33 is 1850.
        QCOMPARE(written.mid(15, 18), QVector<qint32>(18, 0));
        QCOMPARE(written.at(33), 1);
        // The position limits and the encoder scale sit at the end, in 1851 to 1853, followed by a
        // 0 in 1854.
        QCOMPARE(written.mid(34), (QVector<qint32>{30000, -30000, 100000, 0}));
        QCOMPARE(drive.parameter(1830), 1000);
        QCOMPARE(drive.parameter(1912), 21);

        // The read-back of 1817 x37 comes back as settings.
        const QVector<QJsonObject> settings = recorder.reports("device-set-settings");
        QCOMPARE(settings.size(), 1);
        // Thirteen keys from the start of the block and three from its end. The 37 parameters read
        // back stop at 1853, the encoder scale.
        QCOMPARE(settings.at(0).size(), 16);
        QCOMPARE(settings.at(0).value("loadtare").toDouble(), 1.0);
        QCOMPARE(settings.at(0).value("maxweight").toDouble(), 13.0);
        QCOMPARE(settings.at(0).value("maxposition").toDouble(), 30000.0);
        QCOMPARE(settings.at(0).value("encoderscale").toDouble(), 100000.0);

        const QVector<QJsonObject> diagnostics = recorder.reports("device-internal-diagnostics");
        QCOMPARE(diagnostics.size(), 1);
        QCOMPARE(diagnostics.at(0).size(), 15);
        QCOMPARE(diagnostics.at(0).value("status-word").toDouble(), 100.0);
        // Some values are reported under their parameter number: 3006 is the fourth of the block,
        // so it holds 103. The last one, 3017, holds 114.
        QCOMPARE(diagnostics.at(0).value("3006").toDouble(), 103.0);
        QCOMPARE(diagnostics.at(0).value("last-inspection-day").toDouble(), 114.0);
        QCOMPARE(recorder.reports("device-apc-read").at(1), (QJsonObject{{"apc-machine", 44.0}}));
    }

    // Requests queued while the link was still trying the other port carry
    // that map's parameters: they are dropped, by name, not sent to a drive
    // on which those parameters mean something else.
    void requestsOfTheOtherMapAreDropped()
    {
        // Not started yet, so the link keeps switching between the two ports and their maps.
        FakeDrive drive("127.0.21.9", FakeDrive::Port503);
        MotionModbus link(nullptr, "127.0.21.9", 502, 1, 20);
        DriveLinkRecorder recorder(&link);
        QSet<int> maps;
        QDeadlineTimer deadline(5000);
        // Runs until both maps have been seen, queuing a settings request on each pass, so that
        // requests of either map are waiting when the drive starts.
        while (!(maps.contains(1) && maps.contains(2)) && !deadline.hasExpired()) {
            maps.insert(int(link.registerMap()));
            link.receiveSettings();
            QTest::qWait(10);
        }
        link.receiveSettings();
        // Fails here if the deadline ended the loop early; without requests from both maps the
        // checks below would prove nothing.
        QVERIFY(maps.contains(1) && maps.contains(2));

        QVERIFY(drive.start());
        // Waits for both outcomes: the map 2 request answered and the map 1 request logged as
        // dropped.
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.reports("device-set-settings").isEmpty() &&
                                     !recorder.logData("Request dropped: settings (read 7501 x13)").isEmpty(),
                                 5000);
        // The log alone is not enough: no request that reached the drive may have read the map 1
        // block.
        for (const FakeDrive::Received &request : drive.received())
            QVERIFY(request.readQuantity == 0 || request.readAddress != reg(7501));
        QCOMPARE(recorder.reports("device-set-settings").first().size(), 16); // the map-2 block
    }

    void setHostReconnectsAndStops()
    {
        Harness h;
        QVERIFY(startLink(h, "127.0.21.8", FakeDrive::Port502));
        DriveLinkRecorder &recorder = *h.recorder;
        QTRY_VERIFY(h.drive->receivedCount() >= 4);

        h.link->setHost("127.0.21.8", 502); // unchanged: nothing happens
        // Taken before the host changes, to show that the reconnect signals offline again.
        const int offlineBefore = recorder.offline;
        // Removes the first connection's stop, so the stop found below belongs to the new
        // connection.
        h.drive->clearReceived();
        // The drive listens only on 502, so the link has to go back to that port after trying 503.
        h.link->setHost("127.0.21.8", 503);
        // Two connections are the original one and the reconnect; three requests cover the stop's
        // two frames and a poll.
        QTRY_VERIFY_WITH_TIMEOUT(h.drive->connectionCount() == 2 && h.drive->receivedCount() >= 3, 5000);

        // Exactly one, although setHost was called twice: the unchanged call did not disconnect.
        QCOMPARE(recorder.logCount("Disconnecting from guest"), 1);
        QVERIFY(recorder.offline > offlineBefore);
        // The port is the one that answered, not the one asked for.
        QCOMPARE(h.link->port(), 502);
        const QVector<FakeDrive::Received> requests = h.drive->received();
        const int stop = findWrite(requests, reg(7204));
        QVERIFY(stop >= 0);
        // No controlled stop was waiting, so the reconnect stops with a deceleration operand of 0.
        QCOMPARE(requests.at(stop).writeValues(), (QVector<qint32>{0, 0, 0, 0}));
        QCOMPARE(requests.at(stop + 1).writeValues(), (QVector<qint32>{11, 500}));
        QVERIFY(recorder.connectionChanges.isEmpty());
    }
};

QTEST_GUILESS_MAIN(MotionModbusTest)
#include "tst_motionmodbus.moc"
