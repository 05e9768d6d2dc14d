// test-labels: integration
// test-timeout: 900
#include <QtTest>

#include "wagon/connectionsession.h"
#include "wagon/debuglines.h"
#include "wagon/receivedrequests.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <limits>

using namespace kd::dornbeck::client_server_messages;
using namespace ReceivedRequests;

namespace {

// An address of the loopback block, so connection and peer talk to each other on this machine.
const QString commandsHost = QStringLiteral("127.0.55.2");
const QString joystickMember = QStringLiteral("set_joystick");
// Kept as std::string because protobuf string fields such as client_name() return that type; it is
// converted where Qt wants a QString.
const std::string deskName = "wagon-test-desk";

// The auto-joystick's timer among the connection's children.
QList<QTimer *> joystickTimers(DKServerConnection *connection)
{
    // findChildren searches the whole child tree, so the interval is what tells the
    // auto-joystick's timer from the others. A second timer with the same interval would be
    // counted too and upset the size checks in autoJoystickTimer().
    QList<QTimer *> out;
    for (QTimer *timer : connection->findChildren<QTimer *>()) {
        if (timer->interval() == DKServerConnection::autoJoystickIntervalMs)
            out << timer;
    }
    return out;
}

using Command = void (DKServerConnection::*)();

} // namespace

