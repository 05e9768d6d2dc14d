// test-labels: integration
// test-timeout: 600
#include <QtTest>

#include "wagon/connectionsession.h"
#include "wagon/debuglines.h"

#include "wagon/dkwagon.h"

#include <QElapsedTimer>
#include <QPointer>

using namespace kd::dornbeck::client_server_messages;

namespace {

const QString peerHost = QStringLiteral("127.0.53.1");
const QString alienHost = QStringLiteral("127.0.53.9");
// Set as the application name in initTestCase and expected back as the client name in requests,
// signals and log texts. The tests hand no name to connectAndRegister, so the two have to stay
// equal.
const QString appName = QStringLiteral("wagon-test-desk");

// The request a peer line framed, parsed.
Request parsedRequest(const WagonServerPeer::Request &received)
{
    Request request;
    // A frame holds four bytes before the payload and four after it, so the payload starts at
    // index 4 and is eight bytes shorter than the frame: a 20-byte frame gives 12 bytes. This fits
    // frames that carry a single request.
    const QByteArray payload = received.frame.mid(4, received.frame.size() - 8);
    request.ParseFromArray(payload.constData(), payload.size());
    return request;
}

QString quoted(const QString &text)
{
    // QDebug prints a QString between double quotes, whereas the log store keeps the bare text.
    // Tests that look for the same message in both places search the debug lines with this form
    // and the store with the plain one.
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// The server connection against the scripted wagon server: its life cycle
// from connect to registered and back, the registration replies, reply
// dispatch and re-registration, frames on UDP and TCP, and the link.
class ServerConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to happen before the first session registers, since the register request is expected
        // to carry this name.
        QCoreApplication::setApplicationName(appName);
        // QSignalSpy stores signal arguments as QVariants and needs the type known to the
        // meta-type system; without this the state arguments of stateChanged could not be read
        // back.
        qRegisterMetaType<KX::DKServerConnection::State>();
    }
    // Qt Test calls this before every test function and every data row. The log manager is one
    // shared instance, so texts left by an earlier row could satisfy a contains() check or spoil a
    // count such as the single refusal in whileConnecting.
    void init() { KX::LogManager::getInstance().clear(); }

