// test-labels: integration
// test-timeout: 400
#include <QtTest>

#include "comms/intercom/audioinput.h"
#include "comms/intercom/radioclientconnection.h"
#include "comms/intercom/radiocredentials.h"
#include "comms/radioclient.h"

#include "framework/blackholelistener.h"
#include "framework/radiotestpeers.h"
#include "framework/scriptedaudiodevice.h"
#include "framework/testenv.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>

#include <memory>

using RadioTest::BackEnd;

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

// Every link in these tests gets its target here, so none depends on a default port or address.
// The remaining options keep their defaults unless a test changes them afterwards.
RadioClientConnection::Options fixedOptions(quint16 port, const QString &address = kLoopback)
{
    RadioClientConnection::Options options;
    options.fixedAddress = address;
    options.port = port;
    return options;
}

// A station as the front end builds it: its own login and intercom client.
struct Station
{
    // The password is derived from the name, so "designer" logs in with "designer-pass". An empty
    // user skips the login and leaves the access object as it was built. The link options are set
    // here because the client must know its target before start() is called.
    Station(AppProperties *settings, const QString &user, const RadioClientConnection::Options &options)
        : access(new Access(settings, true)), client(new RadioClient(settings))
    {
        if (!user.isEmpty())
            access->logIn(user, user + QStringLiteral("-pass"));
        client->setLinkOptions(options);
    }
    // The client goes first because startRadio() gave it a raw pointer to the access object, which
    // therefore has to outlive it.
    ~Station()
    {
        client.reset();
        access.reset();
    }
    void start(const QString &password = QString()) { client->startRadio(access.get(), &password); }

    std::unique_ptr<Access> access;
    std::unique_ptr<RadioClient> client;
};

// A listener the test controls, reading the client's packets.
struct PacketListener
{
    bool listen(quint16 port = 0) { return server.listen(QHostAddress(kLoopback), port); }
    // Returns as soon as a connection has been taken, also one taken by an earlier call. Events
    // are processed in each round because a link created in the test's own thread makes its
    // attempts from this event loop; blocking on the server alone would starve it.
    bool waitForClient(int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!peer && clock.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            server.waitForNewConnection(20);
            takeNewest();
        }
        return peer != nullptr;
    }
    // Counts the packets since the listener was made, not since the last call: after waitFor(2)
    // has succeeded, waitFor(3) needs just one more. Packets that arrive together are all
    // appended, so the list may hold more than n. Text that is not valid JSON still counts, as an
    // empty object.
    bool waitFor(int n, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (packets.size() < n && clock.elapsed() < timeoutMs && peer) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // A client that gave an attempt up made a new one: follow it.
            takeNewest();
            peer->waitForReadyRead(20);
            QList<QByteArray> pieces;
            Utils::readPackets(peer, buffer, pieces);
            for (const QByteArray &piece : pieces)
                packets.append(QJsonDocument::fromJson(piece).object());
        }
        return packets.size() >= n;
    }
    // When several connections are queued, the last one wins. The buffer is emptied with each
    // change so that the half packet of an abandoned connection is not joined to the first bytes
    // of the new one; packets already parsed stay in the list.
    void takeNewest()
    {
        while (server.hasPendingConnections()) {
            peer = server.nextPendingConnection();
            buffer.clear();
        }
    }
    QTcpServer server;
    // Not owned here: the sockets a QTcpServer hands out are its children and go with it.
    QTcpSocket *peer = nullptr;
    // Carries the bytes of a packet that has not fully arrived from one read to the next.
    QByteArray buffer;
    QList<QJsonObject> packets;
};

} // namespace