// The server commands (bind, virtual mode, restart, disabling, messages,
// e-stop, reset) with their requests and reply handling, and the joystick
// of the client's playback, sent by hand and by the auto-joystick.
class ServerCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // Has to happen before a session is made: the requests are expected to carry the application's
    // name as their client name.
    void initTestCase() { QCoreApplication::setApplicationName(QString::fromStdString(deskName)); }
    // The log manager is a singleton that outlives a session, and Qt Test calls init() before
    // every data row. Without the clearing, entries of an earlier row would enter the exact list
    // comparisons.
    void init() { KX::LogManager::getInstance().clear(); }

    // The bind handler: the addressee check, the confirmation and the
    // reasons of a rejection.
    void bindReplies_data()
    {
        // The mode is the tail of the peer's script line, after "answer bind_id_to_controller_req
        // ". In the list of expected lines the order counts: bindReplies() waits for the last one
        // and then checks all of them at once, so the line written last has to stand last.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("lines");
        const QString invalid =
            QStringLiteral("Error processing reponse to bindIdToWagon request: Invalid response");
        const QString none = QStringLiteral("Error processing response to bindIdToWagon request: no "
                                            "confirmation or rejection in the response!");
        // arg() returns a filled copy and leaves the pattern alone, so the rows can share it. With
        // reason 1 the expected text ends in : "wagon ID already bound", quotes included.
        const QString failed = QStringLiteral("Failed to assign ID 4005 to wagon with IP 10.11.4.5 : \"%1\"");
        QTest::newRow("confirmation")
            << "confirm" << QStringList{"ID 4005 successfully bound to wagon with IP 10.11.4.5"};
        QTest::newRow("id bound") << "reject reason=1" << QStringList{failed.arg("wagon ID already bound")};
        QTest::newRow("address bound")
            << "reject reason=2" << QStringList{failed.arg("wagon IP address already bound")};
        QTest::newRow("subnet") << "reject reason=3" << QStringList{failed.arg("incorrect subnet")};
        QTest::newRow("unknown reason") << "reject reason=9" << QStringList{failed.arg("unknown error")};
        // Two lines are expected, as a reply that fails the addressee check is also reported as
        // neither confirmation nor rejection.
        QTest::newRow("confirmation for another client")
            << "confirm name=other" << QStringList{invalid, none};
        QTest::newRow("reply of another kind") << "wrong" << QStringList{none};
        // Without a client name the reply ends like one for another client: first the invalid
        // line, then the missing confirmation.
        QTest::newRow("reply of nothing but the number") << "empty" << QStringList{invalid, none};
    }

    void bindReplies()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, lines);
        ConnectionSession s;
        QVERIFY(s.start(commandsHost));
        QVERIFY(s.connectAndRegister());
        // The answer has to be scripted before the command goes out, or the peer could reply in
        // its default way.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer bind_id_to_controller_req ") + mode));
        DebugLines debug;
        s.connection->bindIdToWagon(QStringLiteral("10.11.4.5"), 4005);
        // Checked without a wait, so the line must be written before bindIdToWagon() returns. The
        // IP address stands in quotes here, unlike in the lines about the reply.
        QCOMPARE(debug.count(QStringLiteral("Binding ID 4005 to wagon with IP \"10.11.4.5\" ...")), 1);
        QTRY_COMPARE_WITH_TIMEOUT(debug.count(lines.last()), 1, 30000);
        for (const QString &line : lines)
            QCOMPARE(debug.count(line), 1);
        const QList<WagonServerPeer::Request> sent =
            s.peer.requests(QStringLiteral("bind_id_to_controller_req"));
        // Exactly one request, also after a rejection or an invalid reply: by then the bind has
        // not been sent again.
        QCOMPARE(sent.size(), 1);
        const Request request = parsed(sent.first());
        QCOMPARE(request.client_request().client_name(), deskName);
        QCOMPARE(request.client_request().bind_id_to_controller_req().ip_address(), std::string("10.11.4.5"));
        QCOMPARE(request.client_request().bind_id_to_controller_req().wagon_id(), 4005u);
        QCOMPARE(s.connection->pendingResponseCount() <= 1, true); // a status poll at most
    }

    void virtualMode_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("line"); // empty: no line after the request's
        QTest::newRow("on, confirmed") << true << "confirm"
                                       << "Successfully setup server for this client";
        QTest::newRow("off, rejected") << false << "reject"
                                       << "Error setting up server for this client";
        QTest::newRow("confirmation for another client")
            << true << "confirm name=other"
            << "Error processing reponse to setVirtual request: Invalid response";
        QTest::newRow("reply of another kind") << false << "wrong"
                                               << "";
    }

    void virtualMode()
    {
        QFETCH(bool, on);
        QFETCH(QString, mode);
        QFETCH(QString, line);
        ConnectionSession s;
        QVERIFY(s.start(commandsHost));
        QVERIFY(s.connectAndRegister());
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer setup_server_for_client_req ") + mode));
        DebugLines debug;
        s.connection->setVirtual(on);
        QCOMPARE(debug.count(QStringLiteral("Setting virtual mode to %1 ...").arg(on ? "true" : "false")), 1);
        // Waiting first also guards the first() below, which must not be called on an empty list.
        QVERIFY(s.peer.waitForRequests(QStringLiteral("setup_server_for_client_req"), 1, 30000));
        const Request request =
            parsed(s.peer.requests(QStringLiteral("setup_server_for_client_req")).first());
        QCOMPARE(request.client_request().client_name(), deskName);
        // set_virtual() is the protobuf getter of a field with that name; it reads the flag and
        // sets nothing.
        QCOMPARE(request.client_request().setup_server_for_client_req().set_virtual(), on);
        // The handler has run once nothing waits for the reply.
        QTRY_VERIFY_WITH_TIMEOUT(s.connection->pendingResponseCount() == 0 || !line.isEmpty(), 30000);
        // Rows with an expected line pass the wait above at once and wait for their line here. The
        // row without one had to wait above until the pending count reached 0, which shows that
        // its reply was consumed.
        if (!line.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(debug.count(line), 1, 30000);
        } else {
            // The absence of a line can't be waited for, so late output gets 300 ms to appear. The
            // first fragment would match the success line, the second the complaint about an
            // invalid response; the line of the request itself contains neither.
            QTest::qWait(300);
            QCOMPARE(debug.count(QStringLiteral("setup server")), 0);
            QCOMPARE(debug.count(QStringLiteral("setVirtual")), 0);
        }
    }

    // Restart only while registered; its reply's line.
    void restart_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("mode");
        // How often "Server restarted" must appear, which is 0 both for a reply of another kind
        // and for a command that isn't sent.
        QTest::addColumn<int>("restartedLines");
        QTest::newRow("restarted") << true << "confirm" << 1;
        QTest::newRow("reply of another kind") << true << "wrong" << 0;
        QTest::newRow("unregistered") << false << "confirm" << 0;
    }

    void restart()
    {
        QFETCH(bool, registered);
        QFETCH(QString, mode);
        QFETCH(int, restartedLines);
        ConnectionSession s;
        QVERIFY(s.start(commandsHost));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer server_restart_req ") + mode));
        // The rejection has to be in place before connecting, because registration follows on the
        // connection. It keeps the session in Connected, which is the state the unregistered row
        // needs.
        if (!registered)
            QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer register_client_req reject")));
        s.connectToPeer();
        QVERIFY(s.waitForState(registered ? DKServerConnection::Registered : DKServerConnection::Connected));
        DebugLines debug;
        s.connection->restartServer();
        if (!registered) {
            // The whole list is compared, not a count: the refusal must be the sole debug line,
            // with no "Restarting server..." beside it.
            QCOMPARE(DebugLines::lines(), QStringList{"Not restarting server: client is not registered!"});
            // A request sent in spite of the refusal would need time to arrive, so the peer is
            // synced with and given 300 ms before the count is expected to be 0.
            QVERIFY(s.peer.scriptAndSync(QStringLiteral("echo sync")));
            QTest::qWait(300);
            QCOMPARE(s.peer.requests(QStringLiteral("server_restart_req")).size(), 0);
            return;
        }
        // The inner quotes belong to the expected line.
        QCOMPARE(debug.count(QStringLiteral("\"Restarting server...\"")), 1);
        QVERIFY(s.peer.waitForRequests(QStringLiteral("server_restart_req"), 1, 30000));
        QCOMPARE(parsed(s.peer.requests(QStringLiteral("server_restart_req")).first())
                     .client_request()
                     .client_name(),
                 deskName);
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("echo sync")));
        // With 0 expected lines this succeeds at its first look and proves little. The check after
        // the pause is what catches a late line, or a second one in the confirmed row.
        QTRY_COMPARE_WITH_TIMEOUT(debug.count(QStringLiteral("Server restarted")), restartedLines, 30000);
        QTest::qWait(300);
        QCOMPARE(debug.count(QStringLiteral("Server restarted")), restartedLines);
    }

    // E-stop (global group, also unregistered) and reset: their log-store
    // texts for a confirmation, a rejection and another reply.
    void estopAndReset_data()
    {
        QTest::addColumn<bool>("estop");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("mode");
        // An int, so that the log level needs no metatype of its own as a test column;
        // estopAndReset() casts it back.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");  // the start of the reply's log text
        QTest::addColumn<QString>("reply"); // in it: the reply in text form ("" for none)
        QTest::addColumn<bool>("debugToo"); // the text is a debug line too
        // The confirmed e-stop runs unregistered on purpose: the request belongs to the global
        // group and must go out without a registration.
        QTest::newRow("e-stop confirmed, unregistered")
            << true << false << "confirm" << int(KX::LogLevel::Info) << "System e-stop confirmed"
            << "" << false;
        // The text is a prefix here, since the rejection follows it in protobuf's text form; the
        // reply column holds the start of that form.
        QTest::newRow("e-stop rejected")
            << true << true << "reject" << int(KX::LogLevel::Error) << "System e-stop rejected: "
            << "system_estop_rej {" << false;
        QTest::newRow("e-stop, reply of another kind")
            << true << true << "wrong" << int(KX::LogLevel::Error)
            << "Error handling system e-stop response: invalid reponse!"
            << "" << true;
        QTest::newRow("reset confirmed")
            << false << true << "confirm" << int(KX::LogLevel::Info) << "System reset confirmed"
            << "" << false;
        QTest::newRow("reset rejected")
            << false << true << "reject" << int(KX::LogLevel::Error) << "System reset rejected: "
            << "system_reset_rej {" << false;
        // Unlike the e-stop's error text, this one includes the reply it could not use, so the
        // message kind sent by the peer in "wrong" mode is expected in it.
        QTest::newRow("reset, reply of another kind")
            << false << true << "wrong" << int(KX::LogLevel::Error)
            << "Error handling system reset response: invalid reponse: "
            << "get_messages_cnf {" << true;
    }

    void estopAndReset()
    {
        QFETCH(bool, estop);
        QFETCH(bool, registered);
        QFETCH(QString, mode);
        QFETCH(int, level);
        QFETCH(QString, text);
        QFETCH(QString, reply);
        QFETCH(bool, debugToo);
        // The same name serves as the key of the peer's script and as the filter for the requests
        // it received.
        const QString member =
            estop ? QStringLiteral("system_estop_req") : QStringLiteral("system_reset_req");
        ConnectionSession s;
        QVERIFY(s.start(commandsHost));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer %1 %2").arg(member, mode)));
        if (!registered)
            QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer register_client_req reject")));
        s.connectToPeer();
        QVERIFY(s.waitForState(registered ? DKServerConnection::Registered : DKServerConnection::Connected));
        // Connecting and registering may have logged as well; the comparison of the Info texts
        // below expects nothing but the command's own entry.
        KX::LogManager::getInstance().clear();
        DebugLines debug;
        if (estop)
            s.connection->systemEStop();
        else
            s.connection->systemReset();
        // Has to come before any wait. A confirmation is logged at Info too and would make the
        // list two entries long once it is handled.
        QCOMPARE(logTexts(KX::LogLevel::Info),
                 QStringList{estop ? QStringLiteral("Sending system e-stop...")
                                   : QStringLiteral("Sending system reset...")});
        QVERIFY(s.peer.waitForRequests(member, 1, 30000));
        const Request request = parsed(s.peer.requests(member).first());
        if (estop) {
            // The e-stop travels as a global request and not as a client request, so there is no
            // client name to compare as there is for the reset.
            QVERIFY(request.has_global_request());
            QVERIFY(request.global_request().has_system_estop_req());
        } else {
            QCOMPARE(request.client_request().client_name(), deskName);
            QVERIFY(request.client_request().has_system_reset_req());
        }
        // In the confirmed rows the level is Info, where the "Sending system" entry sits as well.
        // Leaving it out makes the expected size 1 for both levels.
        const auto replyTexts = [level] {
            QStringList out;
            for (const QString &t : logTexts(KX::LogLevel(level))) {
                if (!t.startsWith(QLatin1String("Sending system")))
                    out << t;
            }
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(replyTexts().size(), 1, 30000);
        const QString logged = replyTexts().first();
        QVERIFY2(logged.startsWith(text), qPrintable(logged));
        // An empty reply is contained in any string, so this has an effect just for the rows that
        // name one. For the others the next check is stricter and wants the logged text to equal
        // the expected one in full, for example "System e-stop confirmed".
        QVERIFY2(logged.contains(reply), qPrintable(logged));
        if (reply.isEmpty())
            QCOMPARE(logged, text);
        // Replies of another kind go to the debug output as well as to the log store;
        // confirmations and rejections must stay out of it.
        QCOMPARE(debug.count(text), debugToo ? 1 : 0);
        if (debugToo)
            QVERIFY(debug.count(reply) >= 1);
    }

    // Disabling and the messages request go out without a reply handler.
    void unansweredCommands_data()
    {
        QTest::addColumn<QString>("member");
        // Selects the command to call and where its announcement is expected: in the log store for
        // disabling, in the debug output for the messages request.
        QTest::addColumn<bool>("disable");
        QTest::newRow("disable all wagons") << "disable_all_wagons_req" << true;
        QTest::newRow("messages") << "get_messages_req" << false;
    }

    void unansweredCommands()
    {
        QFETCH(QString, member);
        QFETCH(bool, disable);
        ConnectionSession s;
        QVERIFY(s.start(commandsHost));
        // With its status requests left unanswered, no status reply can lower the pending count
        // that is compared before and after the command.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer server_status_req silent")));
        QVERIFY(s.connectAndRegister());
        KX::LogManager::getInstance().clear();
        DebugLines debug;
        const int pending = s.connection->pendingResponseCount();
        // Both commands take no arguments and return nothing, so one member pointer type fits
        // them. The call needs the raw pointer from get(), as the standard smart pointers have no
        // ->* operator.
        const Command command =
            disable ? &DKServerConnection::disableAllWagons : &DKServerConnection::requestMessages;
        (s.connection.get()->*command)();
        // An unchanged count right after the call shows that the command registered no reply
        // handler. After a wait, other requests could have changed it.
        QCOMPARE(s.connection->pendingResponseCount(), pending);
        if (disable) {
            QCOMPARE(logTexts(KX::LogLevel::Info),
                     QStringList{"Disabling all wagons (there will be no confirmation)"});
        } else {
            QCOMPARE(DebugLines::lines(), QStringList{"Requesting messages..."});
        }
        QVERIFY(s.peer.waitForRequests(member, 1, 30000));
        const Request request = parsed(s.peer.requests(member).first());
        QCOMPARE(request.client_request().client_name(), deskName);
    }

    // The conversion on the wire: thousandths truncated toward zero, the
    // deadman as MOTION_ALLOWED or MOTION_NOT_ALLOWED, the playback "pb".
    void joystickOnTheWire_data()
    {
        QTest::addColumn<QList<double>>("speeds");
        QTest::addColumn<bool>("deadman");
        QTest::addColumn<QList<int>>("wire");
        // 1.0009 becomes 1000.9 thousandths and goes out as 1000, where rounding would give 1001.
        QTest::newRow("example") << QList<double>{0.5, -0.25, 0, 1.0009} << true
                                 << QList<int>{500, -250, 0, 1000};
        // The negative values tell truncation from rounding down: -0.0019 is -1.9 thousandths and
        // must become -1, not -2.
        QTest::newRow("truncation toward zero")
            << QList<double>{0.0019, -0.0019, 0.2999, -0.2999} << false << QList<int>{1, -1, 299, -299};
        // The fraction is dropped before the range is judged: 2147483647.5 thousandths become
        // 2147483647, the largest 32-bit value, and -2147483648.5 become -2147483648, the
        // smallest.
        QTest::newRow("32-bit limits") << QList<double>{2147483.6475, -2147483.6485, 0, 0} << true
                                       << QList<int>{2147483647, std::numeric_limits<int>::min(), 0, 0};
    }

    void joystickOnTheWire()
    {
        QFETCH(QList<double>, speeds);
        QFETCH(bool, deadman);
        QFETCH(QList<int>, wire);
        ConnectionSession s;
        QVERIFY(s.start(commandsHost));
        QVERIFY(s.connectAndRegister());
        s.connection->setJoyStick(speeds[0], speeds[1], speeds[2], speeds[3], deadman);
        QVERIFY(s.peer.waitForRequests(joystickMember, 1, 30000));
        const WagonServerPeer::Request received = s.peer.requests(joystickMember).first();
        // The joystick belongs to the client's playback and so travels in a group of its own,
        // apart from the client requests of the other commands.
        QCOMPARE(received.group, QStringLiteral("client_playback_request"));
        const Joystick sent = joystick(received);
        QCOMPARE(sent.speeds, wire);
        QCOMPARE(sent.deadman, int(deadman ? SetJoystick::MOTION_ALLOWED : SetJoystick::MOTION_NOT_ALLOWED));
        QCOMPARE(sent.client, QString::fromStdString(deskName));
        QCOMPARE(sent.playback, QStringLiteral("pb"));
        QCOMPARE(s.connection->pendingResponseCount() <= 1, true); // a status poll at most
    }

    // Speeds without a conversion send nothing and, for the auto-joystick,
    // leave the last speeds in force.
    void joystickWithoutConversion_data()
    {
        QTest::addColumn<double>("bad");
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinite") << -std::numeric_limits<double>::infinity();
        // 3e6 is 3000000000 thousandths, above the limit of 2147483647.
        QTest::newRow("beyond 32 bits") << 3e6;
        // Truncated, this is 2147483648 thousandths, one more than fits. The same magnitude with a
        // minus sign still fits and is sent in joystickOnTheWire().
        QTest::newRow("just beyond 32 bits") << 2147483.6485;
    }

    void joystickWithoutConversion()
    {
        QFETCH(double, bad);
        ConnectionSession s;
        QVERIFY(s.start(commandsHost));
        QVERIFY(s.connectAndRegister());
        DebugLines debug;
        // One bad speed among four good ones must hold back the whole command. The 0.1 in front
        // serves as a marker: had the command gone out, its first speed on the wire would be 100.
        s.connection->setJoyStick(0.1, bad, 0.3, 0.4, true);
        QCOMPARE(debug.count(QStringLiteral("Not sending joystick command:")), 1);
        // A valid set comes first, so that there is something to keep when the next call is
        // refused.
        s.connection->setNextJoyStick(1, 2, 3, 4);
        s.connection->setNextJoyStick(bad, 0, 0, 0);
        QCOMPARE(debug.count(QStringLiteral("Keeping the last joystick speeds:")), 1);
        // What goes out next is the auto-joystick's tick with the speeds
        // before the refused ones.
        s.connection->setAutoJoystick(true);
        QVERIFY(s.peer.waitForRequests(joystickMember, 1, 30000));
        s.connection->setAutoJoystick(false);
        const Joystick first = joystick(s.peer.requests(joystickMember).first());
        // Zeros are accepted too: on a slow machine the hold time can run out before the first
        // tick, and the auto-joystick then sends a release.
        QVERIFY(first.speeds == (QList<int>{1000, 2000, 3000, 4000}) ||
                first.speeds == (QList<int>{0, 0, 0, 0}));
        // Looks for the marker of the refused setJoyStick() in all that arrived. value(0) yields 0
        // for an empty list instead of failing on the access.
        for (const WagonServerPeer::Request &received : s.peer.requests(joystickMember))
            QVERIFY(joystick(received).speeds.value(0) != 100);
    }

    // setAutoJoystick(true) twice makes and starts one timer, false stops
    // it; its ticks carry the last speeds with the deadman held.
    void autoJoystickTimer()
    {
        ConnectionSession s;
        QVERIFY(s.start(commandsHost));
        QVERIFY(s.connectAndRegister());
        // The timer is made by the first setAutoJoystick(true), not along with the connection.
        QCOMPARE(joystickTimers(s.connection.get()).size(), 0);
        // Set before the start, so that the first tick already carries these speeds; the loop at
        // the end accepts no others before the change.
        s.connection->setNextJoyStick(0.5, -0.25, 0, 1.0009);
        s.connection->setAutoJoystick(true);
        s.connection->setAutoJoystick(true);
        QCOMPARE(joystickTimers(s.connection.get()).size(), 1);
        QTimer *timer = joystickTimers(s.connection.get()).first();
        QVERIFY(timer->isActive());
        QVERIFY(!timer->isSingleShot());
        QVERIFY(s.connection->autoJoystick());
        // Three requests from a single start show that the timer repeats.
        QVERIFY(s.peer.waitForRequests(joystickMember, 3, 30000));
        // Replaces the speeds while the timer runs; the next ticks must pick them up without a
        // restart.
        s.connection->setNextJoyStick(0.001, 0.002, 0.003, 0.004);
        QTRY_VERIFY_WITH_TIMEOUT(
            joystick(s.peer.requests(joystickMember).last()).speeds == (QList<int>{1, 2, 3, 4}), 30000);
        s.connection->setAutoJoystick(false);
        // Stopping leaves the timer in place as a child of the connection, so the pointer taken
        // earlier is still valid for the next check.
        QCOMPARE(joystickTimers(s.connection.get()).size(), 1);
        QVERIFY(!timer->isActive());
        // Ticks sent just before the stop may still be under way. Syncing with the peer first lets
        // them count in the number that must then stay the same for 400 ms.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("echo sync")));
        const int stopped = s.peer.requests(joystickMember).size();
        QTest::qWait(400);
        QCOMPARE(s.peer.requests(joystickMember).size(), stopped);

        // A test starved for the hold time may see the deadman let go.
        bool changed = false;
        // Goes through the ticks in the order received. Once the new speeds have been seen, a tick
        // with the old ones fails the test, so the change has to happen once and for good.
        // Released ticks must have zero speeds and are then skipped, as they say nothing about the
        // order.
        for (const WagonServerPeer::Request &received : s.peer.requests(joystickMember)) {
            const Joystick tick = joystick(received);
            if (tick.deadman == SetJoystick::MOTION_NOT_ALLOWED) {
                QCOMPARE(tick.speeds, (QList<int>{0, 0, 0, 0}));
                continue;
            }
            QCOMPARE(tick.deadman, int(SetJoystick::MOTION_ALLOWED));
            if (tick.speeds == (QList<int>{1, 2, 3, 4}))
                changed = true;
            else
                QVERIFY2(!changed && tick.speeds == (QList<int>{500, -250, 0, 1000}),
                         qPrintable(QString::number(tick.speeds.value(0))));
        }
    }

    // Without a new setNextJoyStick for the hold time the auto-joystick
    // lets go (zero speeds, motion not allowed) until the next call.
    void autoJoystickLetsGo()
    {
        ConnectionSession s;
        QVERIFY(s.start(commandsHost));
        QVERIFY(s.connectAndRegister());
        QElapsedTimer sinceCall;
        // Started before the call, so the measured time can't be shorter than the time since the
        // call. A release seen before the hold time is over therefore fails the check below,
        // however slow the machine is.
        sinceCall.start();
        s.connection->setNextJoyStick(1, 2, 3, 4);
        s.connection->setAutoJoystick(true);
        // Searches all requests and not just the last, since the release may already be followed
        // by further ticks.
        const auto released = [&s] {
            for (const WagonServerPeer::Request &received : s.peer.requests(joystickMember)) {
                if (joystick(received).deadman == SetJoystick::MOTION_NOT_ALLOWED)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(released(), 30000);
        // Seen no earlier than the hold time after the call.
        QVERIFY(sinceCall.elapsed() >= DKServerConnection::autoJoystickHoldMs);
        // Set by the first release. From then on a tick with the deadman held fails, because no
        // setNextJoyStick() has come in between that could have renewed the hold.
        bool letGo = false;
        for (const WagonServerPeer::Request &received : s.peer.requests(joystickMember)) {
            const Joystick tick = joystick(received);
            if (tick.deadman == SetJoystick::MOTION_NOT_ALLOWED) {
                letGo = true;
                QCOMPARE(tick.speeds, (QList<int>{0, 0, 0, 0}));
            } else {
                QVERIFY(!letGo);
                QCOMPARE(tick.deadman, int(SetJoystick::MOTION_ALLOWED));
                QCOMPARE(tick.speeds, (QList<int>{1000, 2000, 3000, 4000}));
            }
        }

        // The count so far, which makes the wait below insist on a tick received after the new
        // call. It also keeps last() from being called on an empty list, as && stops at the size
        // check.
        const int before = s.peer.requests(joystickMember).size();
        s.connection->setNextJoyStick(0.5, 0.5, 0.5, 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(s.peer.requests(joystickMember).size() > before &&
                                     joystick(s.peer.requests(joystickMember).last()).deadman ==
                                         SetJoystick::MOTION_ALLOWED,
                                 30000);
        QCOMPARE(joystick(s.peer.requests(joystickMember).last()).speeds, (QList<int>{500, 500, 500, 500}));
        s.connection->setAutoJoystick(false);
    }

    // Not registered, the auto-joystick sends nothing; once registered it
    // does.
    void autoJoystickUnregistered()
    {
        ConnectionSession s;
        QVERIFY(s.start(commandsHost));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer register_client_req reject")));
        s.connectToPeer();
        QVERIFY(s.waitForState(DKServerConnection::Connected));
        // Makes sure that the registration was really asked for, and so met the scripted
        // rejection, before the auto-joystick starts.
        QVERIFY(s.peer.waitForRequests(QStringLiteral("register_client_req"), 1, 30000));
        s.connection->setAutoJoystick(true);
        QElapsedTimer held;
        held.start();
        // Renewing the speeds every 50 ms keeps the auto-joystick supplied, so that its silence
        // comes from the missing registration. qWait() runs the event loop meanwhile, without
        // which the timer could not fire at all.
        while (held.elapsed() < 1000) {
            s.connection->setNextJoyStick(1, 1, 1, 1);
            QTest::qWait(50);
        }
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("echo sync")));
        QCOMPARE(s.peer.requests(joystickMember).size(), 0);
        // Still the single request from connecting: the client did not try to register again by
        // itself in that second, which would have disturbed the test.
        QCOMPARE(s.peer.requests(QStringLiteral("register_client_req")).size(), 1);

        // The script has to change before registerClient() asks again, or the second attempt would
        // be rejected like the first.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer register_client_req confirm")));
        s.connection->registerClient();
        QVERIFY(s.waitForState(DKServerConnection::Registered));
        // The auto-joystick has been on since before the registration and isn't switched on again;
        // the ticks must begin to go out by themselves.
        s.connection->setNextJoyStick(1, 1, 1, 1);
        QVERIFY(s.peer.waitForRequests(joystickMember, 1, 30000));
        QCOMPARE(joystick(s.peer.requests(joystickMember).first()).speeds,
                 (QList<int>{1000, 1000, 1000, 1000}));
        s.connection->setAutoJoystick(false);
    }
};

// A QCoreApplication is enough, as the tests need an event loop for timers and network but no
// windows. The moc file is included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(ServerCommandsTest)
#include "tst_servercommands.moc"