    // Connect to registered: each state once in the table's order; the
    // register request is the first datagram (no sequence field on the
    // wire) and names the application, "pb" and "DK"; status requests
    // follow only once registered, their numbers rising by one.
    void lifeCycle()
    {
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        // Holding the confirmation back stretches the Registering state, so a poll that started
        // too early would get the time to show up. It has to be scripted before connecting, as the
        // register request follows the connection without a further call.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer register_client_req confirm late=1500")));
        QSignalSpy states(s.connection.get(), &DKServerConnection::stateChanged);
        QVERIFY(s.connectAndRegister());
        // Argument 0 of stateChanged is the state left and argument 1 the state entered.
        // Collecting argument 1 gives the path walked, and a state entered twice would make the
        // list too long and fail the comparison.
        QList<int> seen;
        for (const QList<QVariant> &args : states)
            seen << args.at(1).value<DKServerConnection::State>();
        QCOMPARE(seen, (QList<int>{DKServerConnection::Connecting, DKServerConnection::Connected,
                                   DKServerConnection::Registering, DKServerConnection::Registered}));
        // While the confirmation was late, nothing polled.
        const QList<WagonServerPeer::Request> all = s.peer.requests();
        // Guards the calls of first() below, which must not be made on an empty list.
        QVERIFY(!all.isEmpty());
        QCOMPARE(all.first().member, QStringLiteral("register_client_req"));
        QCOMPARE(all.first().sequenceNumber, 0u);
        // A protobuf key is the field number times 8 plus the wire type, so field 20 with a
        // length-delimited value gives 20 * 8 + 2 = 162. As a varint its low seven bits, 0x22,
        // come first with the continuation bit set: 0xA2. Had the sequence number been written, a
        // field 1 key would stand here instead.
        QCOMPARE(quint8(all.first().frame.at(4)), quint8(0xA2)); // field 20, not field 1
        const RegisterClientReq req = parsedRequest(all.first()).global_request().register_client_req();
        QCOMPARE(QString::fromStdString(req.client_name()), appName);
        QCOMPARE(QString::fromStdString(req.group_name()), QStringLiteral("DK"));
        QCOMPARE(req.playback_name_size(), 1);
        QCOMPARE(QString::fromStdString(req.playback_name(0)), QStringLiteral("pb"));
        QVERIFY(s.connection->isKeepAliveRunning());

        // Three polls are enough to show that the numbers rise steadily; more may have arrived by
        // the time the list is fetched, so the loop runs over its actual size.
        QVERIFY(s.peer.waitForRequests(QStringLiteral("server_status_req"), 3, 30000));
        const QList<WagonServerPeer::Request> polls = s.peer.requests(QStringLiteral("server_status_req"));
        // The register request used number 0, so the polls must carry 1, 2, 3 and so on. This also
        // proves that nothing else drew a number between registering and the last poll seen.
        for (int i = 0; i < polls.size(); ++i)
            QCOMPARE(polls.at(i).sequenceNumber, quint32(i + 1));
        QCOMPARE(parsedRequest(polls.first()).client_request().client_name(), appName.toStdString());

        s.connection->disconnectFromServer();
        QVERIFY(s.waitForState(DKServerConnection::Disconnected));
        QVERIFY(!s.connection->isKeepAliveRunning());
        // Counted once the state is Disconnected, so a poll sent before that point does not fail
        // the test. The pause that follows gives a timer that was still running the time to fire,
        // and the count must not have moved.
        const int after = s.peer.requests(QStringLiteral("server_status_req")).size();
        QTest::qWait(2500);
        QCOMPARE(s.peer.requests(QStringLiteral("server_status_req")).size(), after);
    }

    // A refused request still uses its number up: a keep-alive into the
    // unconnected socket fails with both lines, and the register request
    // then carries 1.
    void refusedRequestUsesItsNumber()
    {
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        {
            DebugLines debug;
            // Called before connectToPeer, when the UDP socket has no peer to write to. The write
            // therefore fails within the call and both lines can be checked at once, without
            // waiting for events.
            s.connection->sendKeepAlive();
            QCOMPARE(debug.count(QStringLiteral("Error writing to UDP socket:")), 1);
            QCOMPARE(debug.count(QStringLiteral("Error sending request!")), 1);
        }
        // A request that could not be sent must not leave a handler waiting for a reply that
        // cannot come.
        QCOMPARE(s.connection->pendingResponseCount(), 0);
        QVERIFY(s.connectAndRegister());
        // The failed keep-alive took number 0, so the register request gets 1. In lifeCycle, where
        // nothing goes before it, the same request carries 0.
        QCOMPARE(s.peer.requests().first().sequenceNumber, 1u);
    }

