// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "comms/intercom/radioserver.h"
#include "comms/intercom/radioserverslot.h"
#include "comms/intercom/radioserversocket.h"

#include "framework/radiotestpeers.h"
#include "framework/testenv.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <memory>

using RadioTest::BackEnd;
using RadioTest::MessageLog;
using RadioTest::RawStation;

// The intercom server in this process on a loopback port of its own,
// spoken to by raw sockets: the relay, the password and credential rules,
// the framing, the credential reply and the receive bound.
class TestRadioServer : public QObject
{
    Q_OBJECT

private:
    // Holds the settings and access objects that the server is given as raw pointers, so it has to
    // exist before the server and outlive it. Declared ahead of m_server, it is also destroyed
    // after it.
    std::unique_ptr<BackEnd> m_backEnd;
    std::unique_ptr<RadioServer> m_server;
    // Set by startServer() for each test, because the port is picked anew on every start.
    quint16 m_port = 0;

    // Asks for port 0, so the system picks a free port. listenAttempted() turns true after a
    // failed attempt too, so only a port other than 0 shows that the server listens. A check that
    // fails here fails init(), and QtTest then skips the test function.
    void startServer()
    {
        m_server.reset(new RadioServer(m_backEnd->settings.get(), m_backEnd->access.get(), nullptr,
                                       QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QTRY_VERIFY_WITH_TIMEOUT(m_server->listenAttempted(), 10000);
        m_port = m_server->serverPort();
        QVERIFY(m_port != 0);
    }
    // A station that connected and whose login the server checked (its
    // credential reply came back; it is taken off the received list).
    void logIn(RawStation &station, const QString &user)
    {
        // An open connection is kept, so a station can log in a second time over the same socket,
        // as the tests below do after a refused login or a malformed piece.
        if (station.socket.state() != QAbstractSocket::ConnectedState)
            QVERIFY(station.connectTo(m_port));
        // The reply is recognised by position, as the next packet after those already received. No
        // relay may therefore be on its way to this station while it logs in.
        const int before = station.received.size();
        station.send({{QStringLiteral("access"), m_backEnd->credentials(user)},
                      {QStringLiteral("password"), m_backEnd->settings->appPass()},
                      {QStringLiteral("send-credentials"), true}});
        QVERIFY(station.waitFor(before + 1));
        QCOMPARE(station.received.last().value("access-name").toString(), user);
        // Both lists are cut together, so that index 0 of received and of raw still means the
        // first relayed packet.
        station.received.removeLast();
        station.raw.removeLast();
    }
    // Carries the credentials along with the text, so a single packet can both log a station in
    // and be relayed. The password is left empty; a test that sets a server password has to
    // replace it.
    QJsonObject chat(const QString &user, const QString &text) const
    {
        return {{QStringLiteral("access"), m_backEnd->credentials(user)},
                {QStringLiteral("password"), QString()},
                {QStringLiteral("message-data"), text}};
    }

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }
    void init()
    {
        m_backEnd.reset(new BackEnd);
        startServer();
    }
    void cleanup()
    {
        // The server goes first, since it was built on raw pointers into m_backEnd.
        m_server.reset();
        m_backEnd.reset();
    }

    void relaysToTheOtherStationOnly_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QJsonObject>("expected");
        // The length is given because the data begins with a zero byte; without it QByteArray
        // would stop there and the sample would be empty.
        const QString samples =
            QString::fromLatin1(QByteArray("\x00\x00\x80\x3f\x00\x00\x00\xbf", 8).toBase64());
        QTest::newRow("chat") << QJsonObject{{"message-data", "hello {there}"}}
                              << QJsonObject{{"message-data", "hello {there}"},
                                             {"user", "designer"},
                                             {"location", ""}};
        QTest::newRow("audio") << QJsonObject{{"audio-data", samples}}
                               << QJsonObject{
                                      {"audio-data", samples}, {"user", "designer"}, {"location", ""}};
        // With both fields present, only the audio is expected to be relayed; the text is dropped,
        // not sent as a second packet.
        QTest::newRow("audio wins over chat")
            << QJsonObject{{"audio-data", samples}, {"message-data", "lost"}}
            << QJsonObject{{"audio-data", samples}, {"user", "designer"}, {"location", ""}};
        // Audio counts only as a string. The number 12 is passed over, so the text is relayed and
        // no audio-data field appears in the result.
        QTest::newRow("number as audio falls through to chat")
            << QJsonObject{{"audio-data", 12}, {"message-data", "kept"}}
            << QJsonObject{{"message-data", "kept"}, {"user", "designer"}, {"location", ""}};
        // The text contains {_}, which is also part of the mark that ends a packet on the wire. It
        // must arrive as one packet with the text unchanged.
        QTest::newRow("separator inside a text")
            << QJsonObject{{"message-data", "a{_}b"}}
            << QJsonObject{{"message-data", "a{_}b"}, {"user", "designer"}, {"location", ""}};
    }
    void relaysToTheOtherStationOnly()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QJsonObject, expected);
        RawStation a, b;
        logIn(a, QStringLiteral("designer"));
        logIn(b, QStringLiteral("operator"));
        QJsonObject packet = payload;
        packet.insert(QStringLiteral("access"), m_backEnd->credentials(QStringLiteral("designer")));
        packet.insert(QStringLiteral("password"), QString());
        b.send(chat(QStringLiteral("operator"), QStringLiteral("ready")));
        QVERIFY(a.waitFor(1));
        a.send(packet);
        QVERIFY(b.waitFor(1));
        // Compares the whole object, so an extra field fails the row just as a missing or altered
        // one does. The user name comes from the login, as the payload has none.
        QCOMPARE(b.received.first(), expected);
        // Only what the server builds leaves it: no credentials, no password.
        QVERIFY(!b.raw.first().contains("access\""));
        QVERIFY(!b.raw.first().contains("password"));
        // a got b's text and nothing of its own.
        b.send(chat(QStringLiteral("operator"), QStringLiteral("back")));
        // b answers only after it has a's packet. An echo of that packet to a would take a place
        // in this list and upset the two texts expected at index 0 and 1.
        QVERIFY(a.waitFor(2));
        QCOMPARE(a.received.at(0).value("message-data").toString(), QStringLiteral("ready"));
        QCOMPARE(a.received.at(1).value("message-data").toString(), QStringLiteral("back"));
        QCOMPARE(a.received.at(1).value("user").toString(), QStringLiteral("operator"));
    }

    void unauthenticatedStationsNeitherReceiveNorSend_data()
    {
        QTest::addColumn<QJsonObject>("login");
        QTest::newRow("no access object") << QJsonObject{{"password", ""}};
        QTest::newRow("unknown user") << QJsonObject{
            {"password", ""}, {"access", QJsonObject{{"username", "nobody"}, {"password", "x"}}}};
        QTest::newRow("access not an object") << QJsonObject{{"password", ""}, {"access", "designer"}};
    }
    // Shows both directions by position: nothing c sent before its login may turn up at b, and
    // nothing relayed before that login may turn up at c.
    void unauthenticatedStationsNeitherReceiveNorSend()
    {
        QFETCH(QJsonObject, login);
        RawStation a, b, c;
        logIn(a, QStringLiteral("designer"));
        logIn(b, QStringLiteral("operator"));
        // Connects without logIn(), which would wait for a reply naming the user and fail for
        // these logins.
        QVERIFY(c.connectTo(m_port));
        c.send(login);
        QJsonObject fromC = login;
        fromC.insert(QStringLiteral("message-data"), QStringLiteral("from c"));
        // Repeats the refused login together with a text, so the text comes with the same
        // credentials the server has just turned down.
        c.send(fromC);
        a.send(chat(QStringLiteral("designer"), QStringLiteral("one")));
        QVERIFY(b.waitFor(1));
        QCOMPARE(b.received.first().value("message-data").toString(), QStringLiteral("one"));
        // c logs in now: the first thing it gets is what came after.
        logIn(c, QStringLiteral("viewer"));
        c.send(chat(QStringLiteral("viewer"), QStringLiteral("c in")));
        QVERIFY(b.waitFor(2));
        a.send(chat(QStringLiteral("designer"), QStringLiteral("two")));
        QVERIFY(c.waitFor(1));
        // Had "one" been relayed to c before its login, it would stand here instead of "two".
        QCOMPARE(c.received.first().value("message-data").toString(), QStringLiteral("two"));
        QVERIFY(b.waitFor(3));
        // b ends up with "one", "c in" and "two". A relayed "from c" would shift these places.
        QCOMPARE(b.received.at(1).value("message-data").toString(), QStringLiteral("c in"));
    }

    void serverPassword_data()
    {
        QTest::addColumn<QString>("serverPassword");
        QTest::addColumn<QJsonValue>("given"); // undefined: left out
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none set, none given") << QString() << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("none set, any given") << QString() << QJsonValue("whatever") << true;
        QTest::newRow("set, equal") << QStringLiteral("S3cret") << QJsonValue("S3cret") << true;
        QTest::newRow("set, missing")
            << QStringLiteral("S3cret") << QJsonValue(QJsonValue::Undefined) << false;
        // A number is no password: the value must be a string equal to the one set, with case
        // counting as the next row shows.
        QTest::newRow("set, number") << QStringLiteral("S3cret") << QJsonValue(7) << false;
        QTest::newRow("set, other case") << QStringLiteral("S3cret") << QJsonValue("s3cret") << false;
        QTest::newRow("set, empty") << QStringLiteral("S3cret") << QJsonValue("") << false;
    }
    void serverPassword()
    {
        QFETCH(QString, serverPassword);
        QFETCH(QJsonValue, given);
        QFETCH(bool, accepted);
        // Changed after init() has started the server, so the new password has to apply to a
        // server already running.
        m_backEnd->settings->setAppPass(serverPassword);
        RawStation a, b;
        // Only connected, not logged in: the packet under test is then the first one a sends, and
        // it brings login, password and text at once.
        QVERIFY(a.connectTo(m_port));
        logIn(b, QStringLiteral("operator"));
        QJsonObject packet = chat(QStringLiteral("designer"), QStringLiteral("hi"));
        packet.remove(QStringLiteral("password"));
        // An undefined value leaves the field out altogether, which is a different case from the
        // row that sends an empty string.
        if (!given.isUndefined())
            packet.insert(QStringLiteral("password"), given);
        a.send(packet);
        if (accepted) {
            QVERIFY(b.waitFor(1));
            QCOMPARE(b.received.at(0).value("message-data").toString(), QStringLiteral("hi"));
            QCOMPARE(a.socket.state(), QAbstractSocket::ConnectedState);
        } else {
            // A wrong server password ends the connection, whereas a station with wrong user
            // credentials stays connected and may log in later.
            QVERIFY(a.waitClosed());
            // Nothing was relayed: b's next packet is a marker from a third
            // station.
            RawStation c;
            logIn(c, QStringLiteral("viewer"));
            QJsonObject marker = chat(QStringLiteral("viewer"), QStringLiteral("marker"));
            // chat() leaves the password empty, and with a server password set the marker itself
            // would be refused.
            marker.insert(QStringLiteral("password"), serverPassword);
            c.send(marker);
            QVERIFY(b.waitFor(1));
            QCOMPARE(b.received.at(0).value("message-data").toString(), QStringLiteral("marker"));
        }
    }

    void malformedPieceIsDumpedMaskedAndLogsOut_data()
    {
        QTest::addColumn<QByteArray>("piece");
        // Lacks the closing brace, so it does not parse, yet it contains a password that the dump
        // in the log must not show.
        QTest::newRow("not json") << QByteArray("{\"password\":\"Pw-9f3k\",\"message-data\":\"x\"");
        QTest::newRow("empty") << QByteArray();
        // Valid JSON, but not an object. It logs the station out like the others, though no dump
        // is checked for it below.
        QTest::newRow("array") << QByteArray("[1,2]");
    }
    void malformedPieceIsDumpedMaskedAndLogsOut()
    {
        QFETCH(QByteArray, piece);
        // Created before any piece is sent, so that it is there when the server writes its dump.
        MessageLog log;
        RawStation a, b;
        logIn(a, QStringLiteral("designer"));
        logIn(b, QStringLiteral("operator"));
        b.send(chat(QStringLiteral("operator"), QStringLiteral("first")));
        QVERIFY(a.waitFor(1));
        // The end mark is added by hand, so the server takes the piece as finished. In the empty
        // row the mark is all that is sent.
        a.sendRaw(piece + "{_} ");
        // The piece logged a out (its reply, handled after the piece, says
        // so): b's next text does not reach it.
        a.send({{QStringLiteral("password"), QString()}, {QStringLiteral("send-credentials"), true}});
        QVERIFY(a.waitFor(2));
        // Index 0 holds "first", so the reply is at index 1. The level "none" shows that the login
        // made earlier on this connection is gone.
        QCOMPARE(a.received.at(1).value("access-credentials").toString(), QStringLiteral("none"));
        b.send(chat(QStringLiteral("operator"), QStringLiteral("missed")));
        // Used as a barrier: packets of one connection are handled in order, so b's reply means
        // "missed" has been dealt with before a logs in again.
        logIn(b, QStringLiteral("operator"));
        // A login brings the relays back.
        logIn(a, QStringLiteral("designer"));
        b.send(chat(QStringLiteral("operator"), QStringLiteral("again")));
        QVERIFY(a.waitFor(3));
        // The list is "first", the reply, then "again". Had "missed" been relayed to a, it would
        // be at index 2.
        QCOMPARE(a.received.at(2).value("message-data").toString(), QStringLiteral("again"));
        QCOMPARE(a.socket.state(), QAbstractSocket::ConnectedState);
        if (piece != "[1,2]") {
            QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("====ERROR:SERVER:END====")), 10000);
            QVERIFY(log.text().contains(QStringLiteral("====ERROR:SERVER:START====")));
        }
        // Only the "not json" row sends this password; there the wait above has made sure the dump
        // is complete before it is searched.
        QVERIFY(!log.text().contains(QStringLiteral("Pw-9f3k")));
    }

    void splitAndBatchedData()
    {
        RawStation a, b;
        logIn(a, QStringLiteral("designer"));
        logIn(b, QStringLiteral("operator"));
        b.send(chat(QStringLiteral("operator"), QStringLiteral("ready")));
        QVERIFY(a.waitFor(1));
        const QByteArray one = Utils::jsonToPacket(chat(QStringLiteral("designer"), QStringLiteral("one")));
        const QByteArray two = Utils::jsonToPacket(chat(QStringLiteral("designer"), QStringLiteral("two")));
        const QByteArray three =
            Utils::jsonToPacket(chat(QStringLiteral("designer"), QStringLiteral("three")));
        // Split inside the separator, then two packets in one write.
        const int cut = one.size() - 2;
        a.sendRaw(one.left(cut));
        // Runs the event loop long enough for a wrongly early relay to show up. The server has to
        // keep the incomplete packet until the rest arrives.
        QTest::qWait(100);
        QCOMPARE(b.received.size(), 0);
        // The last two bytes of "one" complete it, and the same write brings two whole packets.
        // All three must come out separately and in order.
        a.sendRaw(one.mid(cut) + two + three);
        QVERIFY(b.waitFor(3));
        QCOMPARE(b.received.at(0).value("message-data").toString(), QStringLiteral("one"));
        QCOMPARE(b.received.at(1).value("message-data").toString(), QStringLiteral("two"));
        QCOMPARE(b.received.at(2).value("message-data").toString(), QStringLiteral("three"));
    }

    void credentialReplyNeverCarriesTheKey_data()
    {
        QTest::addColumn<QJsonValue>("access"); // undefined: left out
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("name");
        // QtTest calls a data function before init(), so m_backEnd is not set here and the
        // credentials need a back end of their own.
        BackEnd backEnd; // same settings folder: the same signing key
        QTest::newRow("no login yet") << QJsonValue(QJsonValue::Undefined) << "none"
                                      << "";
        QTest::newRow("failed check")
            << QJsonValue(backEnd.credentials(QStringLiteral("designer"), QStringLiteral("wrong"))) << "none"
            << "";
        QTest::newRow("usb key of nobody") << QJsonValue(QJsonObject{{"usbkey", "not-signed"}}) << "none"
                                           << "";
        QTest::newRow("good login") << QJsonValue(backEnd.credentials(QStringLiteral("designer")))
                                    << "designer"
                                    << "designer";
    }
    void credentialReplyNeverCarriesTheKey()
    {
        QFETCH(QJsonValue, access);
        QFETCH(QString, level);
        QFETCH(QString, name);
        RawStation a;
        // Connects directly, because logIn() would take the reply off the list and this test is
        // about that reply.
        QVERIFY(a.connectTo(m_port));
        QJsonObject packet{{QStringLiteral("password"), QString()},
                           {QStringLiteral("send-credentials"), true}};
        if (!access.isUndefined())
            packet.insert(QStringLiteral("access"), access);
        a.send(packet);
        QVERIFY(a.waitFor(1));
        const QJsonObject reply = a.received.first();
        // keys() returns the names sorted, so the expected list is in alphabetical order. A
        // further field in the reply would fail here.
        QCOMPARE(reply.keys(), (QStringList{"access-credentials", "access-key", "access-name"}));
        QCOMPARE(reply.value("access-credentials").toString(), level);
        // The field is present but empty in all rows, the successful login included.
        QCOMPARE(reply.value("access-key").toString(), QString());
        QCOMPARE(reply.value("access-name").toString(), name);
    }

    void unfinishedPacketPastTheBoundClosesTheConnection()
    {
        RawStation a;
        QVERIFY(a.connectTo(m_port));
        // Blocks of plain x without an end mark: to the server they are one packet that never
        // finishes.
        const QByteArray block(64 * 1024, 'x');
        // Sends at most 2 MiB, which is 32 blocks of 64 KiB, and stops early once the socket is
        // seen to be closed.
        for (int sent = 0; sent < 2 * 1024 * 1024 && a.socket.state() == QAbstractSocket::ConnectedState;
             sent += block.size()) {
            a.socket.write(block);
            // Pushes the block out and lets the socket notice a close by the server, which the
            // loop condition relies on.
            a.socket.waitForBytesWritten(1000);
        }
        QVERIFY(a.waitClosed(20000));
        // The server goes on serving.
        RawStation b, c;
        logIn(b, QStringLiteral("designer"));
        logIn(c, QStringLiteral("operator"));
        c.send(chat(QStringLiteral("operator"), QStringLiteral("still here")));
        QVERIFY(b.waitFor(1));
    }

    void disconnectedStationLeavesTheList()
    {
        // Uses the socket class directly in this thread, without RadioServer around it, so that
        // its signal and its slot list can be looked at here.
        RadioServerSocket socket(m_backEnd->settings.get(), m_backEnd->access.get(), nullptr,
                                 QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QSignalSpy listening(&socket, &RadioServerSocket::listening);
        socket.start();
        // Checked without waiting: start() has to emit the signal before it returns.
        QCOMPARE(listening.count(), 1);
        const quint16 port = socket.serverPort();
        QVERIFY(port != 0);
        // A second start does nothing: the same listener, no new attempt.
        socket.start();
        QCOMPARE(listening.count(), 1);
        QCOMPARE(socket.serverPort(), port);
        {
            // Lives only in this block; its destruction closes the connection, which the check
            // after the block waits to see in the list.
            RawStation a;
            QVERIFY(a.connectTo(port));
            QTRY_COMPARE_WITH_TIMEOUT(socket.slotList().size(), 1, 10000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(socket.slotList().size(), 0, 10000);
    }

    void listenFailureLeavesTheServerWithoutListener()
    {
        QTcpServer holder;
        // Keeps the port occupied for the whole test, so the second server cannot listen on it.
        QVERIFY(holder.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        RadioServer second(m_backEnd->settings.get(), m_backEnd->access.get(), nullptr,
                           QHostAddress(QStringLiteral("127.0.0.1")), holder.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(second.listenAttempted(), 10000);
        // After a failed attempt the port stays 0 while the server itself keeps running, which is
        // why startServer() checks the port as well as the attempt.
        QCOMPARE(second.serverPort(), quint16(0));
        QVERIFY(second.isRunning());
    }
};

QTEST_MAIN(TestRadioServer)
#include "tst_radioserver.moc"