// The intercom client against the in-process server and against listeners
// of the test: its fresh state, where it connects, its retries, its
// packets and what it does with what arrives.
class TestRadioClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<BackEnd> m_backEnd;
    // Works on the settings and access objects of m_backEnd, so it must be destroyed before them.
    std::unique_ptr<RadioServer> m_server;
    quint16 m_port = 0;

    // Port 0 lets the system pick a free port, which m_port then holds for the clients. A given
    // port is for taking over an address that a test has already pointed a client at.
    void startServer(const QString &address = kLoopback, quint16 port = 0)
    {
        m_server.reset(new RadioServer(m_backEnd->settings.get(), m_backEnd->access.get(), nullptr,
                                       QHostAddress(address), port));
        // This only says that listening was tried. Whether it succeeded shows in the port below,
        // which is 0 for a server that does not listen.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->listenAttempted(), 10000);
        m_port = m_server->serverPort();
        QVERIFY(m_port != 0);
    }

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }
    void init() { m_backEnd.reset(new BackEnd); }
    // The server is destroyed before the back end whose objects it uses. A test may have dropped
    // the server itself; resetting an empty pointer does nothing.
    void cleanup()
    {
        m_server.reset();
        m_backEnd.reset();
    }

    void freshInstallationConnectsAndChats()
    {
        startServer();
        AppProperties *settings = m_backEnd->settings.get();
        Station a(settings, QStringLiteral("designer"), fixedOptions(m_port));
        Station b(settings, QStringLiteral("operator"), fixedOptions(m_port));
        QSignalSpy sentA(a.client.get(), &RadioClient::messageSent);
        // Not started: nothing to send it through.
        a.client->sendMessage(QStringLiteral("too early"));
        QCOMPARE(sentA.count(), 0);
        a.start();
        b.start();
        QTRY_VERIFY_WITH_TIMEOUT(a.client->isConnected(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(b.client->isConnected(), 20000);
        // The link is up although the intercom is switched off: text chat needs only the
        // connection, while the enabled flag, volume and mute start at their defaults of false,
        // 100 and true.
        QCOMPARE(a.client->isEnabled(), false);
        QCOMPARE(a.client->volume(), 100);
        QCOMPARE(a.client->isMuted(), true);
        QCOMPARE(a.client->connectionStatusText(), QStringLiteral("Connected"));
        QSignalSpy received(b.client.get(), &RadioClient::newMessage);
        // b's login may still be on its way: a says hello until b hears.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The lambda runs again at each poll, so a new ping goes out every time until one
                // is heard. A single ping sent before b's login was handled could be lost and
                // leave the test waiting.
                a.client->sendMessage(QStringLiteral("ping"));
                return received.count() > 0;
            }(),
            20000);
        // The pings were recorded as well; without this the counts below would not start from
        // zero.
        sentA.clear();
        a.client->sendMessage(QString());
        QCOMPARE(sentA.count(), 0);
        // Braces and markup must reach the other station character for character, neither escaped
        // nor stripped.
        const QString text = QStringLiteral("a{_}b <b>bold</b>");
        a.client->sendMessage(text);
        QCOMPARE(sentA.count(), 1);
        QCOMPARE(sentA.first().first().toString(), text);
        // Looks at the last message because pings sent during the wait may still arrive ahead of
        // this text.
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() && received.last().first().toString() == text, 10000);
        QCOMPARE(received.last().at(1).toString(), QStringLiteral("designer"));
        QCOMPARE(received.last().at(2).toString(), QString());
        // A fresh installation stores nothing but what it was given.
        QVERIFY(!settings->radioClientSettings().value(QStringLiteral("enable")).toBool());
    }

    void whereItConnects_data()
    {
        QTest::addColumn<bool>("followLinkIp");
        QTest::newRow("all-in-one: its own back end") << false;
        QTest::newRow("client program: the link address, followed") << true;
    }
    void whereItConnects()
    {
        QFETCH(bool, followLinkIp);
        startServer();
        AppProperties *settings = m_backEnd->settings.get();
        // Nothing listens there.
        settings->setLinkIp(QStringLiteral("127.0.0.77"));
        RadioClientConnection::Options options = fixedOptions(m_port);
        options.followLinkIp = followLinkIp;
        Station a(settings, QStringLiteral("designer"), options);
        a.start();
        // The link lives in the client's thread: what it signals is recorded
        // in this one (a QSignalSpy would be appended to from that thread
        // while this one reads it, or destroys it). The receiver goes
        // first, and with it any record still on its way.
        QStringList attempts;
        QList<bool> changes;
        auto receiver = std::make_unique<QObject>();
        if (followLinkIp) {
            // The connection object is made after start() returns, in the client's own thread, so
            // it has to be waited for before anything can be connected to it.
            QTRY_VERIFY_WITH_TIMEOUT(a.client->connection(), 10000);
            // The receiver belongs to this thread, so the call is queued and the lambda appends
            // from the event loop here, never from the client's thread.
            connect(a.client->connection(), &RadioClientConnection::attemptStarted, receiver.get(),
                    [&attempts](const QString &address) { attempts.append(address); });
            QTRY_VERIFY_WITH_TIMEOUT(!attempts.isEmpty(), 10000);
            QCOMPARE(attempts.last(), QStringLiteral("127.0.0.77"));
            QVERIFY(!a.client->isConnected());
            settings->setLinkIp(kLoopback);
        }
        QTRY_VERIFY_WITH_TIMEOUT(a.client->isConnected(), 20000);
        if (!followLinkIp)
            return;
        // Saving the settings with the same address keeps the link.
        RadioClientConnection *link = a.client->connection();
        // Destroying the old receiver cuts its connection and discards its queued calls, so no
        // attempt from the first phase can land in the list cleared next.
        receiver = std::make_unique<QObject>();
        attempts.clear();
        connect(link, &RadioClientConnection::attemptStarted, receiver.get(),
                [&attempts](const QString &address) { attempts.append(address); });
        connect(link, &RadioClientConnection::connectionStatusChanged, receiver.get(),
                [&changes](bool up) { changes.append(up); });
        settings->saveSettingsFile();
        // Runs the event loop, without which a queued attempt or status change could not be
        // recorded and the zero counts would prove nothing.
        QTest::qWait(300);
        QCOMPARE(attempts.count(), 0);
        QCOMPARE(changes.count(), 0);
        // A new address: dropped at once, connected there.
        RadioServer other(settings, m_backEnd->access.get(), nullptr,
                          QHostAddress(QStringLiteral("127.0.0.2")), m_port);
        QTRY_VERIFY_WITH_TIMEOUT(other.listenAttempted(), 10000);
        // The same port on another loopback address: only the address differs, so a reconnect can
        // come from nothing but the changed link address.
        QCOMPARE(other.serverPort(), m_port);
        settings->setLinkIp(QStringLiteral("127.0.0.2"));
        QTRY_VERIFY_WITH_TIMEOUT(attempts.count() > 0, 10000);
        QCOMPARE(attempts.first(), QStringLiteral("127.0.0.2"));
        QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), 10000);
        // The first change recorded must be the drop of the old link, before the new one reports
        // that it is up.
        QCOMPARE(changes.first(), false);
        QTRY_VERIFY_WITH_TIMEOUT(a.client->isConnected(), 20000);
    }

    void retriesAtTheirPeriods()
    {
        // A closed port: an attempt a second.
        const quint16 closed = TestEnv::freeTcpPort();
        // The link runs without a settings or access object here, which is enough for its
        // connecting and retrying.
        RadioClientConnection link(nullptr, nullptr, fixedOptions(closed));
        QElapsedTimer clock;
        clock.start();
        QList<qint64> times;
        connect(&link, &RadioClientConnection::attemptStarted, this, [&] { times.append(clock.elapsed()); });
        QTRY_VERIFY_WITH_TIMEOUT(times.size() >= 3, 20000);
        // Three attempts give two gaps. Each may be up to 100 ms short of the second, to allow for
        // timer and clock inaccuracy. Only gaps are compared, so it does not matter whether an
        // attempt was made before the recording began.
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(times[i] - times[i - 1] >= 900, qPrintable(QString::number(times[i] - times[i - 1])));

        // A connection that was up and is lost: the next attempt 5 s later.
        PacketListener listener;
        QVERIFY(listener.listen());
        RadioClientConnection second(nullptr, nullptr, fixedOptions(listener.server.serverPort()));
        QVERIFY(listener.waitForClient());
        QTRY_VERIFY_WITH_TIMEOUT(second.isConnected(), 10000);
        // Created once the link is up, so the first attempt it records is the one that follows the
        // loss.
        QSignalSpy attempts(&second, &RadioClientConnection::attemptStarted);
        QElapsedTimer lost;
        listener.peer->abort();
        // Started just after the abort, so the measured time can come out slightly short of the
        // real pause; the limit of 4500 ms leaves room for that and for timer inaccuracy.
        lost.start();
        QTRY_VERIFY_WITH_TIMEOUT(!second.isConnected(), 10000);
        QVERIFY(attempts.wait(20000));
        QVERIFY2(lost.elapsed() >= 4500, qPrintable(QString::number(lost.elapsed())));
    }

    // A closed port refuses at once and leads to an ordinary retry. Here the attempt gets no
    // answer at all, so only the link's own time limit can end it.
    void hangingAttemptIsGivenUpAndRetried()
    {
        auto blackHole = std::make_unique<BlackHoleListener>(kLoopback);
        QVERIFY(blackHole->isValid());
        // Kept because the listener is destroyed before the server takes over the same port, the
        // one the link keeps trying.
        const quint16 port = blackHole->port();
        RadioClientConnection link(nullptr, nullptr, fixedOptions(port));
        QSignalSpy attempts(&link, &RadioClientConnection::attemptStarted);
        // The first attempt hangs; it is aborted after 5 s and a new one made.
        QTRY_VERIFY_WITH_TIMEOUT(attempts.count() >= 2, 30000);
        QVERIFY(!link.isConnected());
        // Frees the port; the server could not listen on it while the black hole still held it.
        blackHole.reset();
        startServer(kLoopback, port);
        QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), 30000);
    }

    void everyPacketCarriesTheCurrentLoginAndPassword()
    {
        PacketListener listener;
        QVERIFY(listener.listen());
        Station a(m_backEnd->settings.get(), QStringLiteral("designer"),
                  fixedOptions(listener.server.serverPort()));
        // Captured audio while no link is up goes nowhere.
        a.start(QStringLiteral("first-pw"));
        QTRY_VERIFY_WITH_TIMEOUT(a.client->connection(), 10000);
        QVERIFY(listener.waitForClient());
        // The first packet comes from the connection itself: nothing has been sent by the test
        // yet. It carries the login and the password and no other key.
        QVERIFY(listener.waitFor(1));
        QJsonObject login = listener.packets.at(0);
        QCOMPARE(login.keys(), (QStringList{"access", "password"}));
        QCOMPARE(login.value("password").toString(), QStringLiteral("first-pw"));
        QCOMPARE(login.value("access").toObject().value("username").toString(), QStringLiteral("designer"));

        // A new login is sent at once with the new details.
        a.access->logIn(QStringLiteral("operator"), QStringLiteral("operator-pass"));
        QVERIFY(listener.waitFor(2));
        QCOMPARE(listener.packets.at(1).value("access").toObject().value("username").toString(),
                 QStringLiteral("operator"));
        // A new server password goes with the next packet.
        a.client->setPassword(QStringLiteral("second-pw"));
        QTRY_VERIFY_WITH_TIMEOUT(a.client->isConnected(), 10000);
        a.client->sendMessage(QStringLiteral("hello"));
        // Setting the password must not send a packet of its own. If it did, that packet would
        // take index 2 and the check for the message text there would fail.
        QVERIFY(listener.waitFor(3));
        QCOMPARE(listener.packets.at(2).value("password").toString(), QStringLiteral("second-pw"));
        QCOMPARE(listener.packets.at(2).value("message-data").toString(), QStringLiteral("hello"));
        QCOMPARE(listener.packets.at(2).value("access").toObject().value("username").toString(),
                 QStringLiteral("operator"));
    }

    void audioWhileDisconnectedIsDropped()
    {
        const quint16 port = TestEnv::freeTcpPort();
        RadioClientConnection link(nullptr, nullptr, fixedOptions(port));
        // Nothing listens on the port yet, so this block has no link to go out on. The listener
        // opened below on the same port would receive it if the link had kept it for later.
        link.sendAudioData(QByteArray(400, '\x01'));
        QCoreApplication::processEvents();
        PacketListener listener;
        QVERIFY(listener.listen(port));
        QVERIFY(listener.waitForClient());
        QVERIFY(listener.waitFor(1));
        QVERIFY(!listener.packets.first().contains(QStringLiteral("audio-data")));
        // Waits half a second for a second packet that must not come; the one already there is the
        // login.
        QVERIFY(!listener.waitFor(2, 500));
        // Once up, audio goes out as one packet per block.
        QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), 10000);
        link.sendAudioData(QByteArray(8, '\x02'));
        QVERIFY(listener.waitFor(2));
        QCOMPARE(QByteArray::fromBase64(listener.packets.at(1).value("audio-data").toString().toLatin1()),
                 QByteArray(8, '\x02'));
        // Seconds of sound at once (a held-up capture thread) go in pieces
        // the server takes, in order and whole.
        QByteArray backlog(RadioClientConnection::MaxUnfinishedBytes, '\0');
        // Each group of four bytes holds one value: bytes 0 to 3 are 0, bytes 4 to 7 are 1, and
        // the pattern starts over at byte 1004. A lost, repeated or swapped piece therefore shows
        // up in the comparison unless it happens to fit that period.
        for (int i = 0; i < backlog.size(); ++i)
            backlog[i] = char(i / 4 % 251);
        link.sendAudioData(backlog);
        // Rounds up, so a last piece that is not full is counted too: 10 bytes at 4 per packet
        // would give (10 + 3) / 4 = 3.
        const int pieces = int((backlog.size() + RadioClientConnection::MaxAudioBytesPerPacket - 1) /
                               RadioClientConnection::MaxAudioBytesPerPacket);
        // The 2 stands for the login and the 8-byte block that came before; the pieces start at
        // index 2.
        QVERIFY(listener.waitFor(2 + pieces, 30000));
        QByteArray joined;
        for (int i = 2; i < listener.packets.size(); ++i) {
            const QByteArray piece =
                QByteArray::fromBase64(listener.packets.at(i).value("audio-data").toString().toLatin1());
            QVERIFY(piece.size() <= RadioClientConnection::MaxAudioBytesPerPacket);
            // No piece may end inside a 4-byte unit, or a receiver that treats each packet by
            // itself would read shifted samples.
            QCOMPARE(piece.size() % 4, 0);
            joined += piece;
        }
        QCOMPARE(joined, backlog);
    }

    void receivedPackets_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QStringList>("message"); // text, user, location; empty: none
        QTest::addColumn<QByteArray>("audio");    // null: none
        QTest::addColumn<QStringList>("speaker"); // empty: none
        // Text announces its sender as a speaker just as audio does, and a missing location is
        // reported as an empty string.
        QTest::newRow("chat without location")
            << QByteArray(R"({"message-data":"hi","user":"rigger"})") << QStringList{"hi", "rigger", ""}
            << QByteArray() << QStringList{"rigger", ""};
        // "AQID" is base64 for the bytes 1, 2 and 3.
        QTest::newRow("audio with location")
            << QByteArray(R"({"audio-data":"AQID","user":"op","location":"desk"})") << QStringList()
            << QByteArray("\x01\x02\x03") << QStringList{"op", "desk"};
        QTest::newRow("reply keys ignored")
            << QByteArray(R"({"access-credentials":"none","access-key":"","access-name":""})")
            << QStringList() << QByteArray() << QStringList();
        // Cut off after the colon, so parsing fails; the packet must be dropped without any
        // signal.
        QTest::newRow("not json") << QByteArray("{\"message-data\":") << QStringList() << QByteArray()
                                  << QStringList();
    }
    void receivedPackets()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QStringList, message);
        QFETCH(QByteArray, audio);
        QFETCH(QStringList, speaker);
        RadioClientConnection link(nullptr, nullptr, fixedOptions(TestEnv::freeTcpPort()));
        QSignalSpy messages(&link, &RadioClientConnection::messageReceived);
        QSignalSpy audioSpy(&link, &RadioClientConnection::audioData);
        QSignalSpy speakers(&link, &RadioClientConnection::speakerData);
        // Handed in directly, without a socket. The spies record during this call, so the counts
        // can be compared straight away.
        link.processDatagram(packet);
        QCOMPARE(messages.count(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(messages.first().at(0).toString(), message.at(0));
            QCOMPARE(messages.first().at(1).toString(), message.at(1));
            QCOMPARE(messages.first().at(2).toString(), message.at(2));
        }
        // Null and empty differ here: a null array in the row means that no audio signal is
        // expected, while an empty but non-null one would ask for a signal with no bytes.
        QCOMPARE(audioSpy.count(), audio.isNull() ? 0 : 1);
        if (!audio.isNull())
            QCOMPARE(audioSpy.first().first().toByteArray(), audio);
        QCOMPARE(speakers.count(), speaker.isEmpty() ? 0 : 1);
        if (!speaker.isEmpty()) {
            QCOMPARE(speakers.first().at(0).toString(), speaker.at(0));
            QCOMPARE(speakers.first().at(1).toString(), speaker.at(1));
        }
    }

    void unfinishedPacketFromTheServerDropsAndReconnects()
    {
        PacketListener listener;
        QVERIFY(listener.listen());
        RadioClientConnection::Options options = fixedOptions(listener.server.serverPort());
        // Shortens the pause after a lost link, which is about 5 s by default, so that the new
        // attempt comes quickly.
        options.reconnectMs = 200;
        RadioClientConnection link(nullptr, nullptr, options);
        QVERIFY(listener.waitForClient());
        QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), 10000);
        QSignalSpy attempts(&link, &RadioClientConnection::attemptStarted);
        const QByteArray block(64 * 1024, 'x');
        // Sends up to 32 blocks of 64 KiB, 2 MiB in all, that never complete a packet. The link
        // has to give up on its own, and the loop stops early once it has. The link lives in this
        // thread, so processEvents() is what lets it read.
        for (int sent = 0;
             sent < 2 * 1024 * 1024 && listener.peer->state() == QAbstractSocket::ConnectedState;
             sent += block.size()) {
            listener.peer->write(block);
            listener.peer->waitForBytesWritten(100);
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!link.isConnected(), 20000);
        // wait() only notices an attempt made from now on; the count covers one that was recorded
        // before it began.
        QVERIFY(attempts.wait(20000) || attempts.count() > 0);
    }

    void settingsAndMute()
    {
        AppProperties *settings = m_backEnd->settings.get();
        RadioClient client(settings);
        QSignalSpy saved(settings, &AppProperties::settingsChanged);
        QSignalSpy mute(&client, &RadioClient::muteStatus);
        client.setMute(true);
        client.setMute(true);
        // The status is signalled for each call, even when the value stays the same.
        QCOMPARE(mute.count(), 2);
        QVERIFY(client.isMuted());
        client.setVolume(100);
        // 100 is already the volume, so nothing is saved; the change to 80 below is what reaches
        // the settings.
        QCOMPARE(saved.count(), 0);
        client.setVolume(80);
        QVERIFY(saved.count() > 0);
        QCOMPARE(settings->radioClientSettings().value(QStringLiteral("volume")).toInt(), 80);
        QCOMPARE(client.inputDeviceNames().first(), QStringLiteral("Not Set - Not Avaliable"));
        QCOMPARE(client.outputDeviceNames().first(), QStringLiteral("Not Set - Not Avaliable"));
    }

    void missingDeviceLeavesItsDirectionStopped()
    {
        // Declared before the station so that it is destroyed after it, while the client may still
        // hold devices from it.
        ScriptedAudioDeviceBackend backend;
        startServer();
        AppProperties *settings = m_backEnd->settings.get();
        settings->setRadioClientSettings({{"enable", true},
                                          {"volume", 90},
                                          {"audio-input", "No Such Microphone"},
                                          {"audio-output", "No Such Speaker"}});
        Station a(settings, QStringLiteral("designer"), fixedOptions(m_port));
        a.start();
        QTRY_VERIFY_WITH_TIMEOUT(a.client->isConnected(), 20000);
        QVERIFY(a.client->isEnabled());
        QCOMPARE(a.client->volume(), 90);
        // The link comes up without waiting for audio, so a wrongly opened device could appear a
        // little later; the pause gives it time to show.
        QTest::qWait(300);
        QCOMPARE(backend.createdFormats().size(), 0);
        QCOMPARE(backend.liveDevices(), 0);
        // Choosing the "not set" entry is stored as it is.
        a.client->setInputDevice(QStringLiteral("Not Set - Not Avaliable"));
        QCOMPARE(settings->radioClientSettings().value("audio-input").toString(),
                 QStringLiteral("Not Set - Not Avaliable"));
        QCOMPARE(backend.liveDevices(), 0);
    }

    // Qt Multimedia may list a device without a name: an empty setting or
    // the "not set" entry opens neither direction on it, and the lists the
    // settings page offers leave it out.
    void emptyOrNotSetDeviceOpensNothing_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("empty") << QString();
        QTest::newRow("not set") << QStringLiteral("Not Set - Not Avaliable");
    }
    void emptyOrNotSetDeviceOpensNothing()
    {
        QFETCH(QString, device);
        ScriptedAudioDeviceBackend backend;
        // The nameless device supports this format, so an unsuitable format cannot be the reason
        // it stays closed. Only the treatment of its name decides.
        QAudioFormat deviceFormat = RadioClient::streamFormat();
        deviceFormat.setSampleSize(16);
        deviceFormat.setSampleType(QAudioFormat::SignedInt);
        backend.setSupported({deviceFormat});
        // A default-constructed device info has an empty name, so a plain comparison by name would
        // match it with the empty setting of the first row.
        backend.setDevices({QAudioDeviceInfo()});
        startServer();
        AppProperties *settings = m_backEnd->settings.get();
        settings->setRadioClientSettings(
            {{"enable", true}, {"volume", 100}, {"audio-input", device}, {"audio-output", device}});
        Station a(settings, QStringLiteral("designer"), fixedOptions(m_port));
        a.start();
        QTRY_VERIFY_WITH_TIMEOUT(a.client->isConnected(), 20000);
        QVERIFY(a.client->isEnabled());
        QCOMPARE(a.client->inputDeviceNames(), QStringList{QStringLiteral("Not Set - Not Avaliable")});
        QCOMPARE(a.client->outputDeviceNames(), QStringList{QStringLiteral("Not Set - Not Avaliable")});
        // Nothing to wait for: a start would be queued to the audio threads
        // before the client connects; give them time to act on one.
        QTest::qWait(300);
        QCOMPARE(backend.createdFormats().size(), 0);
        QCOMPARE(backend.liveDevices(), 0);
        // Switching the intercom off and on again opens nothing either.
        a.client->setEnabled(false);
        a.client->setEnabled(true);
        QTest::qWait(300);
        QCOMPARE(backend.createdFormats().size(), 0);
    }

    void pushToTalkEndsWhenTheLinkOrTheLoginGoes()
    {
        startServer();
        AppProperties *settings = m_backEnd->settings.get();
        Station a(settings, QStringLiteral("designer"), fixedOptions(m_port));
        a.start();
        QTRY_VERIFY_WITH_TIMEOUT(a.client->isConnected(), 20000);
        a.client->setMute(false);
        QVERIFY(!a.client->isMuted());
        // Logout.
        a.access->logIn(QString(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(a.client->isMuted(), 10000);
        // Lost link.
        a.client->setMute(false);
        // Unmuted again just before, so the mute seen below comes from the lost link and is not
        // left over from the logout.
        m_server.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!a.client->isConnected(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(a.client->isMuted(), 10000);
    }
};

QTEST_MAIN(TestRadioClient)
#include "tst_radioclient.moc"
