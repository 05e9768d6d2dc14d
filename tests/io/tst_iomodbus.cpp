// test-labels: integration
// test-timeout: 180
#include <QTcpServer>
#include <QtTest>

#include "framework/blackholelistener.h"
#include "framework/fakeiodevice.h"
#include "framework/scriptedtcpserver.h"
#include "framework/testenv.h"
#include "io/iomodbus.h"

#include <memory>

namespace {

// Spaces are stripped before decoding, so expected frames can be written as byte pairs, the way
// toHex(' ') prints the received ones.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Collects one link's signals in the test's thread (queued connections).
class LinkRecorder final : public QObject
{
public:
    // Build the recorder before setActive(true), or the link's first signals are missed. Each slot
    // is queued to the recorder's thread, so the three lists change only while the test's event
    // loop runs, as inside the QTRY macros, and need no lock.
    explicit LinkRecorder(IOModbus *link)
    {
        connect(
            link, &IOModbus::procesExternalRegister, this,
            [this](QString, QJsonObject data) { reports.append(data); }, Qt::QueuedConnection);
        connect(
            link, &IOModbus::connectionChanged, this, [this](bool ok) { connection.append(ok); },
            Qt::QueuedConnection);
        connect(
            link, &IOModbus::log, this, [this](QString, QString, QString data) { logs.append(data); },
            Qt::QueuedConnection);
    }
    // Returns the data of the first report with this uuid; later ones are ignored, so tests give
    // each new request a fresh name. An empty list means either no report or a report without
    // values; reported() tells the two apart.
    QVector<qint32> values(const QString &uuid) const
    {
        for (const QJsonObject &report : reports) {
            if (report.value("register-uuid").toString() == uuid) {
                QVector<qint32> list;
                for (const QJsonValue &value : report.value("data").toArray())
                    list.append(value.toInt());
                return list;
            }
        }
        return {};
    }
    bool reported(const QString &uuid) const
    {
        return std::any_of(reports.begin(), reports.end(), [&uuid](const QJsonObject &r) {
            return r.value("register-uuid").toString() == uuid;
        });
    }

    // In order of arrival and never cleared, so the expected sizes in a test are running totals.
    QVector<QJsonObject> reports;
    // Each state the link has signalled, oldest first. The first entry is the false from before
    // the connection is up, which is why tests compare with {false, true} or skip it with mid(1).
    QVector<bool> connection;
    QStringList logs;
};

// Requests of the scripted peer: 1 read of unit u is answered by `reply`.
using Reply = std::function<ScriptedTcpServer::Script(const QByteArray &request, int index)>;

} // namespace

// Each test drives a real IOModbus link on loopback addresses and judges it by its signals, by
// what the peer received, or by the queue length of a link that was never activated.
class IOModbusTest : public QObject
{
    Q_OBJECT

    // A link to the scripted peer, connected and through one good pass.
    struct Scripted
    {
        // Members are destroyed in reverse order: first the recorder, then the link, and the
        // server last, so the link never outlives the peer it talks to.
        ScriptedTcpServer server;
        std::unique_ptr<IOModbus> link;
        std::unique_ptr<LinkRecorder> recorder;
    };

    // Returns false if the server cannot listen. On true the link has only been activated; callers
    // wait on the recorder for the connection and the first good pass.
    static bool startScripted(Scripted &s, const Reply &reply)
    {
        s.server.setResponder(reply);
        if (!s.server.listen(QHostAddress(QStringLiteral("127.0.14.2")), 0))
            return false;
        // The server listened on port 0, so the system chose a free port, which is known only
        // after listen() succeeded.
        s.link.reset(new IOModbus(nullptr, QStringLiteral("127.0.14.2"), s.server.serverPort(), 1, 25));
        s.recorder.reset(new LinkRecorder(s.link.get()));
        s.link->setActive(true);
        return true;
    }

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    // Periods below 5 are raised to 5, so 0 and 3 both read back as 5 while 25 is kept.
    // Constructing a link does not activate it.
    void period()
    {
        for (const auto &pair : QVector<QPair<int, int>>{{0, 5}, {3, 5}, {25, 25}}) {
            IOModbus link(nullptr, QStringLiteral("127.0.14.1"), 1, 1, pair.first);
            QCOMPARE(link.period(), pair.second);
            QVERIFY(!link.isActive());
        }
    }

