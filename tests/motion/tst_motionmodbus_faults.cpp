// test-labels: integration
#include <QtTest>

#include "framework/drivelinkrecorder.h"
#include "framework/scriptedtcpserver.h"
#include "motion/motionmodbus.h"

// The drive link against a scripted server doing what a healthy drive
// never does: refused and silent replies, replies in pieces or late, and a
// dropped connection. Every server has its own 127.0.22.x address.
class MotionModbusFaultsTest : public QObject
{
    Q_OBJECT

private:
    using Script = ScriptedTcpServer::Script;

    struct Frame
    {
        quint8 function = 0;
        quint16 writeAddress = 0;
        QVector<qint32> values;
    };

    static quint16 word(const QByteArray &bytes, int index)
    {
        return quint16((quint8(bytes.at(index)) << 8) | quint8(bytes.at(index + 1)));
    }

    // The write part of a request frame as the test reads it.
    static Frame decode(const QByteArray &request)
    {
        Frame frame;
        frame.function = quint8(request.at(7));
        int first = -1;
        if (frame.function == 16) {
            frame.writeAddress = word(request, 8);
            first = 13;
        } else if (frame.function == 23) {
            frame.writeAddress = word(request, 12);
            first = 17;
        }
        for (int i = first; first > 0 && i + 3 < request.size(); i += 4)
            frame.values.append(qint32((quint32(word(request, i)) << 16) | word(request, i + 2)));
        return frame;
    }

    static QVector<qint32> statusValues() { return {1111, 22, 0, 0, 0, 333, 0, 0, 0, 0, 0, 7}; }

    static QByteArray healthy(const QByteArray &request)
    {
        return ScriptedTcpServer::modbusReply(request, statusValues());
    }

    // Checks that request `index` and the one after it are a stop.
    static bool isStop(const QVector<QByteArray> &requests, int index)
    {
        if (index + 1 >= requests.size())
            return false;
        const Frame operands = decode(requests.at(index));
        const Frame command = decode(requests.at(index + 1));
        return operands.function == 16 && operands.writeAddress == 0x5C23 &&
               operands.values == QVector<qint32>{0, 0, 0, 0} && command.writeAddress == 0x5C27 &&
               command.values == QVector<qint32>{11, 500};
    }

private slots:
    void initTestCase() { MotionModbus::setConnectPauseForTests(50); }

    void refusedReply_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("dataArrives");

