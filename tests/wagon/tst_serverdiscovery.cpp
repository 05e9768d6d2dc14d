// test-labels: integration
// test-timeout: 900
#include <QtTest>

#include "wagon/connectionsession.h"
#include "wagon/debuglines.h"
#include "wagon/receivedrequests.h"

#include "wagon/dkwagon.h"

#include <QDateTime>
#include <QPointer>

using namespace kd::dornbeck::client_server_messages;
using namespace ReceivedRequests;

namespace {

// Not the address used by the server connection tests, so the two programs do not compete for the
// same address when they run side by side.
const QString discoveryHost = QStringLiteral("127.0.55.1");
// The peer files each request under the name of its message member. These two names pick the scan
// and bind requests out from among the registration and the polls.
const QString scanMember = QStringLiteral("scan_for_controllers_req");
const QString bindMember = QStringLiteral("bind_id_to_controller_req");

// A registered connection whose first status reply has come (so that later
// equal replies leave the wagon list alone), with `status` scripted first.
bool startSettled(ConnectionSession &s, const QString &status = QStringLiteral("status status=1"))
{
    // The status has to be scripted before connecting, since the first poll follows the
    // registration at once and its reply is the one that settles the wagon list.
    if (!s.start(discoveryHost) || !s.peer.scriptAndSync(status))
        return false;
    // Created before registering, so that a status reply that comes while connectAndRegister still
    // runs is recorded too.
    QSignalSpy statusChanged(s.connection.get(), &DKServerConnection::serverStatusChanged);
    if (!s.connectAndRegister())
        return false;
    // wait() looks only for signals that come after it is called. If the status has already
    // arrived, waiting could last the full 30 seconds and then fail, so the count is tested first.
    return statusChanged.count() > 0 || statusChanged.wait(30000);
}

// Runs one scan of a single address whose reply lists `results`, and waits
// for its end.
bool scanOnce(ConnectionSession &s, int third, int fourth, const QString &results)
{
    // Each result is written as address|version|id, several of them separated by commas. "next"
    // applies to one request, so every call of this helper has to script its own reply.
    if (!s.peer.scriptAndSync(QStringLiteral("next scan_for_controllers_req confirm results=") + results))
        return false;
    QSignalSpy finished(s.connection.get(), &DKServerConnection::scanForControllersFinished);
    // Passing each octet as both ends of its range makes a single address and thus a single
    // request. The address in the results need not be the one scanned; several rows report a
    // different one.
    s.connection->scanForControllers(uchar(third), uchar(third), uchar(fourth), uchar(fourth));
    // A refused scan emits no finish, so it shows here as a timeout and false. Since the finish is
    // awaited, callers can check the recorded controllers and wagons without waiting again.
    return finished.wait(30000) && finished.count() == 1 && finished.at(0).at(0).toBool();
}

// The server's reply to the scan request numbered `sequenceNumber`: a
// confirmation listing `results` (address, version, id) or a rejection.
Response scanReply(quint32 sequenceNumber, bool confirm, const QList<QStringList> &results = {})
{
    Response r;
    r.set_sequence_number(sequenceNumber);
    r.mutable_client_response()->set_client_name("wagon-test-desk");
    if (!confirm) {
        // Calling the mutable accessor is enough to mark the message as present. The rejection has
        // no field set, yet it counts as a rejection and not as an empty reply.
        r.mutable_client_response()->mutable_scan_for_controllers_rej();
        return r;
    }
    // The confirmation is marked as present in the same way, so an empty result list still makes a
    // valid reply that reports no controllers.
    ScanForControllersCnf *cnf = r.mutable_client_response()->mutable_scan_for_controllers_cnf();
    for (const QStringList &fields : results) {
        ScanForControllersCnf_Result *result = cnf->add_result();
        // The fields are taken by position, so each entry needs all three. An id that is not a
        // number becomes 0 through toUInt().
        result->set_ip_address(fields.at(0).toStdString());
        result->set_version(fields.at(1).toStdString());
        result->set_wagon_id(fields.at(2).toUInt());
    }
    return r;
}

} // namespace