    // The queue never grows with the polls of a device it cannot reach.
    void queueBounds()
    {
        IOModbus link(nullptr, QStringLiteral("127.0.14.1"), 1, 1, 25); // inactive: never connects
        for (int i = 0; i < 10; ++i) {
            QVERIFY(link.addRequest("A", 1, 10, 4, 1, false, false));
            QVERIFY(link.addRequest("B", 2, 10, 4, 1, false, false));
        }
        // Twenty calls leave two entries, one per unit and register: a repeated read is accepted
        // but takes no further place.
        QCOMPARE(link.queuedCount(), 2);
        // A count of 0 is refused, although register 20 is not waiting yet.
        QVERIFY(!link.addRequest("C", 1, 20, 0, 1, false, false));

        // A write replaces the waiting read of its unit and register only.
        QVERIFY(link.addWriteRequest("A", 1, 10, {1, 2, 3, 4}, false, false));
        // Still two entries: the write for A, which took the place of its read, and the read for B
        // on unit 2. The second write to the same register below adds none either.
        QCOMPARE(link.queuedCount(), 2);
        QVERIFY(link.addWriteRequest("A", 1, 10, {5, 6, 7, 8}, false, false));
        QCOMPARE(link.queuedCount(), 2);
        // A write without values is refused.
        QVERIFY(!link.addWriteRequest("A", 1, 10, {}, false, false));

        // Larger than one request can carry: refused, nothing queued.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot go in one request"));
        // A Modbus read carries at most 125 registers, so 126 is refused and 125 just fits.
        QVERIFY(!link.addRequest("D", 1, 100, 126, 1, false, false));
        QVERIFY(link.addRequest("D", 1, 100, 125, 1, false, false));
        // ignoreMessage also fails the test if the warning does not come, so each refusal for size
        // or unit must be logged exactly where it is announced.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot go in one request"));
        // With the last argument true each value takes two registers: 63 values need 126 and are
        // refused, 62 need 124 and fit.
        QVERIFY(!link.addRequest("E", 1, 200, 63, 1, false, true));
        QVERIFY(link.addRequest("E", 1, 200, 62, 1, false, true));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot go in one request"));
        // A write carries at most 123 registers, fewer than a read. 124 single values are refused;
        // with two registers per value, 62 make 124 and are refused too, while 61 make 122 and
        // fit.
        QVERIFY(!link.addWriteRequest("F", 1, 300, QVector<qint32>(124, 0), false, false));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot go in one request"));
        QVERIFY(!link.addWriteRequest("F", 1, 300, QVector<qint32>(62, 0), false, true));
        QVERIFY(link.addWriteRequest("F", 1, 300, QVector<qint32>(61, 0), false, true));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot go in one request"));
        // The unit travels in one byte, so 256 cannot be addressed.
        QVERIFY(!link.addRequest("G", 256, 1, 1, 1, false, false));
        // The five are A, B, D, E and F; none of the refused requests left an entry.
        QCOMPARE(link.queuedCount(), 5);
    }

    // Framing, addressing, sign extension and word order against libmodbus.
    void againstLibmodbus()
    {
        FakeIoDevice fake;
        QVERIFY(fake.start());
        fake.setHolding(1, 1, {0xFFFF, 42, 3});
        fake.setInput(2, 29, {0x8000, 7});
        fake.setHolding(1, 0x4000, {0x0001, 0xFFFF, 0xFFFF, 0xFFFE});

        IOModbus link(nullptr, QStringLiteral("127.0.0.1"), fake.port(), 1, 25);
        LinkRecorder recorder(&link);
        // All three are queued before the activation, so they go out in this order and the
        // transaction ids 1, 2 and 3 below are predictable.
        link.addRequest("plain", 1, 1, 3, 1, false, false);
        link.addRequest("input", 2, 30, 2, 0, true, false);
        link.addRequest("ct", 1, 1, 2, 1, false, true);
        link.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reports.size(), 3, 10000);

