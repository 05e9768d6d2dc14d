// test-labels: integration
// test-timeout: 600
#include <QtTest>

#include "wagon/connectionsession.h"
#include "wagon/debuglines.h"

#include "wagon/dkwagon.h"

#include <QPointer>
#include <QThread>

#include <map>

using namespace kd::dornbeck::client_server_messages;

namespace {

const QString wagonsPeerHost = QStringLiteral("127.0.53.2");

QList<quint32> wagonIdList(std::initializer_list<quint32> ids)
{
    return QList<quint32>(ids);
}

} // namespace

// The server status polled while registered, the wagon list it drives and
// its queries, the connection's log names and meta information, and the
// bounds on reply handlers.
class ServerWagonsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("wagon-test-desk"));
        qRegisterMetaType<KX::DKServerConnection::ServerStatus>();
    }
    void init() { KX::LogManager::getInstance().clear(); }

    // The first connection of the process registers the meta information;
    // a second one, after the catalogue was cleared, does not again.
    void metaDataOnce()
    {
        KX::LogManager &store = KX::LogManager::getInstance();
        QSignalSpy changed(&store, &KX::LogManager::metaInfoChanged);
        DKServerConnection first;
        QCOMPARE(store.metaInfo(QStringLiteral("ServerConnection/")).name, QStringLiteral("Server"));
        QCOMPARE(store.metaInfo(QStringLiteral("ServerConnection/")).description,
                 QStringLiteral("A Dornbeck server connection"));
        const KX::MetaInfo status = store.metaInfo(QStringLiteral("ServerConnection/%1/status"));
        QCOMPARE(status.name, QStringLiteral("Status"));
        QCOMPARE(status.params.size(), 1);
        QCOMPARE(status.params.first().name, QStringLiteral("Server address"));
        QCOMPARE(store.metaInfo(QStringLiteral("ServerConnection/%1/nr_of_messages")).name,
                 QStringLiteral("Number of messages"));
        const int registrations = changed.count();
        QVERIFY(registrations >= 5);
        store.clearMetaInfo();
        DKServerConnection second;
        QVERIFY(store.metaInfo(QStringLiteral("ServerConnection/")).path.isEmpty());
    }

    void logNames()
    {
        DKServerConnection connection;
        QCOMPARE(connection.logName(QStringLiteral("status")), QStringLiteral("ServerConnection//status"));
        QCOMPARE(DKServerConnection::logWildcardName(QStringLiteral("status")),
                 QStringLiteral("ServerConnection/%1/status"));
    }

    // Status replies: the first creates the listed wagons once each (ids
    // repeated) and announces the status; an equal reply announces and
    // records nothing new; one id replaced by another changes just those
    // two wagons, each in its own signal pair.
    void statusDrivesWagons()
    {
        ConnectionSession s;
        QVERIFY(s.start(wagonsPeerHost));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral(
            "status status=5 version=4.1 installation=hall messages=7 wagons=3,1,3 estops=a,b")));
        QSignalSpy statusChanged(s.connection.get(), &DKServerConnection::serverStatusChanged);
        DebugLines debug;
        QVERIFY(s.connectAndRegister());
        QTRY_COMPARE_WITH_TIMEOUT(statusChanged.count(), 1, 30000);
        const auto status = statusChanged.at(0).at(0).value<DKServerConnection::ServerStatus>();
        QVERIFY(status.serverOk);
        QVERIFY(!status.virtualMode);
        QVERIFY(status.isMaster);
        QVERIFY(!status.emergencyStopped);
        QCOMPARE(status.version, QStringLiteral("4.1"));
        QCOMPARE(status.installation, QStringLiteral("hall"));
        QCOMPARE(status.nrOfMessages, 7u);
        QCOMPARE(status.availableWagons, (std::vector<quint32>{3, 1, 3}));
        QCOMPARE(status.triggeredEstops, (QStringList{"a", "b"}));
        QCOMPARE(s.connection->wagonIds(), wagonIdList({1, 3}));
        QCOMPARE(debug.count(QStringLiteral(
                     "Wagons checked with server: 0 existing wagon(s), 2 new wagon(s), 0 wagon(s) removed")),
                 1);
        QCOMPARE(s.connection->wagon(3)->connection(), s.connection.get());
        QCOMPARE(s.connection->wagon(3)->parent(), s.connection.get());

        // Equal replies: no announcement, no new sample.
        const QString statusName =
            QStringLiteral("ServerConnection/") + wagonsPeerHost + QStringLiteral("/status");
        const int polls = s.peer.requests(QStringLiteral("server_status_req")).size();
        QVERIFY(s.peer.waitForRequests(QStringLiteral("server_status_req"), polls + 2, 30000));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("echo sync")));
        QTest::qWait(200);
        QCOMPARE(statusChanged.count(), 1);
        QCOMPARE(KX::LogManager::getInstance().states(statusName).size(), 1);
        QCOMPARE(KX::LogManager::getInstance().states(statusName).first().state, 5);

        // 1 goes, 2 comes, 3 stays.
        QPointer<KX::DKWagon> three = s.connection->wagon(3);
        QPointer<KX::DKWagon> one = s.connection->wagon(1);
        QSignalSpy willChange(s.connection.get(), &DKServerConnection::wagonsWillChange);
        QSignalSpy changed(s.connection.get(), &DKServerConnection::wagonsChanged);
        QVERIFY(s.peer.scriptAndSync(QStringLiteral(
            "status status=5 version=4.1 installation=hall messages=7 wagons=3,2 estops=a,b")));
        QTRY_COMPARE_WITH_TIMEOUT(statusChanged.count(), 2, 30000);
        QCOMPARE(s.connection->wagonIds(), wagonIdList({2, 3}));
        QVERIFY(one.isNull());
        QCOMPARE(s.connection->wagon(3), three.data());
        QCOMPARE(willChange.count(), 2);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(debug.count(QStringLiteral(
                     "Wagons checked with server: 1 existing wagon(s), 1 new wagon(s), 1 wagon(s) removed")),
                 1);
    }

    // A rejected status leaves the status and the wagons as they were.
    void statusRejected()
    {
        ConnectionSession s;
        QVERIFY(s.start(wagonsPeerHost));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("status wagons=4")));
        QVERIFY(s.connectAndRegister());
        QTRY_COMPARE_WITH_TIMEOUT(s.connection->wagonIds(), wagonIdList({4}), 30000);
        DebugLines debug;
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer server_status_req reject")));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("status wagons=5")));
        QTRY_VERIFY_WITH_TIMEOUT(debug.count(QStringLiteral("Server status request rejected!")) >= 2, 30000);
        QCOMPARE(s.connection->wagonIds(), wagonIdList({4}));
        QCOMPARE(s.connection->serverStatus().availableWagons, (std::vector<quint32>{4}));
    }

    // addWagon over an existing id: the warning, two signal pairs, the old
    // object deleted and the new one stored.
    void addWagonOverExisting()
    {
        DKServerConnection connection;
        KX::DKWagon *old = connection.addWagon(4, QStringLiteral("10.11.0.4"), QStringLiteral("1.0"));
        QPointer<KX::DKWagon> watch = old;
        QSignalSpy willChange(&connection, &DKServerConnection::wagonsWillChange);
        QSignalSpy changed(&connection, &DKServerConnection::wagonsChanged);
        DebugLines debug;
        KX::DKWagon *replacement = connection.addWagon(4, QStringLiteral("10.11.0.5"), QStringLiteral("2.0"));
        QCOMPARE(debug.count(QStringLiteral("Warning: overwriting wagon 4")), 1);
        QCOMPARE(willChange.count(), 2);
        QCOMPARE(changed.count(), 2);
        QVERIFY(watch.isNull());
        QCOMPARE(connection.wagon(4), replacement);
        QCOMPARE(replacement->address(), QStringLiteral("10.11.0.5"));
        QCOMPARE(replacement->version(), QStringLiteral("2.0"));
        QCOMPARE(replacement->wagonId(), 4u);

        QVERIFY(!connection.removeWagon(9));
        QCOMPARE(willChange.count(), 2);
        connection.clearWagons();
        QCOMPARE(willChange.count(), 3);
        connection.clearWagons();
        QCOMPARE(willChange.count(), 3);
        QCOMPARE(changed.count(), 3);
    }

    void firstAvailableWagonId_data()
    {
        QTest::addColumn<QList<quint32>>("ids");
        QTest::addColumn<quint32>("first");
        QTest::newRow("none") << QList<quint32>{} << 1u;
        QTest::newRow("1, 2 and 4") << QList<quint32>{1, 2, 4} << 3u;
        QTest::newRow("only 2") << QList<quint32>{2} << 1u;
        QTest::newRow("only 1") << QList<quint32>{1} << 2u;
        QTest::newRow("0 and 1") << QList<quint32>{0, 1} << 2u;
    }

    void firstAvailableWagonId()
    {
        QFETCH(QList<quint32>, ids);
        QFETCH(quint32, first);
        DKServerConnection connection;
        for (const quint32 id : ids)
            connection.addWagon(id, QString(), QString());
        QCOMPARE(connection.firstAvailableWagonId(), first);
    }

    // The lowest id with exactly that address; an empty address matches an
    // empty one.
    void wagonWithAddress()
    {
        DKServerConnection connection;
        connection.addWagon(7, QStringLiteral("10.11.0.7"), QString());
        KX::DKWagon *low = connection.addWagon(3, QStringLiteral("10.11.0.7"), QString());
        KX::DKWagon *bare = connection.addWagon(9, QString(), QString());
        QCOMPARE(connection.wagonWithAddress(QStringLiteral("10.11.0.7")), low);
        QCOMPARE(connection.wagonWithAddress(QString()), bare);
        QCOMPARE(connection.wagonWithAddress(QStringLiteral("10.11.0.70")), nullptr);
        QVERIFY(connection.hasWagon(9));
        QVERIFY(!connection.hasWagon(8));
    }

    // A register call while the link is down changes nothing; the link's
    // coming up then registers.
    void registerWhileDown()
    {
        ConnectionSession s;
        QVERIFY(s.start(wagonsPeerHost));
        DebugLines debug;
        s.connection->registerClient(QStringLiteral("early"));
        QCOMPARE(
            debug.count(QStringLiteral("Not registering client with name early : not connected to server")),
            1);
        QCOMPARE(s.connection->state(), DKServerConnection::Disconnected);
        QVERIFY(s.connection->clientName().isEmpty());
        QCOMPARE(s.connection->pendingResponseCount(), 0);
        QVERIFY(s.connectAndRegister());
        QCOMPARE(s.connection->clientName(), QStringLiteral("wagon-test-desk"));
    }

    // After a drop and a reconnection to an unchanged server, the wagons
    // are back after the first status reply, without a status change.
    void wagonsBackAfterReconnection()
    {
        ConnectionSession s;
        QVERIFY(s.start(wagonsPeerHost));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("status wagons=1,2")));
        QSignalSpy statusChanged(s.connection.get(), &DKServerConnection::serverStatusChanged);
        QVERIFY(s.connectAndRegister());
        QTRY_COMPARE_WITH_TIMEOUT(s.connection->wagonIds(), wagonIdList({1, 2}), 30000);
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("closetcp")));
        QVERIFY(s.waitForState(DKServerConnection::Disconnected));
        QVERIFY(s.connection->wagonIds().isEmpty());
        DebugLines debug;
        QVERIFY(s.connectAndRegister());
        QCOMPARE(debug.count(QStringLiteral("UDP socket error")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(s.connection->wagonIds(), wagonIdList({1, 2}), 30000);
        QCOMPARE(statusChanged.count(), 1);
    }

    // A silent server: the register handler is dropped after its lifetime
    // and the registration starts again, every 5 s, while the table stays
    // small.
    void silentServerRegistersAgain()
    {
        ConnectionSession s;
        QVERIFY(s.start(wagonsPeerHost));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer register_client_req silent")));
        DebugLines debug;
        s.connectToPeer();
        QVERIFY(s.waitForState(DKServerConnection::Registering));
        int most = 0;
        QDeadlineTimer deadline(60000);
        while (s.peer.requests(QStringLiteral("register_client_req")).size() < 5 && !deadline.hasExpired()) {
            most = qMax(most, s.connection->pendingResponseCount());
            QTest::qWait(50);
        }
        const QList<WagonServerPeer::Request> registers =
            s.peer.requests(QStringLiteral("register_client_req"));
        QCOMPARE(registers.size(), 5);
        for (int i = 1; i < registers.size(); ++i)
            QCOMPARE(registers.at(i).sequenceNumber, registers.at(i - 1).sequenceNumber + 1);
        QVERIFY2(most <= 1, qPrintable(QString::number(most)));
        QCOMPARE(s.connection->state(), DKServerConnection::Registering);
        QVERIFY(debug.count(QStringLiteral("Error handling register client response: invalid reponse!")) >=
                4);
    }

    // The table holds at most its cap, the oldest making room; every
    // dropped handler is called once with an empty reply, and all are
    // dropped after their lifetime.
    void handlerTableBounded()
    {
        ConnectionSession s;
        QVERIFY(s.start(wagonsPeerHost));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer server_status_req silent")));
        QVERIFY(s.connectAndRegister());
        std::map<quint32, int> calls;
        int all = 0;
        int empty = 0;
        DebugLines debug;
        const int total = DKServerConnection::maximumHandlers + 904;
        for (int i = 0; i < total; ++i) {
            s.sendUnanswered([&calls, &all, &empty](const Response &r) {
                ++all;
                ++calls[r.sequence_number()];
                empty += r.type_case() == Response::TYPE_NOT_SET ? 1 : 0;
            });
            QVERIFY(s.connection->pendingResponseCount() <= DKServerConnection::maximumHandlers);
        }
        QTRY_VERIFY_WITH_TIMEOUT(all >= 904, 30000);
        QVERIFY(debug.count(QStringLiteral("Dropped ")) >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(all, total, 60000);
        QCOMPARE(empty, total);
        QCOMPARE(int(calls.size()), 1); // every empty reply carries number 0
        QCOMPARE(calls.begin()->second, total);
        // What is left: the silent status polls of the last handler lifetime.
        QVERIFY(s.connection->pendingResponseCount() <= 10);
        QCOMPARE(s.connection->state(), DKServerConnection::Registered);
    }

    // Deleting a registered connection with replies waiting in its socket
    // and wagons alive: the unregister wait runs the handlers, then the
    // children go.
    void deleteWithRepliesQueued()
    {
        ConnectionSession s;
        QVERIFY(s.start(wagonsPeerHost));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("status wagons=1,2,3")));
        QVERIFY(s.connectAndRegister());
        QTRY_COMPARE_WITH_TIMEOUT(s.connection->wagonIds().size(), 3, 30000);
        QPointer<KX::DKWagon> wagon = s.connection->wagon(2);
        int calls = 0;
        QStringList records;
        for (int i = 0; i < 4; ++i) {
            const quint32 n = s.sendUnanswered([&calls](const Response &) { ++calls; });
            records << ConnectionReplies::hex(ConnectionReplies::messagesReply(n));
        }
        s.peer.script(QStringLiteral("send udp ") + records.join(','));
        s.peer.script(QStringLiteral("send tcp ") + records.join(','));
        QThread::msleep(300);
        s.connection.reset();
        QVERIFY(wagon.isNull());
        QVERIFY(calls <= 4);
        QVERIFY(s.peer.waitForRequests(QStringLiteral("unregister_client_req"), 1, 30000));
    }
};

QTEST_GUILESS_MAIN(ServerWagonsTest)
#include "tst_serverwagons.moc"