    // The answer column is appended to the peer's "answer register_client_req" command. Rows with
    // name=other must leave the connection waiting in Registering, while the rejections meant for
    // this client take it back to Connected; the last row covers a reason number that has no text
    // of its own.
    void registrationReplies_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("finalState");
        QTest::addColumn<QString>("reason");  // registerClientFinished's text; "-" for no signal
        QTest::addColumn<QString>("logText"); // the log store's text, also a debug line
        QTest::newRow("confirmation for another client")
            << "confirm name=other" << int(DKServerConnection::Registering) << "-"
            << "Ignoring Register Client confirmation for other client name: other";
        QTest::newRow("rejection for another client")
            << "reject name=other reason=1" << int(DKServerConnection::Registering) << "-"
            << "Ignoring Register Client rejection for other client name: other";
        QTest::newRow("client already exists")
            << "reject reason=1" << int(DKServerConnection::Connected) << "client already exists"
            << "Register Client rejected with reason client already exists";
        QTest::newRow("too many clients")
            << "reject reason=2" << int(DKServerConnection::Connected) << "too many clients"
            << "Register Client rejected with reason too many clients";
        QTest::newRow("unknown reason")
            << "reject reason=0" << int(DKServerConnection::Connected) << "unknown reason"
            << "Register Client rejected with reason unknown reason";
    }

    // Replies naming another client change nothing but their warning; a
    // rejection gives its reason text and the Connected state.
    void registrationReplies()
    {
        QFETCH(QString, answer);
        QFETCH(int, finalState);
        QFETCH(QString, reason);
        QFETCH(QString, logText);
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        // Scripted before connecting because the connection registers by itself once it is
        // connected; a later script could miss the request.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer register_client_req ") + answer));
        QSignalSpy finished(s.connection.get(), &DKServerConnection::registerClientFinished);
        DebugLines debug;
        s.connectToPeer();
        // The log line is the one sign that all rows share: a reply for another client emits no
        // signal and changes no state, so there is nothing else to wait for. The macro keeps
        // events running between its checks.
        QTRY_VERIFY_WITH_TIMEOUT(debug.count(quoted(logText)) == 1, 30000);
        QCOMPARE(int(s.connection->state()), finalState);
        QVERIFY(connectionLogTexts().contains(logText));
        // A reply for another client must leave the registration attempt open, so no finish is
        // reported and the name that was asked for stays set.
        if (reason == QLatin1String("-")) {
            QCOMPARE(finished.count(), 0);
            QCOMPARE(s.connection->clientName(), appName);
        } else {
            QCOMPARE(finished.count(), 1);
            // The signal still carries the name that was refused, although clientName() is empty
            // by the time it is checked. Its arguments are the client name, the success flag and
            // the reason text.
            QCOMPARE(finished.at(0).at(0).toString(), appName);
            QCOMPARE(finished.at(0).at(1).toBool(), false);
            QCOMPARE(finished.at(0).at(2).toString(), reason);
            QVERIFY(s.connection->clientName().isEmpty());
        }
        // Holds for every row: none of them reaches Registered, and polling belongs to that state
        // alone.
        QVERIFY(!s.connection->isKeepAliveRunning());
    }

    // A second registerClient while registered writes the refusal line and
    // sends nothing.
    void secondRegistrationRefused()
    {
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        QVERIFY(s.connectAndRegister());
        DebugLines debug;
        // The refusal is written within this call, so the line can be counted right away. The name
        // passed differs from the registered one, which shows that the old name is kept rather
        // than replaced.
        s.connection->registerClient(QStringLiteral("other"));
        QCOMPARE(
            debug.count(QStringLiteral("Not registering client with name other : already registered as ") +
                        appName),
            1);
        QCOMPARE(s.connection->clientName(), appName);
        QCOMPARE(s.connection->state(), DKServerConnection::Registered);
        // Nothing signals that a request was not sent. A round trip with the peer gives a wrongly
        // sent register request the time to show before the requests are counted; the one that
        // remains is from connectAndRegister.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("echo sync")));
        QCOMPARE(s.peer.requests(QStringLiteral("register_client_req")).size(), 1);
    }

    // The confirmed row expects an empty reason. The number 9 stands for a reason without a text
    // of its own and must come out as "unknown reason" instead of being dropped.
    void unregistration_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("reason");
        QTest::newRow("confirmed") << "confirm" << true << "";
        QTest::newRow("reserved wagon")
            << "reject reason=1" << false << "client had playback with reserved wagon";
        QTest::newRow("enabled wagon")
            << "reject reason=2" << false << "client had playback with enabled wagon";
        QTest::newRow("unknown") << "reject reason=9" << false << "unknown reason";
    }

    // A confirmation or a rejection of the unregister request both end the
    // registration: Connected, the name gone, polling stopped.
    void unregistration()
    {
        QFETCH(QString, answer);
        QFETCH(bool, success);
        QFETCH(QString, reason);
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer unregister_client_req ") + answer));
        QVERIFY(s.connectAndRegister());
        QSignalSpy finished(s.connection.get(), &DKServerConnection::unregisterClientFinished);
        s.connection->unregisterClient();
        // No events are processed between the call and this check, so the state must change inside
        // unregisterClient itself and not when the reply comes in.
        QCOMPARE(s.connection->state(), DKServerConnection::Unregistering);
        QVERIFY(s.waitForState(DKServerConnection::Connected));
        // There is no separate wait for the signal: it has to have been emitted by the time the
        // Connected state is seen. It still names the client, although clientName() is already
        // cleared.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), appName);
        QCOMPARE(finished.at(0).at(1).toBool(), success);
        QCOMPARE(finished.at(0).at(2).toString(), reason);
        QVERIFY(s.connection->clientName().isEmpty());
        QVERIFY(!s.connection->isKeepAliveRunning());
        // The problem text goes to the log store for a rejection only; the confirmed row has no
        // reason to report and is not checked for one.
        if (!success)
            QVERIFY(connectionLogTexts().contains(QStringLiteral("Problem while unregistering client: ") +
                                                  reason));
    }

    // A handler runs once; a reply without a handler that nothing acts on
    // gives the two "Ignored response:" lines and "Error processing
    // response!".
    void handlerRunsOnce()
    {
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        QVERIFY(s.connectAndRegister());
        int calls = 0;
        // The returned number is the one the request went out with. The peer leaves that request
        // unanswered, so the test decides when, and how often, a reply with this number arrives.
        const quint32 n = s.sendUnanswered([&calls](const Response &) { ++calls; });
        DebugLines debug;
        s.send({ConnectionReplies::messagesReply(n)});
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
        QCOMPARE(debug.count(QStringLiteral("Ignored response:")), 0);
        // The same reply once more. The first one used the handler up, so this one finds none, and
        // as nothing else acts on a messages reply it ends in the error path. The line waited for
        // next marks that it was dealt with.
        s.send({ConnectionReplies::messagesReply(n)});
        QTRY_COMPARE_WITH_TIMEOUT(debug.count(QStringLiteral("Error processing response!")), 1, 30000);
        QCOMPARE(calls, 1);
        // The text of the ignored message is expected in the line right after the heading. value()
        // returns an empty string past the end of the list, so a missing line fails the check
        // instead of going out of bounds.
        const int ignored = DebugLines::lines().indexOf(QStringLiteral("Ignored response:"));
        QVERIFY(ignored >= 0);
        QVERIFY(DebugLines::lines().value(ignored + 1).contains(QStringLiteral("get_messages_cnf")));
    }

    // "matched" tells whether the rejection carries the number of a request that still waits.
    // Reason 1 is used in all five groups but leads to a new registration in two of them, so the
    // rows pin down that group and reason decide together, and that matching plays no part in it.
    void reRegistration_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<bool>("registersAgain");
        QTest::newRow("client, matched") << "client" << 1 << true << true;
        QTest::newRow("client, unmatched") << "client" << 1 << false << true;
        QTest::newRow("client playback, matched") << "client_playback" << 1 << true << true;
        QTest::newRow("client playback, unmatched") << "client_playback" << 1 << false << true;
        QTest::newRow("client, not master") << "client" << 2 << false << false;
        QTest::newRow("client playback, other reason") << "client_playback" << 2 << false << false;
        QTest::newRow("global") << "global" << 1 << true << false;
        QTest::newRow("global, unmatched") << "global" << 1 << false << false;
        QTest::newRow("client wagon") << "client_wagon" << 1 << true << false;
        QTest::newRow("client wagon, unmatched") << "client_wagon" << 1 << false << false;
        QTest::newRow("playback wagon") << "playback_wagon" << 1 << true << false;
        QTest::newRow("playback wagon, unmatched") << "playback_wagon" << 1 << false << false;
    }

    // CLIENT_DOES_NOT_EXIST in the client or client-playback group
    // re-registers, matched or not; no other group rejection does.
    void reRegistration()
    {
        QFETCH(QString, group);
        QFETCH(int, reason);
        QFETCH(bool, matched);
        QFETCH(bool, registersAgain);
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        // With the polls left unanswered, the rejection sent below is the reply under test, and no
        // status reply adds debug lines or changes the state while the test counts them.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer server_status_req silent")));
        QVERIFY(s.connectAndRegister());
        int calls = 0;
        const quint32 n = s.sendUnanswered([&calls](const Response &) { ++calls; });
        DebugLines debug;
        // Adding 1000 gives a number far beyond those handed out so far, so no handler waits for
        // it: with n = 3 the rejection would carry 1003.
        s.send({ConnectionReplies::groupRejection(group, reason, matched ? n : n + 1000)});
        const QString line = QStringLiteral(
            "Error: CLIENT_DOES_NOT_EXIST received. This client is not registered anymore on the server");
        // Each outcome leaves a different trace, so each branch waits for its own: a second
        // register request, the handler's call, or one of two error lines. Checking before that
        // trace appears could pass simply because the rejection had not been read yet.
        if (registersAgain) {
            QVERIFY(s.peer.waitForRequests(QStringLiteral("register_client_req"), 2, 30000));
            QVERIFY(s.waitForState(DKServerConnection::Registered));
            QCOMPARE(debug.count(line), 1);
        } else if (matched) {
            QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
        } else if (group == QLatin1String("client")) {
            // A client-group rejection without a handler is reported, not ignored.
            QTRY_COMPARE_WITH_TIMEOUT(debug.count(QStringLiteral("Client request rejected:")), 1, 30000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(debug.count(QStringLiteral("Error processing response!")), 1, 30000);
        }
        // A matched rejection runs the waiting handler also in the rows that register again; the
        // new registration does not replace the call.
        QCOMPARE(calls, matched ? 1 : 0);
        if (!registersAgain) {
            QVERIFY(s.peer.scriptAndSync(QStringLiteral("echo sync")));
            QCOMPARE(debug.count(line), 0);
            QCOMPARE(s.connection->state(), DKServerConnection::Registered);
            QCOMPARE(s.peer.requests(QStringLiteral("register_client_req")).size(), 1);
        }
    }

    // A status reply that is a CLIENT_DOES_NOT_EXIST rejection reaches the
    // status handler first, then the connection registers again.
    void statusRejectionRunsHandlerFirst()
    {
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        // "next" scripts a single reply, unlike "answer". Once the connection has registered
        // again, its further polls are not rejected, so the test does not go round in circles.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("next server_status_req grouprej client reason=1")));
        // Collecting starts before connecting because the first poll, and with it the rejection,
        // may come before connectAndRegister returns.
        DebugLines debug;
        QVERIFY(s.connectAndRegister());
        QVERIFY(s.peer.waitForRequests(QStringLiteral("register_client_req"), 2, 30000));
        QVERIFY(s.waitForState(DKServerConnection::Registered));
        const QStringList lines = DebugLines::lines();
        // -1 means not seen yet. The loop keeps the first position of each line, so later repeats
        // do not disturb the order. The check that handler is at least 0 is needed, since any
        // position is greater than -1 and the order alone would pass without it.
        int handler = -1, again = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (handler < 0 && lines.at(i).startsWith(
                                   QStringLiteral("Error handling server status response: invalid reponse:")))
                handler = i;
            if (again < 0 && lines.at(i).startsWith(QStringLiteral("Error: CLIENT_DOES_NOT_EXIST received.")))
                again = i;
        }
        QVERIFY(handler >= 0);
        QVERIFY(again > handler);
    }

    // "handled" is the number of handlers expected to run. A wrong checksum costs the whole frame,
    // so both records are lost, whereas a record that does not parse costs only itself and the
    // good one behind it is still handled.
    void frames_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("records"); // 1: one good record; 2: two; 3: a bad record then a good one
        QTest::addColumn<int>("handled");
        QTest::addColumn<QString>("debugLine");
        QTest::newRow("udp, two records") << "udp"
                                          << "" << 2 << 2 << "";
        QTest::newRow("udp, wrong crc")
            << "udp"
            << "badcrc" << 2 << 0 << "Error decoding response: invalid checksum for message with length";
        QTest::newRow("udp, record does not parse") << "udp"
                                                    << "" << 3 << 1 << "Error parsing response!";
        QTest::newRow("tcp, two records") << "tcp"
                                          << "" << 2 << 2 << "";
        QTest::newRow("tcp, split") << "tcp"
                                    << "split=5" << 2 << 2 << "";
        QTest::newRow("tcp, record does not parse") << "tcp"
                                                    << "" << 3 << 1 << "Error parsing response!";
    }

    // Frames of several records, wrong checksums and records that do not
    // parse, on UDP and TCP (a frame split over two writes included).
    void frames()
    {
        QFETCH(QString, via);
        QFETCH(QString, options);
        QFETCH(int, records);
        QFETCH(int, handled);
        QFETCH(QString, debugLine);
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        QVERIFY(s.connectAndRegister());
        int calls = 0;
        // Two requests wait at once, so each record of a frame has its own handler to reach. With
        // the bad record in first place, request a stays unanswered and one call remains.
        const quint32 a = s.sendUnanswered([&calls](const Response &) { ++calls; });
        const quint32 b = s.sendUnanswered([&calls](const Response &) { ++calls; });
        QStringList hexRecords;
        // A single 0xFF byte is the start of a varint whose continuation bit promises a further
        // byte. None follows, so protobuf cannot parse the record.
        if (records == 3)
            hexRecords << QStringLiteral("ff");
        else
            hexRecords << ConnectionReplies::hex(ConnectionReplies::messagesReply(a));
        hexRecords << ConnectionReplies::hex(ConnectionReplies::messagesReply(b));
        DebugLines debug;
        // Commas join records inside one frame. With empty options the command simply has two
        // spaces in a row.
        QVERIFY(
            s.peer.scriptAndSync(QStringLiteral("send %1 %2 %3").arg(via, options, hexRecords.join(','))));
        if (!debugLine.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(debug.count(debugLine) == 1, 30000);
        if (handled > 0)
            QTRY_COMPARE_WITH_TIMEOUT(calls, handled, 30000);
        // Covers the rows that expect no call as well. They have waited for their debug line
        // first, so the frame has been read and rejected by now.
        QCOMPARE(calls, handled);
    }

    // Two frames in one TCP write are both read, in order.
    void tcpFramesMerged()
    {
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        QVERIFY(s.connectAndRegister());
        QList<quint32> order;
        const quint32 a = s.sendUnanswered([&order](const Response &r) { order << r.sequence_number(); });
        const quint32 b = s.sendUnanswered([&order](const Response &r) { order << r.sequence_number(); });
        // A plus sign joins two complete frames into one write, unlike the comma in frames(),
        // which puts records into one frame. A reader that takes a single frame for each readyRead
        // would leave the second one in its buffer.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("send tcp %1+%2")
                                         .arg(ConnectionReplies::hex(ConnectionReplies::messagesReply(a)),
                                              ConnectionReplies::hex(ConnectionReplies::messagesReply(b)))));
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 30000);
        QCOMPARE(order, (QList<quint32>{a, b}));
    }

    // Replies from another UDP port of the server's address and from
    // another loopback address never reach the connection.
    void otherSendersNeverArrive()
    {
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        QVERIFY(s.connectAndRegister());
        QStringList from;
        // The handler notes the client name in the reply, which is how the test tells the
        // strangers' replies from the server's.
        const quint32 n = s.sendUnanswered([&from](const Response &r) {
            from << QString::fromStdString(r.client_response().client_name());
        });
        DebugLines debug;
        // The foreign reply carries the correct number and would be accepted from the server. The
        // sender is therefore the one thing that can keep it out.
        const QString stranger = ConnectionReplies::hex(ConnectionReplies::messagesReply(n, "stranger"));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("other ") + stranger));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("alien %1 %2").arg(alienHost, stranger)));
        // The absence of a reply cannot be waited for, so the test allows a fixed time in which a
        // delivered one would have reached the handler.
        QTest::qWait(500);
        QVERIFY(from.isEmpty());
        // The handler must still be waiting: the strangers' replies have not used it up. That they
        // left no "Ignored response:" line shows that they were not dispatched at all, rather than
        // dispatched and dropped.
        s.send({ConnectionReplies::messagesReply(n, "server")});
        QTRY_COMPARE_WITH_TIMEOUT(from.size(), 1, 30000);
        QCOMPARE(from, QStringList{QStringLiteral("server")});
        QCOMPARE(debug.count(QStringLiteral("Ignored response:")), 0);
    }

    // A TCP drop while registered: the wagons go first, then the state,
    // then disconnectedFromServer; the wagon objects are deleted.
    void tcpDropWhileRegistered()
    {
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("status wagons=1,2")));
        QVERIFY(s.connectAndRegister());
        // The wagons come with the first status reply, which may arrive after the registration has
        // ended, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(s.connection->wagonIds().size(), 2, 30000);
        // A QPointer turns null when its object is deleted, which is how the end of the test can
        // tell deletion from mere removal from the list.
        QPointer<KX::DKWagon> one = s.connection->wagon(1);
        QStringList order;
        DKServerConnection *c = s.connection.get();
        // Connected only after the wagons have arrived, so the recorded order holds the signals of
        // the drop and not those of the first status reply.
        QObject::connect(c, &DKServerConnection::wagonsWillChange, [&order] { order << "wagonsWillChange"; });
        QObject::connect(c, &DKServerConnection::wagonsChanged, [&order] { order << "wagonsChanged"; });
        QObject::connect(c, &DKServerConnection::stateChanged,
                         [&order](DKServerConnection::State from, DKServerConnection::State to) {
                             order << QStringLiteral("stateChanged %1 %2").arg(int(from)).arg(int(to));
                         });
        QObject::connect(c, &DKServerConnection::disconnectedFromServer,
                         [&order](const QString &) { order << "disconnectedFromServer"; });
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("closetcp")));
        QVERIFY(s.waitForState(DKServerConnection::Disconnected));
        // In "stateChanged 6 0" the 6 is Registered and the 0 is Disconnected. The numbers follow
        // the order of the State enum, so inserting a state there means changing this text.
        QCOMPARE(order, (QStringList{"wagonsWillChange", "wagonsChanged", "stateChanged 6 0",
                                     "disconnectedFromServer"}));
        QVERIFY(one.isNull());
        QVERIFY(s.connection->clientName().isEmpty());
        QVERIFY(!s.connection->isKeepAliveRunning());
        QVERIFY(s.connection->serverAddress().isEmpty());
    }

    void disconnectWhileRegistered_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered") << true;
        QTest::newRow("silent") << false;
    }

    // disconnectFromServer while registered sends the unregister request
    // and returns after its reply, or after about 2000 ms without one.
    void disconnectWhileRegistered()
    {
        QFETCH(bool, answered);
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        if (!answered)
            QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer unregister_client_req silent")));
        QVERIFY(s.connectAndRegister());
        QSignalSpy finished(s.connection.get(), &DKServerConnection::unregisterClientFinished);
        QElapsedTimer took;
        took.start();
        s.connection->disconnectFromServer();
        // Read directly after the call, before any check or wait can add to the time.
        const qint64 ms = took.elapsed();
        // In the answered row the signal has to be there although the test has not run the event
        // loop itself, so disconnectFromServer must process the reply before it returns. Without a
        // reply no finish is reported.
        QCOMPARE(finished.count(), answered ? 1 : 0);
        // 100 ms below the nominal wait, as timers may fire a little early. There is no upper
        // bound, so a slow machine does not fail the test.
        if (!answered)
            QVERIFY2(ms >= 1900, qPrintable(QString::number(ms)));
        // The TCP socket may close at once and report it within the call.
        QVERIFY(s.connection->state() == DKServerConnection::Disconnecting ||
                s.connection->state() == DKServerConnection::Disconnected);
        // Holds in both rows: an unanswered request was sent all the same.
        QVERIFY(s.peer.waitForRequests(QStringLiteral("unregister_client_req"), 1, 30000));
        QVERIFY(s.waitForState(DKServerConnection::Disconnected));
    }

    // While connecting, disconnectFromServer does nothing and a second
    // connectToServer is refused.
    void whileConnecting()
    {
        ConnectionSession s;
        QVERIFY(s.start(peerHost));
        QSignalSpy finished(s.connection.get(), &DKServerConnection::connectToServerFinished);
        s.connectToPeer();
        QCOMPARE(s.connection->state(), DKServerConnection::Connecting);
        // Must neither abort the attempt nor change the state. That the first attempt still
        // reaches Registered further down is the second half of this check.
        s.connection->disconnectFromServer();
        QCOMPARE(s.connection->state(), DKServerConnection::Connecting);
        s.connectToPeer();
        // The refusal arrives within the second call as a finish with false. The first attempt is
        // still open, so its own finish has not been counted yet.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("Needs to be disconnected"));
        const QStringList refusals = connectionLogTexts().filter(
            QStringLiteral("Cannot connect to server: needs to be disconnected."));
        QCOMPARE(refusals.size(), 1);
        // How far the socket has got depends on timing: it may still be looking up the host or
        // already be connecting. Both states are accepted, and any other fails with the whole text
        // shown.
        QVERIFY2(
            refusals.first().endsWith(
                QStringLiteral(" - TCP socket state: %1").arg(int(QAbstractSocket::ConnectingState))) ||
                refusals.first().endsWith(
                    QStringLiteral(" - TCP socket state: %1").arg(int(QAbstractSocket::HostLookupState))),
            qPrintable(refusals.first()));
        QVERIFY(s.waitForState(DKServerConnection::Registered));
        // One finish for each call of connectToPeer: the refused second call reported first, the
        // successful first call last.
        QCOMPARE(finished.count(), 2);
        QCOMPARE(finished.at(1).at(0).toBool(), true);
    }

    // The meta-object lists the fifteen signals in order, those with a
    // defaulted error text twice.
    void signalsInOrder()
    {
        QStringList names;
        const QMetaObject &meta = DKServerConnection::staticMetaObject;
        // Starting at methodOffset() leaves out the methods inherited from the base class, so
        // signals such as destroyed do not appear in the list.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            // For a signal with a default argument, moc adds a second entry without that argument.
            // The fifteen signals, five of them with a default, therefore give twenty names.
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                names << QString::fromLatin1(meta.method(i).name());
        }
        // The entries follow the order of declaration in the class. Adding, moving or removing a
        // signal, or giving one a default argument, changes this list.
        QCOMPARE(names, (QStringList{"stateChanged",
                                     "serverStatusChanged",
                                     "wagonsWillChange",
                                     "wagonsChanged",
                                     "connectToServerStarted",
                                     "connectToServerFinished",
                                     "connectToServerFinished",
                                     "disconnectedFromServer",
                                     "disconnectedFromServer",
                                     "registerClientStarted",
                                     "registerClientFinished",
                                     "registerClientFinished",
                                     "unregisterClientStarted",
                                     "unregisterClientFinished",
                                     "unregisterClientFinished",
                                     "scanForControllersStarted",
                                     "scanForControllersFinished",
                                     "scanForControllersFinished",
                                     "newControllerFound",
                                     "controllerUpdated"}));
    }
};

// Runs the private slots in their order of declaration under a QCoreApplication, so no display is
// needed. The moc include below has to stay, because the class with Q_OBJECT is defined in this
// source and not in a header.
QTEST_GUILESS_MAIN(ServerConnectionTest)
#include "tst_serverconnection.moc"