// Controller discovery against the scripted wagon server: how a scan is
// split into requests and sent, its refusals and endings, and how the
// controllers of its replies are recorded and matched with the wagons.
class ServerDiscoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The same name is written out in scanReply and in the checks of the sent requests; they
        // have to be changed together.
        QCoreApplication::setApplicationName(QStringLiteral("wagon-test-desk"));
        // startSettled spies on serverStatusChanged, and QSignalSpy can store its argument only if
        // the type is known to the meta-type system.
        qRegisterMetaType<KX::DKServerConnection::ServerStatus>();
    }
    // The log manager is shared by the whole process, so each test function and data row starts
    // with an empty store.
    void init() { KX::LogManager::getInstance().clear(); }

    // Requests of at most two third octets each, their addresses in order,
    // sent one after another, each only after the reply to the one before;
    // one finish after the last reply.
    void scanRequests_data()
    {
        // a and b are the first and last third octet, c and d the first and last fourth octet, in
        // the order scanForControllers takes them. "expected" holds one list of addresses for each
        // request.
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("d");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QList<QStringList>>("expected");
        // Two third octets with 254 addresses each make 508 addresses in a single request: the
        // split goes by third octets and not by the number of addresses.
        QTest::newRow("two third octets, one request")
            << 1 << 2 << 1 << 254 << "10.11.1-2.1-254" << QList<QStringList>{addressRange(1, 2, 1, 254)};
        // Octets 1 to 5 are cut into 1-2, 3-4 and a last request with 5 alone, which covers an odd
        // remainder.
        QTest::newRow("five third octets, three requests")
            << 1 << 5 << 10 << 10 << "10.11.1-5.10-10"
            << QList<QStringList>{addressRange(1, 2, 10, 10), addressRange(3, 4, 10, 10),
                                  addressRange(5, 5, 10, 10)};
        // An uchar that is 255 becomes 0 when it is raised, so a loop that runs while the octet is
        // at most 255 would never end. The row expects exactly two addresses, 254.255 and 255.255,
        // in one request.
        QTest::newRow("255 ends the loops")
            << 254 << 255 << 255 << 255 << "10.11.254-255.255-255"
            << QList<QStringList>{QStringList{"10.11.254.255", "10.11.255.255"}};
        QTest::newRow("one address") << 0 << 0 << 0 << 0 << "10.11.0-0.0-0"
                                     << QList<QStringList>{QStringList{"10.11.0.0"}};
    }

    void scanRequests()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, d);
        QFETCH(QString, range);
        QFETCH(QList<QStringList>, expected);
        ConnectionSession s;
        QVERIFY(s.start(discoveryHost));
        QVERIFY(s.connectAndRegister());
        // The test answers each request itself: a second request before
        // the first reply would show.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer scan_for_controllers_req silent")));
        QSignalSpy started(s.connection.get(), &DKServerConnection::scanForControllersStarted);
        QSignalSpy finished(s.connection.get(), &DKServerConnection::scanForControllersFinished);
        DebugLines debug;
        s.connection->scanForControllers(uchar(a), uchar(b), uchar(c), uchar(d));
        // The inner quotes are those QDebug puts around a QString. The line is written within the
        // call, so it can be counted without a wait.
        QCOMPARE(debug.count(QStringLiteral("\"Scanning for controllers on %1...\"").arg(range)), 1);
        // The line about splitting must be missing when one request is enough; its number is
        // checked separately for the rows that have several.
        QCOMPARE(debug.count(QStringLiteral("Splitting scan into")), expected.size() > 1 ? 1 : 0);
        if (expected.size() > 1) {
            QCOMPARE(debug.count(QStringLiteral("\"Splitting scan into %1 requests\"").arg(expected.size())),
                     1);
        }
        QCOMPARE(started.count(), 1);
        // Compared as uchar values, the type the signal declares, and in the order of the call.
        QCOMPARE(started.at(0),
                 (QList<QVariant>{QVariant::fromValue(uchar(a)), QVariant::fromValue(uchar(b)),
                                  QVariant::fromValue(uchar(c)), QVariant::fromValue(uchar(d))}));
        QVERIFY(s.connection->isScanning());

        // For each request the test waits until it has arrived, then 200 ms longer. If the
        // connection sent the next one without waiting for a reply, the count would already be k +
        // 2. Only then is the reply sent that lets the scan go on.
        for (int k = 0; k < expected.size(); ++k) {
            QVERIFY(s.peer.waitForRequests(scanMember, k + 1, 30000));
            QTest::qWait(200);
            QCOMPARE(s.peer.requests(scanMember).size(), k + 1);
            // Still no finish, even before the last reply: a scan ends with its last confirmation
            // and not with its last request.
            QCOMPARE(finished.count(), 0);
            // The reply has to carry the number of the request it answers, which is read from the
            // frame the peer received.
            s.send({scanReply(s.peer.requests(scanMember).at(k).sequenceNumber, true)});
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(finished.at(0).at(1).toString(), QString());
        QVERIFY(!s.connection->isScanning());

        const QList<WagonServerPeer::Request> sent = s.peer.requests(scanMember);
        QCOMPARE(sent.size(), expected.size());
        for (int k = 0; k < sent.size(); ++k) {
            QCOMPARE(scannedAddresses(sent.at(k)), expected.at(k));
            QCOMPARE(sent.at(k).group, QStringLiteral("client_request"));
            QCOMPARE(parsed(sent.at(k)).client_request().client_name(), std::string("wagon-test-desk"));
            // The numbers must rise but need not follow each other directly, because status polls
            // draw from the same counter and may be sent between two scan requests.
            if (k > 0)
                QVERIFY(sent.at(k).sequenceNumber > sent.at(k - 1).sequenceNumber);
        }
        // The summary line is written for each reply and not once for each scan, so a scan split
        // into three requests gives it three times.
        QCOMPARE(debug.count(QStringLiteral("Scan for controllers finished. 0 controller(s) found.")),
                 expected.size());
    }

    // A refused call writes its line, starts nothing, sends nothing and
    // ends nothing; the refusals are tested in their order.
    void scanRefusals_data()
    {
        // Most rows break more than one rule, which fixes the order of the tests: registration
        // comes first, then a running scan, then the third octets and last the fourth. With
        // 2,1,2,1 both pairs are wrong and the third octet is the one reported.
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("scanRunning");
        QTest::addColumn<QList<int>>("octets");
        QTest::addColumn<QString>("line");
        QTest::newRow("unregistered, with octets out of order too")
            << false << false << QList<int>{2, 1, 2, 1}
            << "Not scanning for controllers: client is not registered!";
        QTest::newRow("a scan runs") << true << true << QList<int>{2, 1, 1, 1}
                                     << "Already scanning for wagons";
        QTest::newRow("third octets out of order")
            << true << false << QList<int>{2, 1, 2, 1} << "Third octet 'to' cannot be smaller than 'from'";
        QTest::newRow("fourth octets out of order")
            << true << false << QList<int>{1, 1, 9, 8} << "Fourth octet 'to' cannot be smaller than 'from'";
    }

    void scanRefusals()
    {
        QFETCH(bool, registered);
        QFETCH(bool, scanRunning);
        QFETCH(QList<int>, octets);
        QFETCH(QString, line);
        ConnectionSession s;
        QVERIFY(s.start(discoveryHost));
        // Without an answer the first scan stays open, which is what the row with a running scan
        // needs; the other rows send no scan request at all.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer scan_for_controllers_req silent")));
        if (registered)
            QVERIFY(s.connectAndRegister());
        if (scanRunning) {
            s.connection->scanForControllers(1, 1, 1, 1);
            QVERIFY(s.peer.waitForRequests(scanMember, 1, 30000));
        }
        // One in the row where a scan runs and zero in the others. The refused call is judged by
        // what it adds to this.
        const int sentBefore = s.peer.requests(scanMember).size();
        // The spies come after the first scan was started, so its own started signal is not
        // counted against the refused call.
        QSignalSpy started(s.connection.get(), &DKServerConnection::scanForControllersStarted);
        QSignalSpy finished(s.connection.get(), &DKServerConnection::scanForControllersFinished);
        DebugLines debug;
        s.connection->scanForControllers(uchar(octets[0]), uchar(octets[1]), uchar(octets[2]),
                                         uchar(octets[3]));
        // The whole list is compared, so a second line from a later check would fail too: the
        // first refusal ends the call.
        QCOMPARE(DebugLines::lines(), QStringList{line});
        QCOMPARE(started.count(), 0);
        QCOMPARE(finished.count(), 0);
        // A refused call must not end the scan that is already running, nor leave the flag set
        // when none was.
        QCOMPARE(s.connection->isScanning(), scanRunning);
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("echo sync")));
        QTest::qWait(200);
        QCOMPARE(s.peer.requests(scanMember).size(), sentBefore);
    }

    // Every ending but the last reply ends the scan at once with false:
    // the rest of the queue is dropped, a new scan may start.
    void scanEndings_data()
    {
        // "requests" is the number of scan requests the peer has seen once the scan is over.
        // Several "next" commands are used up one after the other, so the second applies to the
        // second request.
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("rejection of the second request")
            << QStringList{"next scan_for_controllers_req confirm", "next scan_for_controllers_req reject"}
            << 2 << false << "Error scanning for controllers"
            << "Error scanning for controllers!";
        QTest::newRow("reply of nothing but the number")
            << QStringList{"next scan_for_controllers_req empty"} << 1 << false
            << "Invalid response from server"
            << "Error handling scan for controllers response: invalid reponse!";
        QTest::newRow("reply of another kind")
            << QStringList{"next scan_for_controllers_req confirm", "next scan_for_controllers_req wrong"}
            << 2 << false << "Invalid response from server"
            << "Error handling scan for controllers response: invalid reponse!";
        QTest::newRow("group rejection, not master")
            << QStringList{"next scan_for_controllers_req grouprej client reason=2"} << 1 << false
            << "Invalid response from server"
            << "Error handling scan for controllers response: invalid reponse!";
        // The handler is dropped unanswered after its lifetime.
        QTest::newRow("silent server") << QStringList{"next scan_for_controllers_req silent"} << 1 << false
                                       << "Invalid response from server"
                                       << "Error handling scan for controllers response: invalid reponse!";
    }

    void scanEndings()
    {
        QFETCH(QStringList, script);
        QFETCH(int, requests);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QString, line);
        ConnectionSession s;
        QVERIFY(s.start(discoveryHost));
        QVERIFY(s.connectAndRegister());
        for (const QString &command : script)
            QVERIFY(s.peer.scriptAndSync(command));
        QSignalSpy finished(s.connection.get(), &DKServerConnection::scanForControllersFinished);
        DebugLines debug;
        // Third octets 1 to 6 make three requests: 1-2, 3-4 and 5-6. Each row ends at the first or
        // second, so there is always a rest of the queue that could be sent by mistake.
        s.connection->scanForControllers(1, 6, 1, 1);
        // The limit has to be longer than the lifetime of an unanswered handler, as the row with
        // the silent server ends only when that handler is dropped.
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.at(0).at(0).toBool(), success);
        QCOMPARE(finished.at(0).at(1).toString(), message);
        QCOMPARE(debug.count(line), 1);
        QVERIFY(!s.connection->isScanning());
        // The round trip and the pause give a queued request the time to go out. If the queue had
        // survived the end of the scan, the count below would be higher.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("echo sync")));
        QTest::qWait(300);
        QCOMPARE(s.peer.requests(scanMember).size(), requests);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(s.connection->state(), DKServerConnection::Registered);

        // The next scan runs.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer scan_for_controllers_req confirm")));
        // Shows that nothing of the failed scan is left behind: a remaining scanning flag would
        // refuse this call, and a remaining queue would add requests to it.
        s.connection->scanForControllers(1, 1, 1, 1);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.count(), 2);
        QCOMPARE(finished.at(1).at(0).toBool(), true);
    }

    // The registration lost mid-scan ends it with its text. Replies to
    // the ended scan's request that come while a new scan runs leave the
    // new one alone (a confirmation still reports its controllers); the new
    // scan ends once, after its own reply.
    void registrationLostMidScan()
    {
        ConnectionSession s;
        QVERIFY(s.start(discoveryHost));
        QVERIFY(s.connectAndRegister());
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer scan_for_controllers_req silent")));
        // Needed for the late confirmation further down: the controller it reports is unknown, so
        // its wagon is bound and the server has to answer that request.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer bind_id_to_controller_req confirm")));
        QSignalSpy finished(s.connection.get(), &DKServerConnection::scanForControllersFinished);
        // Created after the first registration, so it counts the repeated ones alone and its count
        // equals the round.
        QSignalSpy registered(s.connection.get(), &DKServerConnection::registerClientFinished);
        DebugLines debug;
        // Two scans, each ended by the loss of the registration.
        QList<quint32> ended;
        for (int round = 1; round <= 2; ++round) {
            s.connection->scanForControllers(1, 4, 1, 1);
            // The count covers the whole session. Octets 1 to 4 would make two requests, but the
            // first stays unanswered, so each round adds one and the request of round k is at
            // index k - 1.
            QVERIFY(s.peer.waitForRequests(scanMember, round, 30000));
            ended << s.peer.requests(scanMember).at(round - 1).sequenceNumber;
            // The number is far above those the connection has reached, so the rejection matches
            // no handler. The scan is thus ended by the loss of the registration and not by a
            // reply to its own request.
            s.send({ConnectionReplies::groupRejection(QStringLiteral("client"), 1, 4000000000u)});
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), round, 30000);
            QCOMPARE(finished.at(round - 1).at(0).toBool(), false);
            QCOMPARE(finished.at(round - 1).at(1).toString(),
                     QStringLiteral("Client not registered anymore on server"));
            QVERIFY(!s.connection->isScanning());
            // Registering again has to be complete before the next round, because a scan called
            // while unregistered would be refused.
            QTRY_COMPARE_WITH_TIMEOUT(registered.count(), round, 30000);
            QVERIFY(s.waitForState(DKServerConnection::Registered));
        }

        s.connection->scanForControllers(7, 7, 7, 7);
        QVERIFY(s.peer.waitForRequests(scanMember, 3, 30000));
        // Index 2, after the one request from each of the two ended scans. Its number tells the
        // current scan apart from theirs.
        const quint32 current = s.peer.requests(scanMember).at(2).sequenceNumber;
        QCOMPARE(scannedAddresses(s.peer.requests(scanMember).at(2)), QStringList{"10.11.7.7"});
        // A rejection would end a scan if it belonged to it. This one carries the number from the
        // first round, so it must leave nothing but the line about an ended scan.
        s.send({scanReply(ended.at(0), false)});
        QTRY_COMPARE_WITH_TIMEOUT(
            debug.count(QStringLiteral("Ignoring a reply to a scan request of an ended scan")), 1, 30000);
        // The late confirmation is still worth reading: its controller is recorded, while the scan
        // that now runs stays open and reports no finish.
        s.send({scanReply(ended.at(1), true, {{"10.11.1.1", "1.0", "0"}})});
        QTRY_VERIFY_WITH_TIMEOUT(s.connection->hasDiscoveredController(QStringLiteral("10.11.1.1")), 30000);
        QVERIFY(s.connection->isScanning());
        QCOMPARE(finished.count(), 2);
        QCOMPARE(debug.count(QStringLiteral("Error scanning for controllers!")), 0);

        s.send({scanReply(current, true)});
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 30000);
        QCOMPARE(finished.at(2).at(0).toBool(), true);
        QVERIFY(!s.connection->isScanning());
        // One request for each of the three scans: the second halves of the two ended ones, octets
        // 3 and 4, were never sent.
        QCOMPARE(s.peer.requests(scanMember).size(), 3);
    }

    // Results no wagon knows: the controller is recorded, the wagon of the
    // derived id is bound and added; a reported id that no wagon has counts
    // as unknown too. A status wagon of the reported id gets the address
    // without a bind; an address of three parts is skipped.
    void newResults_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("result");
        QTest::addColumn<quint32>("boundId"); // 0: no bind request
        QTest::addColumn<QList<quint32>>("wagons");
        QTest::addColumn<QString>("line");
        QTest::newRow("wagon id 0") << "status status=1"
                                    << "10.11.1.23|1.0.4|0" << 1023u << QList<quint32>{1023}
                                    << "Added wagon 1023 with address \"10.11.1.23\"";
        // The reported id 42 belongs to no wagon here, so it is not taken over. The wagon gets the
        // derived id 2 * 1000 + 254 = 2254.
        QTest::newRow("wagon id unknown here") << "status status=1"
                                               << "10.11.2.254|1.0.4|42" << 2254u << QList<quint32>{2254}
                                               << "Added wagon 2254 with address \"10.11.2.254\"";
        // The third part "x" counts as 0, so the id is 0 * 1000 + 7 = 7. The address itself is
        // kept as it was reported.
        QTest::newRow("parts that are not numbers count as 0")
            << "status status=1"
            << "10.11.x.7|1.0.4|0" << 7u << QList<quint32>{7} << "Added wagon 7 with address \"10.11.x.7\"";
        // The status list already has wagon 7, so it keeps its id and is given the address. The
        // derived id, 3009, is not used.
        QTest::newRow("wagon of the status list without an address")
            << "status status=1 wagons=7"
            << "10.11.3.9|1.0.4|7" << 0u << QList<quint32>{7} << "Set address of wagon 7 to \"10.11.3.9\"";
    }

    void newResults()
    {
        QFETCH(QString, status);
        QFETCH(QString, result);
        QFETCH(quint32, boundId);
        QFETCH(QList<quint32>, wagons);
        QFETCH(QString, line);
        ConnectionSession s;
        QVERIFY(startSettled(s, status));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer bind_id_to_controller_req confirm")));
        const QStringList fields = result.split(QLatin1Char('|'));
        QSignalSpy found(s.connection.get(), &DKServerConnection::newControllerFound);
        QSignalSpy updated(s.connection.get(), &DKServerConnection::controllerUpdated);
        QSignalSpy changed(s.connection.get(), &DKServerConnection::wagonsChanged);
        DebugLines debug;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(scanOnce(s, 1, 23, result));
        QCOMPARE(debug.count(QStringLiteral("Scan for controllers finished. 1 controller(s) found.")), 1);
        QCOMPARE(debug.count(
                     QStringLiteral("-> %1 - version %2 - wagon ID %3").arg(fields[0], fields[1], fields[2])),
                 1);
        QCOMPARE(debug.count(line), 1);
        QCOMPARE(found.count(), 1);
        QCOMPARE(found.at(0), (QList<QVariant>{fields[0], fields[1], fields[2].toUInt()}));
        QCOMPARE(updated.count(), 0);
        QVERIFY(s.connection->hasDiscoveredController(fields[0]));
        const DKServerConnection::ControllerInfo info = s.connection->discoveredController(fields[0]);
        QCOMPARE(info.address, fields[0]);
        QCOMPARE(info.version, fields[1]);
        QCOMPARE(info.wagonIdOnServer, fields[2].toUInt());
        // Bounded by the clock before the scan and now, which shows that lastSeen is the time in
        // milliseconds since the epoch at which the reply was handled.
        QVERIFY(info.lastSeen >= before && info.lastSeen <= QDateTime::currentMSecsSinceEpoch());

        QCOMPARE(s.connection->wagonIds(), wagons);
        KX::DKWagon *wagon = s.connection->wagonWithAddress(fields[0]);
        QVERIFY(wagon);
        QCOMPARE(wagon->version(), fields[1]);
        // One change for one result. startSettled matters here: a first status reply coming in
        // during the scan could add a change of its own.
        QCOMPARE(changed.count(), 1);
        // The wagon already has its id on the server, so there is nothing to bind. As a request
        // that is not sent leaves no sign, the test allows some time before it counts.
        if (boundId == 0) {
            QVERIFY(s.peer.scriptAndSync(QStringLiteral("echo sync")));
            QTest::qWait(200);
            QCOMPARE(s.peer.requests(bindMember).size(), 0);
            return;
        }
        QCOMPARE(wagon->wagonId(), boundId);
        QCOMPARE(debug.count(
                     QStringLiteral("Binding ID %1 to wagon with IP \"%2\" ...").arg(boundId).arg(fields[0])),
                 1);
        QVERIFY(s.peer.waitForRequests(bindMember, 1, 30000));
        const Request bind = parsed(s.peer.requests(bindMember).first());
        QCOMPARE(bind.client_request().client_name(), std::string("wagon-test-desk"));
        QCOMPARE(QString::fromStdString(bind.client_request().bind_id_to_controller_req().ip_address()),
                 fields[0]);
        QCOMPARE(bind.client_request().bind_id_to_controller_req().wagon_id(), boundId);
        // The wagon is added before the server has confirmed the id. Waiting for the confirmation
        // and checking the list again shows that it leaves the wagon in place.
        QTRY_COMPARE_WITH_TIMEOUT(
            debug.count(
                QStringLiteral("ID %1 successfully bound to wagon with IP %2").arg(boundId).arg(fields[0])),
            1, 30000);
        QCOMPARE(s.connection->wagonIds(), wagons);
    }

    // The same controller reported again: unchanged it moves only its
    // lastSeen; with a new version the wagon follows; with another id than
    // the wagon's it is a warning and nothing changes.
    void knownController()
    {
        ConnectionSession s;
        QVERIFY(startSettled(s));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer bind_id_to_controller_req confirm")));
        QVERIFY(scanOnce(s, 1, 23, QStringLiteral("10.11.1.23|1.0|0")));
        QVERIFY(s.peer.waitForRequests(bindMember, 1, 30000));
        const QString address = QStringLiteral("10.11.1.23");
        // Held by QPointer so that a later check can tell the same wagon, updated in place, from
        // one that was deleted and created anew under the same id.
        QPointer<KX::DKWagon> wagon = s.connection->wagon(1023);
        QVERIFY(wagon);
        const qint64 firstSeen = s.connection->discoveredController(address).lastSeen;

        QSignalSpy found(s.connection.get(), &DKServerConnection::newControllerFound);
        QSignalSpy updated(s.connection.get(), &DKServerConnection::controllerUpdated);
        QSignalSpy willChange(s.connection.get(), &DKServerConnection::wagonsWillChange);
        QSignalSpy changed(s.connection.get(), &DKServerConnection::wagonsChanged);
        // lastSeen counts milliseconds, and two scans within the same one would give equal values.
        // The pause makes the strict comparison below hold.
        QTest::qWait(20);
        QVERIFY(scanOnce(s, 1, 23, QStringLiteral("10.11.1.23|1.0|0")));
        QVERIFY(s.connection->discoveredController(address).lastSeen > firstSeen);
        QCOMPARE(s.connection->discoveredController(address).wagonIdOnServer, 0u);
        // None of the counts can be negative, so a sum of 0 means that each of the four signals
        // stayed silent.
        QCOMPARE(found.count() + updated.count() + willChange.count() + changed.count(), 0);

        // The server now reports the bound id and a new version.
        DebugLines debug;
        // The reported id now equals the wagon's own and the version differs. This counts as an
        // update of a known controller, so the new version is passed on to the wagon.
        QVERIFY(scanOnce(s, 1, 23, QStringLiteral("10.11.1.23|1.1|1023")));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.at(0), (QList<QVariant>{address, QStringLiteral("1.1"), 1023u}));
        QCOMPARE(found.count(), 0);
        QCOMPARE(debug.count(QStringLiteral("Wagon 1023 is updated")), 1);
        QCOMPARE(wagon->version(), QStringLiteral("1.1"));
        QCOMPARE(changed.count(), 1);
        // wagonsWillChange goes with changes to the list itself. A new version alters one wagon
        // and leaves the list as it is, so only wagonsChanged is emitted.
        QCOMPARE(willChange.count(), 0);
        QCOMPARE(s.connection->wagon(1023), wagon.data());

        // Another id on the server than here.
        QVERIFY(scanOnce(s, 1, 23, QStringLiteral("10.11.1.23|1.2|55")));
        QCOMPARE(debug.count(QStringLiteral(
                     "Warning: wagon with address \"10.11.1.23\" has different ID on server than locally!")),
                 1);
        QCOMPARE(updated.count(), 2);
        QCOMPARE(s.connection->discoveredController(address).wagonIdOnServer, 55u);
        QCOMPARE(wagon->version(), QStringLiteral("1.1"));
        QCOMPARE(wagon->address(), address);
        QCOMPARE(s.connection->wagonIds(), QList<quint32>{1023});
        QCOMPARE(changed.count(), 1);
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("echo sync")));
        QTest::qWait(200);
        // The one bind is from the first discovery. Neither the repeated results nor the differing
        // id may send another.
        QCOMPARE(s.peer.requests(bindMember).size(), 1);
    }

    // Addresses without four parts are skipped, the rest of the reply is
    // still taken; the record survives a disconnection.
    void shortAddressSkipped()
    {
        ConnectionSession s;
        QVERIFY(startSettled(s));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer bind_id_to_controller_req confirm")));
        QSignalSpy found(s.connection.get(), &DKServerConnection::newControllerFound);
        DebugLines debug;
        // Three results in one reply. The first has three parts and is skipped; the other two have
        // four. The bad one comes first, so stopping at it would lose the rest.
        QVERIFY(scanOnce(s, 1, 1, QStringLiteral("10.11.5|1.0|0,10.11..|1.0|0,10.11.0.8|1.0|0")));
        QCOMPARE(debug.count(QStringLiteral(
                     "Skipping controller with address \"10.11.5\" : the address does not have four parts")),
                 1);
        QVERIFY(!s.connection->hasDiscoveredController(QStringLiteral("10.11.5")));
        // Four parts, two of them empty: counted as 0.
        QVERIFY(s.connection->hasDiscoveredController(QStringLiteral("10.11..")));
        QVERIFY(s.connection->hasDiscoveredController(QStringLiteral("10.11.0.8")));
        QCOMPARE(found.count(), 2);
        QCOMPARE(s.connection->wagonIds(), (QList<quint32>{0, 8}));

        QVERIFY(s.peer.scriptAndSync(QStringLiteral("closetcp")));
        QVERIFY(s.waitForState(DKServerConnection::Disconnected));
        // The wagons belong to the connection and go with it, whereas the record of discovered
        // controllers stays and can still be asked for while disconnected.
        QVERIFY(s.connection->wagonIds().isEmpty());
        QVERIFY(s.connection->hasDiscoveredController(QStringLiteral("10.11.0.8")));
    }

    // A refused bind takes back the wagon discovery made for it, unless
    // the server's status lists its id.
    void refusedBind_data()
    {
        // What decides is whether the id is in the server's status: the first row has no such
        // wagon, so the one discovery made is taken back, and in the second the wagon stays.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QList<quint32>>("wagonsAfter");
        QTest::addColumn<int>("removedLines");
        QTest::newRow("not listed") << "status status=1" << QList<quint32>{} << 1;
        QTest::newRow("listed by the server") << "status status=1 wagons=1023" << QList<quint32>{1023} << 0;
    }

    void refusedBind()
    {
        QFETCH(QString, status);
        QFETCH(QList<quint32>, wagonsAfter);
        QFETCH(int, removedLines);
        ConnectionSession s;
        QVERIFY(startSettled(s, status));
        // The delay leaves a moment in which the wagon exists with its address and the refusal has
        // not come yet. Without it, the check right after the scan could find the wagon already
        // removed.
        QVERIFY(s.peer.scriptAndSync(
            QStringLiteral("answer bind_id_to_controller_req reject reason=1 late=300")));
        QSignalSpy changed(s.connection.get(), &DKServerConnection::wagonsChanged);
        DebugLines debug;
        QVERIFY(scanOnce(s, 1, 23, QStringLiteral("10.11.1.23|1.0|0")));
        QCOMPARE(s.connection->wagon(1023)->address(), QStringLiteral("10.11.1.23"));
        QTRY_COMPARE_WITH_TIMEOUT(
            debug.count(QStringLiteral(
                "Failed to assign ID 1023 to wagon with IP 10.11.1.23 : \"wagon ID already bound\"")),
            1, 30000);
        QCOMPARE(debug.count(QStringLiteral(
                     "Removing wagon 1023 with address \"10.11.1.23\" : the server did not bind its ID")),
                 removedLines);
        QCOMPARE(s.connection->wagonIds(), wagonsAfter);
        // Added and removed, or added over the status list's wagon.
        QCOMPARE(changed.count(), 2);
        // The refusal concerns the id alone. The controller did answer the scan, so its record
        // stays even when its wagon is taken back.
        QVERIFY(s.connection->hasDiscoveredController(QStringLiteral("10.11.1.23")));
    }

    // A bind the host asks for itself removes nothing when refused.
    void hostBindRefused()
    {
        ConnectionSession s;
        QVERIFY(startSettled(s));
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("answer bind_id_to_controller_req reject reason=2")));
        // This wagon comes from the caller and not from a scan result, which is the difference to
        // refusedBind: the connection must not remove what it did not add itself.
        s.connection->addWagon(5, QStringLiteral("10.11.0.5"), QString());
        DebugLines debug;
        s.connection->bindIdToWagon(QStringLiteral("10.11.0.5"), 5);
        QTRY_COMPARE_WITH_TIMEOUT(debug.count(QStringLiteral("Failed to assign ID 5")), 1, 30000);
        // Checked after the failure line has appeared, so the refusal has been handled and a
        // removal would have been written by now.
        QCOMPARE(debug.count(QStringLiteral("Removing wagon")), 0);
        QCOMPARE(s.connection->wagonIds(), QList<quint32>{5});
    }
};

// Supplies main() with a QCoreApplication, whose event loop the sockets and timers rely on. The
// moc include after it is required because the test class is defined in this source.
QTEST_GUILESS_MAIN(ServerDiscoveryTest)
#include "tst_serverdiscovery.moc"