        QTest::newRow("exception 0x97") << "exception" << 1 << true;
        QTest::newRow("exception 0x83") << "exception 0x83" << 1 << true;
        QTest::newRow("another unit id") << "unit" << 1 << true;
        QTest::newRow("fewer values than asked") << "short" << 1 << true;
        QTest::newRow("silence") << "silence" << 1 << false;
        QTest::newRow("three refused in a row") << "exception" << 3 << true;
    }

    // Requests 0-3 (stop, stop word, two polls) are answered; then
    // `failures` requests get a bad reply, then the drive is healthy again.
    void refusedReply()
    {
        QFETCH(QString, kind);
        QFETCH(int, failures);
        QFETCH(bool, dataArrives);

        ScriptedTcpServer server;
        QVERIFY(server.listen(QHostAddress("127.0.22.1"), 502));
        server.setResponder([kind, failures](const QByteArray &request, int index) -> Script {
            if (index < 4 || index >= 4 + failures)
                return {ScriptedTcpServer::send(healthy(request))};
            if (kind == "silence")
                return {};
            QByteArray reply;
            if (kind.startsWith("exception"))
                reply = ScriptedTcpServer::modbusException(request);
            if (kind == "exception 0x83")
                reply[7] = char(0x83);
            if (kind == "unit")
                reply = ScriptedTcpServer::withUnit(healthy(request), 9);
            if (kind == "short") {
                // A read reply that carries one value of the twelve asked for.
                reply = healthy(request).left(13);
                reply[5] = char(7);
                reply[8] = char(4);
            }
            return {ScriptedTcpServer::send(reply)};
        });

        MotionModbus link(nullptr, "127.0.22.1", 502, 1, 20);
        // Closed before the link goes, so the link is not left waiting for a
        // reply this (then blocked) thread would send.
        const auto closeFirst = qScopeGuard([&server] { server.close(); });
        DriveLinkRecorder recorder(&link);
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 4 + failures + 3, 8000);
        QTRY_VERIFY(link.statusReplies() >= 4);

        const QString self = "MotionModbus: 127.0.22.1";
        QCOMPARE(recorder.logCount("Read Timeout"), failures);
        const QStringList failed = recorder.logData("Failed response in ");
        QCOMPARE(failed.size(), dataArrives ? failures : 0);
        for (int i = 0; i < recorder.logs.size(); ++i) {
            const DriveLinkRecorder::LogLine &line = recorder.logs.at(i);
            if (!line.data.startsWith("Failed response in "))
                continue;
            QCOMPARE(line.from, QStringLiteral("KX-NET"));
            QCOMPARE(line.to, self);
            bool isNumber = false;
            const int ms = line.data.mid(19).chopped(3).toInt(&isNumber);
            QVERIFY2(isNumber && ms >= 0 && ms <= 500, qPrintable(line.data));
            QVERIFY(line.data.endsWith(" ms"));
            QVERIFY(i + 1 < recorder.logs.size());
            QCOMPARE(recorder.logs.at(i + 1).data, QStringLiteral("Read Timeout"));
        }
        // A failed stop drops the status poll queued behind it, by name.
        QCOMPARE(recorder.logCount("Request dropped: status poll (write 7208 x2, read 2025 x12)"),
                 failures - 1);
        // Offline once at start-up and once for the failure, however long it lasts.
        QCOMPARE(recorder.offline, 2);
        // The first command after a failure is a stop.
        QVERIFY(isStop(server.requests(), 4 + failures));
        QCOMPARE(recorder.statuses.last().position, 1111);
        QCOMPARE(recorder.statuses.last().version, 7);
    }

    void stopPreemptsWaitingCommands_data()
    {
        QTest::addColumn<bool>("controlled");
        QTest::newRow("quick stop") << false;
        QTest::newRow("controlled stop") << true;
    }

    // Commands set while the link waits for a slow reply go out at the next
    // cycle, one per cycle; a stop set among them clears them, so the stop
    // is the next command sent.
    void stopPreemptsWaitingCommands()
    {
        QFETCH(bool, controlled);

        ScriptedTcpServer server;
        QVERIFY(server.listen(QHostAddress("127.0.22.5"), 502));
        server.setResponder([](const QByteArray &request, int index) -> Script {
            return {ScriptedTcpServer::send(healthy(request), index == 4 ? 300 : 0)};
        });
        MotionModbus link(nullptr, "127.0.22.5", 502, 1, 20);
        const auto closeFirst = qScopeGuard([&server] { server.close(); });
        DriveLinkRecorder recorder(&link);
        connect(&server, &ScriptedTcpServer::requestReceived, &link, [&link, controlled](int index) {
            if (index != 4)
                return;
            QVERIFY(link.requestReset());
            QVERIFY(link.requestReference(77));
            QVERIFY(link.requestBypassSoftLimits());
            link.requestTimedMove(500, 100, 200, 200, 20, true);
            link.requestMove(600, 100, 200, 200);
            if (controlled)
                link.requestControlledStop(900);
            else
                link.requestQuickStop();
        });
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 10, 5000);

        const QVector<QByteArray> requests = server.requests();
        const Frame operands = decode(requests.at(5));
        QCOMPARE(operands.writeAddress, quint16(0x5C23));
        QCOMPARE(operands.values, (QVector<qint32>{0, 0, 0, controlled ? 900 : 0}));
        QCOMPARE(decode(requests.at(6)).values, (QVector<qint32>{11, 500}));
        for (int i = 7; i < requests.size(); ++i)
            QCOMPARE(decode(requests.at(i)).writeAddress, quint16(0x5C28)); // idle polls only
        QCOMPARE(recorder.offline, 1);
    }

    // A controlled stop overtaken by a move in the same cycle never goes out;
    // its deceleration operand then holds the move's. A later quick stop must
    // still go out with deceleration 0 (the drive's own), not as a controlled
    // stop with the move's deceleration.
    void quickStopAfterOvertakenControlledStop()
    {
        ScriptedTcpServer server;
        QVERIFY(server.listen(QHostAddress("127.0.22.7"), 502));
        server.setResponder([](const QByteArray &request, int index) -> Script {
            return {ScriptedTcpServer::send(healthy(request), index == 4 ? 300 : 0)};
        });
        MotionModbus link(nullptr, "127.0.22.7", 502, 1, 20);
        const auto closeFirst = qScopeGuard([&server] { server.close(); });
        connect(&server, &ScriptedTcpServer::requestReceived, &link, [&link](int index) {
            if (index == 4) {
                link.requestControlledStop(900);
                link.requestMove(600, 100, 200, 50);
            } else if (index == 9) {
                link.requestQuickStop();
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 14, 5000);

        const QVector<QByteArray> requests = server.requests();
        QCOMPARE(decode(requests.at(5)).values, (QVector<qint32>{50, 200, 100, 600}));
        QCOMPARE(decode(requests.at(6)).values, (QVector<qint32>{10, 500}));
        int stop = -1;
        for (int i = 10; i + 1 < requests.size() && stop < 0; ++i) {
            if (decode(requests.at(i + 1)).values == QVector<qint32>{11, 500})
                stop = i;
        }
        QVERIFY(stop > 0);
        QCOMPARE(decode(requests.at(stop)).values, (QVector<qint32>{0, 0, 0, 0}));
    }

    // Switching a connected drive to simulation hands it over with a stop:
    // the drive does not run on under a simulated device (whose stops reach
    // only the simulator), and a move still waiting then is dropped, never
    // sent when the simulation ends. Leaving the simulation starts with a
    // stop too.
    void simulationHandsOverWithStop()
    {
        ScriptedTcpServer server;
        QVERIFY(server.listen(QHostAddress("127.0.22.8"), 502));
        server.setResponder([](const QByteArray &request, int index) -> Script {
            return {ScriptedTcpServer::send(healthy(request), index == 4 ? 300 : 0)};
        });
        MotionModbus link(nullptr, "127.0.22.8", 502, 1, 20);
        const auto closeFirst = qScopeGuard([&server] { server.close(); });
        DriveLinkRecorder recorder(&link);
        connect(&server, &ScriptedTcpServer::requestReceived, &link, [&link](int index) {
            if (index == 4) {
                link.requestMove(600, 100, 200, 50);
                link.setSimulated(true);
            }
        });
        const auto stopsFrom = [&server](int first) {
            QVector<int> stops;
            const QVector<QByteArray> requests = server.requests();
            for (int i = first; i + 1 < requests.size(); ++i) {
                if (decode(requests.at(i + 1)).values == QVector<qint32>{11, 500})
                    stops << i;
            }
            return stops;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!stopsFrom(5).isEmpty(), 5000);
        QCOMPARE(stopsFrom(5).first(), 5); // the hand-over stop comes next
        QVERIFY(isStop(server.requests(), 5));
        QCOMPARE(recorder.logCount("Command dropped: move"), 1);

        const int beforeEnd = server.requests().size();
        link.setSimulated(false);
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= beforeEnd + 4, 5000);
        QVERIFY(isStop(server.requests(), beforeEnd));
        for (const QByteArray &request : server.requests())
            QVERIFY(!decode(request).values.contains(600)); // the move never went out
    }

    // A server on 503 only is a map-2 drive. There a failed internal
    // diagnostics read is skipped: the status poll behind it still goes out
    // and the cycle does not fail.
    void failedDiagnosticsReadIsSkipped()
    {
        ScriptedTcpServer server;
        QVERIFY(server.listen(QHostAddress("127.0.22.6"), 503));
        server.setResponder([](const QByteArray &request, int) -> Script {
            const bool diagnostics = word(request, 8) == 0x4BBA; // 3003 x15
            return {ScriptedTcpServer::send(diagnostics ? ScriptedTcpServer::modbusException(request)
                                                        : healthy(request))};
        });
        MotionModbus link(nullptr, "127.0.22.6", 502, 1, 20);
        const auto closeFirst = qScopeGuard([&server] { server.close(); });
        DriveLinkRecorder recorder(&link);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.statuses.isEmpty(), 5000);
        QCOMPARE(recorder.connectionChanges, (QVector<QPair<uint, uint>>{{0u, 503u}}));

        link.receiveInternalDiagnostics();
        QTRY_VERIFY(recorder.logCount("Read Timeout") == 1);
        const int failedAt = server.requests().size() - 1;
        QTRY_VERIFY(server.requests().size() >= failedAt + 4);

        QCOMPARE(recorder.logData("Failed response in ").size(), 1);
        QCOMPARE(recorder.offline, 1);
        QVERIFY(recorder.reports("device-internal-diagnostics").isEmpty());
        const QVector<QByteArray> requests = server.requests();
        for (int i = failedAt + 1; i < requests.size(); ++i) {
            QCOMPARE(quint8(requests.at(i).at(6)), quint8(0));              // unit 0 on map 2
            QCOMPARE(decode(requests.at(i)).writeAddress, quint16(0x47E9)); // watchdog at 2026: no stop
        }
    }

    void splitReply_data()
    {
        QTest::addColumn<QVector<int>>("cuts");   // byte offsets where the reply is cut
        QTest::addColumn<QVector<int>>("delays"); // ms before each later piece

        QTest::newRow("header in two pieces") << QVector<int>{3} << QVector<int>{120};
        QTest::newRow("body in two pieces") << QVector<int>{10} << QVector<int>{150};
        QTest::newRow("three pieces") << QVector<int>{2, 9} << QVector<int>{100, 100};
    }

    // A healthy drive whose replies arrive in pieces within the reply wait
    // stays online and its status is decoded whole.
    void splitReply()
    {
        QFETCH(QVector<int>, cuts);
        QFETCH(QVector<int>, delays);

        ScriptedTcpServer server;
        QVERIFY(server.listen(QHostAddress("127.0.22.2"), 502));
        server.setResponder([cuts, delays](const QByteArray &request, int index) -> Script {
            const QByteArray reply = healthy(request);
            if (index < 2 || index > 3)
                return {ScriptedTcpServer::send(reply)};
            Script script{ScriptedTcpServer::send(reply.left(cuts.first()))};
            for (int i = 0; i < cuts.size(); ++i) {
                const int end = i + 1 < cuts.size() ? cuts.at(i + 1) : reply.size();
                script.append(ScriptedTcpServer::send(reply.mid(cuts.at(i), end - cuts.at(i)), delays.at(i)));
            }
            return script;
        });

        MotionModbus link(nullptr, "127.0.22.2", 502, 1, 20);
        const auto closeFirst = qScopeGuard([&server] { server.close(); });
        DriveLinkRecorder recorder(&link);
        QTRY_VERIFY_WITH_TIMEOUT(link.statusReplies() >= 5, 8000);

        QCOMPARE(recorder.logCount("Read Timeout"), 0);
        QCOMPARE(recorder.offline, 1); // the start-up one only
        for (const MotionModbus::StatusData &status : qAsConst(recorder.statuses)) {
            QCOMPARE(status.position, 1111);
            QCOMPARE(status.load, 333);
        }
        // No stop beyond the one after connecting.
        const QVector<QByteArray> requests = server.requests();
        for (int i = 2; i < requests.size(); ++i)
            QCOMPARE(decode(requests.at(i)).writeAddress, quint16(0x5C28));
    }

    void lateReply_data()
    {
        QTest::addColumn<int>("headBytes"); // sent at once; the rest after the wait
        QTest::addColumn<bool>("dataArrives");

        QTest::newRow("whole reply late") << 0 << false;
        QTest::newRow("tail late") << 10 << true;
    }

    // A reply that misses its wait fails that exchange only: its bytes are
    // discarded when they come, never taken as the next reply.
    void lateReply()
    {
        QFETCH(int, headBytes);
        QFETCH(bool, dataArrives);

        ScriptedTcpServer server;
        QVERIFY(server.listen(QHostAddress("127.0.22.3"), 502));
        server.setResponder([headBytes](const QByteArray &request, int index) -> Script {
            const QByteArray reply = healthy(request);
            if (index != 4)
                return {ScriptedTcpServer::send(reply)};
            Script script;
            if (headBytes > 0)
                script.append(ScriptedTcpServer::send(reply.left(headBytes)));
            script.append(ScriptedTcpServer::send(reply.mid(headBytes), 700));
            return script;
        });

        MotionModbus link(nullptr, "127.0.22.3", 502, 1, 20);
        const auto closeFirst = qScopeGuard([&server] { server.close(); });
        DriveLinkRecorder recorder(&link);
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 10 && link.statusReplies() >= 6, 8000);

        QCOMPARE(recorder.logCount("Read Timeout"), 1);
        QCOMPARE(recorder.logData("Failed response in ").size(), dataArrives ? 1 : 0);
        QCOMPARE(recorder.offline, 2);
        QVERIFY(isStop(server.requests(), 5));
    }

    void droppedConnection_data()
    {
        QTest::addColumn<int>("dropAt");
        QTest::addColumn<int>("offline");
        QTest::addColumn<int>("droppedRequests");
        QTest::addColumn<int>("signalled"); // statuses signalled, all alike

        // Request 0 is the stop's operands, before the link has seen the drive online.
        QTest::newRow("during the first stop") << 0 << 1 << 1 << 1;
        // The drive's status is the same on both connections; it is
        // signalled again on the second, as the device went Offline between.
        QTest::newRow("during an idle poll") << 2 << 2 << 0 << 2;
    }

    void droppedConnection()
    {
        QFETCH(int, dropAt);
        QFETCH(int, offline);
        QFETCH(int, droppedRequests);
        QFETCH(int, signalled);

        ScriptedTcpServer server;
        QVERIFY(server.listen(QHostAddress("127.0.22.4"), 502));
        server.setResponder([dropAt](const QByteArray &request, int index) -> Script {
            if (index == dropAt)
                return {ScriptedTcpServer::closeConnection()};
            return {ScriptedTcpServer::send(healthy(request))};
        });

        MotionModbus link(nullptr, "127.0.22.4", 502, 1, 20);
        const auto closeFirst = qScopeGuard([&server] { server.close(); });
        DriveLinkRecorder recorder(&link);
        QTRY_VERIFY_WITH_TIMEOUT(server.connectionCount() == 2 && server.requests().size() >= dropAt + 4,
                                 8000);
        // Polls on the second connection go on; its first status only is signalled.
        const quint32 polled = link.statusReplies();
        QTRY_VERIFY(link.statusReplies() >= polled + 4);
        QTRY_COMPARE(recorder.statuses.size(), signalled);
        QCOMPARE(recorder.statuses.first(), recorder.statuses.last());

        const QStringList lines = recorder.logData();
        const int lost = lines.indexOf("Read Timeout");
        QVERIFY(lost >= 0);
        const int disconnected = lines.indexOf("Disconnected from host", lost);
        QVERIFY(disconnected > lost);
        QCOMPARE(lines.at(disconnected + 1), QStringLiteral("Attempting to establish a connection"));
        QVERIFY(lines.indexOf("Connected", disconnected) > disconnected);
        QCOMPARE(recorder.logData("Request dropped: ").size(), droppedRequests);
        QCOMPARE(recorder.offline, offline);
        // After the reconnection the first command is a stop.
        QVERIFY(isStop(server.requests(), dropAt + 1));
        QVERIFY(link.isConnected());
    }
};

QTEST_GUILESS_MAIN(MotionModbusFaultsTest)
#include "tst_motionmodbus_faults.moc"