        const QVector<LibModbusServer::Received> received = fake.received();
        QCOMPARE(received.size(), 3);
        // Fifth argument 1 reads holding registers (function 3), and 0 reads input registers
        // (function 4). "input" asks for register 30 with the sixth argument true, which sends
        // address 29, 00 1D. "ct" maps register 1 to address 0x4000 and doubles its count of 2 to
        // 4.
        QCOMPARE(received.at(0).frame.toHex(' '), hex("00 01 00 00 00 06 01 03 00 01 00 03").toHex(' '));
        QCOMPARE(received.at(1).frame.toHex(' '), hex("00 02 00 00 00 06 02 04 00 1D 00 02").toHex(' '));
        QCOMPARE(received.at(2).frame.toHex(' '), hex("00 03 00 00 00 06 01 03 40 00 00 04").toHex(' '));
        // Single registers are sign-extended from 16 bits: 0xFFFF gives -1 and 0x8000 gives
        // -32768. The pairs of "ct" join high word first: 0x0001 and 0xFFFF give 0x1FFFF, 0xFFFF
        // and 0xFFFE give -2.
        QCOMPARE(recorder.values("plain"), (QVector<qint32>{-1, 42, 3}));
        QCOMPARE(recorder.values("input"), (QVector<qint32>{-32768, 7}));
        QCOMPARE(recorder.values("ct"), (QVector<qint32>{0x1FFFF, -2}));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.connection.endsWith(true), 10000); // at the end of the pass

        // Writes: one 16-bit value (6), several (16), Control Techniques (16, 32-bit).
        link.addWriteRequest("w1", 3, 5, {-2}, true, false);
        link.addWriteRequest("w2", 3, 10, {1, -1, 0x12345}, false, false);
        link.addWriteRequest("w3", 3, 2, {-2}, false, true);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reports.size(), 6, 10000);
        // Skips the three reads above, since the fake device keeps every request it received.
        const QVector<LibModbusServer::Received> writes = fake.received().mid(3);
        QCOMPARE(writes.at(0).function, quint8(6));
        QCOMPARE(writes.at(1).function, quint8(16));
        QCOMPARE(writes.at(2).function, quint8(16));
        // "w1" names register 5 with the fifth argument true, so it lands at address 4.
        QCOMPARE(fake.holding(3, 4, 1), (QVector<quint16>{0xFFFE}));
        // Only the low 16 bits of a value are written: 0x12345 arrives as 0x2345.
        QCOMPARE(fake.holding(3, 10, 3), (QVector<quint16>{1, 0xFFFF, 0x2345}));
        // Register 2 maps to 0x4001, and -2 is split into 0xFFFF and 0xFFFE, high word first.
        QCOMPARE(fake.holding(3, 0x4001, 2), (QVector<quint16>{0xFFFF, 0xFFFE}));
        // A finished write is reported without values, so the empty list alone would prove
        // nothing.
        QVERIFY(recorder.values("w2").isEmpty() && recorder.reported("w2"));

        // The same address and port change nothing; an activation remakes the connection.
        link.setHost(QStringLiteral("127.0.0.1"), fake.port());
        link.addRequest("again", 1, 1, 1, 1, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.reported("again"), 10000);
        // The read after setHost() was answered over the first connection, so that call did not
        // reconnect.
        QCOMPARE(fake.connectionCount(), 1);
        link.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(fake.connectionCount(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.logs.contains("Disconnecting from guest"), 10000);
    }

    // What a healthy server never sends: each fails the pass with the two lines.
    void malformedReply_data()
    {
        // The number selects the case in malformedReply() that damages the reply.
        QTest::addColumn<int>("fault");
        QTest::newRow("another transaction id") << 0;
        QTest::newRow("protocol id not 0") << 1;
        QTest::newRow("length longer than the reply") << 2;
        QTest::newRow("length shorter than the reply") << 3;
        QTest::newRow("another unit") << 4;
        QTest::newRow("byte count beyond the reply") << 5;
    }

    void malformedReply()
    {
        QFETCH(int, fault);
        Scripted s;
        QVERIFY(startScripted(s, [fault](const QByteArray &request, int index) {
            // The one 32-bit value fills two registers, 1 and 2. In the reply, bytes 0-1 hold the
            // transaction id, 2-3 the protocol id, 4-5 the length, 6 the unit, 7 the function and
            // 8 the byte count.
            QByteArray reply = ScriptedTcpServer::modbusReply(request, {0x00010002});
            // Only the second request gets a damaged reply; the first proves the link works and
            // the later ones let it recover.
            if (index != 1)
                return ScriptedTcpServer::Script{ScriptedTcpServer::send(reply)};
            switch (fault) {
            case 0:
                reply[1] = char(reply[1] + 1);
                break;
            case 1:
                reply[3] = 1;
                break;
            case 2:
                // The true length is 7: unit, function, byte count and four data bytes. Announcing
                // 8 makes the link wait for a byte that never comes; announcing 6, as in case 3,
                // leaves one byte over.
                reply[5] = char(reply[5] + 1);
                break;
            case 3:
                reply[5] = char(reply[5] - 1);
                break;
            case 4:
                reply = ScriptedTcpServer::withUnit(reply, 9);
                break;
            default:
                // Claims 40 data bytes where four follow.
                reply[8] = char(40);
                break;
            }
            return ScriptedTcpServer::Script{ScriptedTcpServer::send(reply)};
        }));
        LinkRecorder &r = *s.recorder;
        s.link->addRequest("first", 1, 1, 2, 1, false, false);
        // The report comes before the pass ends, so the test also waits for true; otherwise "bad"
        // could join the pass still running.
        QTRY_VERIFY_WITH_TIMEOUT(r.reported("first") && r.connection.endsWith(true), 10000);
        QCOMPARE(r.values("first"), (QVector<qint32>{1, 2}));

        s.link->addRequest("bad", 1, 1, 2, 1, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(r.connection.endsWith(false), 10000);
        QVERIFY(!r.reported("bad"));
        const int failed = r.logs.indexOf(QRegularExpression("^Failed response in \\d+ ms$"));
        QVERIFY2(failed >= 0, qPrintable(r.logs.join(" | ")));
        // The two lines must follow each other directly. value() yields an empty string past the
        // end, so a missing second line fails the comparison instead of asserting.
        QCOMPARE(r.logs.value(failed + 1), QStringLiteral("Read Timeout"));

        // A later good pass is reported again (polled as the device does,
        // since bytes of a reply whose length lies may spoil one more).
        QTRY_VERIFY_WITH_TIMEOUT((s.link->addRequest("good", 1, 1, 2, 1, false, false), r.reported("good")),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(r.connection.endsWith(true), 10000);
    }

    // A healthy device may split its reply; a late reply must never be
    // taken for the next transaction's.
    void splitAndStaleReplies()
    {
        Scripted s;
        QVERIFY(startScripted(s, [](const QByteArray &request, int index) {
            // The first register holds the request's number, so a value shows which request was
            // answered: index 0 gives {1, 0}, index 2 gives {3, 0}.
            const QByteArray reply = ScriptedTcpServer::modbusReply(request, {qint32(index + 1) << 16});
            // The cut after 7 bytes falls between the header, which ends with the unit, and the
            // function code.
            if (index == 0)
                return ScriptedTcpServer::Script{ScriptedTcpServer::send(reply.left(7)),
                                                 ScriptedTcpServer::send(reply.mid(7), 100)};
            // Held back past the link's read timeout, so this reply arrives when its request has
            // already failed.
            if (index == 1)
                return ScriptedTcpServer::Script{ScriptedTcpServer::send(reply, 600)};
            return ScriptedTcpServer::Script{ScriptedTcpServer::send(reply)};
        }));
        LinkRecorder &r = *s.recorder;
        s.link->addRequest("split", 1, 1, 2, 1, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(r.reported("split"), 10000);
        QCOMPARE(r.values("split"), (QVector<qint32>{1, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(r.connection.endsWith(true), 10000);
        QCOMPARE(r.connection, (QVector<bool>{false, true})); // the split reply never failed

        s.link->addRequest("late", 1, 1, 2, 1, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(r.connection.endsWith(false), 10000);
        QVERIFY(r.logs.endsWith("Read Timeout"));
        s.link->addRequest("next", 1, 1, 2, 1, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(r.reported("next"), 10000);
        // A stale reply taken for this one would read {2, 0}.
        QCOMPARE(r.values("next"), (QVector<qint32>{3, 0})); // its own reply, not the stale one
        QVERIFY(!r.reported("late"));
        QTRY_VERIFY_WITH_TIMEOUT(r.connection.endsWith(true), 10000);
    }

    // One misconfigured block does not blind the others.
    void exceptionFailsOnlyItsRequest()
    {
        Scripted s;
        QVERIFY(startScripted(s, [](const QByteArray &request, int) {
            // Byte 6 of the frame is the unit, so only the block on unit 2 gets an exception.
            if (request.at(6) == 2)
                return ScriptedTcpServer::Script{
                    ScriptedTcpServer::send(ScriptedTcpServer::modbusException(request, 2))};
            return ScriptedTcpServer::Script{
                ScriptedTcpServer::send(ScriptedTcpServer::modbusReply(request))};
        }));
        LinkRecorder &r = *s.recorder;
        s.link->addRequest("one", 1, 1, 2, 1, false, false);
        s.link->addRequest("two", 2, 1, 2, 1, false, false);
        s.link->addRequest("three", 3, 1, 2, 1, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(r.reported("one") && r.reported("three"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(r.connection.endsWith(true), 10000);
        QVERIFY(!r.reported("two"));
        // Skips the initial false. An exception is an answer from a living device, so the link
        // must not report the connection as lost.
        QVERIFY(!r.connection.mid(1).contains(false));
        QVERIFY2(!r.logs.filter(QRegularExpression("^Exception 2: read .* unit 2, datablock two$")).isEmpty(),
                 qPrintable(r.logs.join(" | ")));
    }

    // Transport failures drop the waiting reads; waiting writes stay until
    // sent or the connection is lost, and a dropped write is logged.
    void droppedConnection()
    {
        Scripted s;
        QVERIFY(startScripted(s, [](const QByteArray &request, int index) {
            if (index == 1)
                return ScriptedTcpServer::Script{ScriptedTcpServer::closeConnection()};
            return ScriptedTcpServer::Script{
                ScriptedTcpServer::send(ScriptedTcpServer::modbusReply(request))};
        }));
        LinkRecorder &r = *s.recorder;
        s.link->addRequest("first", 1, 1, 2, 1, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(r.connection.endsWith(true), 10000);

        s.link->addRequest("lost", 1, 1, 2, 1, false, false);
        s.link->addWriteRequest("out", 1, 40, {1}, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(r.logs.contains("Disconnected from host"), 10000);
        // The second "Connected" comes without another setActive(): the link reconnects on its
        // own.
        QTRY_COMPARE_WITH_TIMEOUT(r.logs.count("Connected"), 2, 10000);
        QVERIFY(!r.logs
                     .filter(QRegularExpression(
                         "^Write dropped, the connection was lost: write .*datablock out$"))
                     .isEmpty());
        QCOMPARE(s.server.connectionCount(), 2);
        s.link->addRequest("again", 1, 1, 2, 1, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(r.reported("again") && r.connection.endsWith(true), 10000);
        // Checked after a good pass on the new connection: the dropped write was neither repeated
        // nor reported as done.
        QVERIFY(!r.reported("out"));
    }

    // With nobody listening the link reports false and logs its attempt
    // once, not once a second.
    void noListener()
    {
        // Borrows a free port from the system and closes it again, so that connection attempts to
        // it are refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(QStringLiteral("127.0.14.3")), 0));
        const quint16 port = probe.serverPort();
        probe.close();

        IOModbus link(nullptr, QStringLiteral("127.0.14.3"), port, 1, 25);
        LinkRecorder recorder(&link);
        link.setActive(true);
        // Compares the whole list, so a second false would fail as well.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.connection, QVector<bool>{false}, 10000);
        QTest::qWait(2500); // two more attempts
        QCOMPARE(recorder.logs, QStringList{"Attempting to establish a connection"});

        // A port number outside TCP's range is never wrapped into another port.
        QTcpServer wrapped;
        // Listens on the port the number would become if cut to 16 bits: with port 40000, 65536 +
        // 40000 = 105536 would wrap to 40000.
        QVERIFY(wrapped.listen(QHostAddress(QStringLiteral("127.0.14.3")), port));
        link.setHost(QStringLiteral("127.0.14.3"), 65536 + port);
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.logs.endsWith(
                QStringLiteral("No connection: port %1 is not a TCP port").arg(65536 + port)),
            10000);
        // Waits longer than the link's one-second retry interval, so a later attempt at the
        // wrapped port would be seen too.
        QVERIFY(!wrapped.waitForNewConnection(1500));
    }

    // Stopping cuts the socket waits short: a link that is connecting to an
    // unreachable device is gone long before its 1 s connection wait.
    void stopWhileConnecting()
    {
        BlackHoleListener hole(QStringLiteral("127.0.14.4"));
        QVERIFY(hole.isValid());
        // A plain pointer, because the delete itself is what gets timed.
        auto *link = new IOModbus(nullptr, hole.address(), hole.port(), 1, 25);
        LinkRecorder recorder(link);
        link->setActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.logs.contains("Attempting to establish a connection"), 10000);
        QTest::qWait(100); // inside the connection wait
        QElapsedTimer timer;
        timer.start();
        delete link;
        // About 100 ms of the 1 s wait have passed, so a delete that sat out the rest would take
        // some 900 ms. The limit of 800 ms tells the two apart.
        QVERIFY2(timer.elapsed() < 800, qPrintable(QString::number(timer.elapsed())));
    }
};

// Runs the tests under a QCoreApplication, whose event loop the queued signals need, without
// requiring a display.
QTEST_GUILESS_MAIN(IOModbusTest)
#include "tst_iomodbus.moc"
