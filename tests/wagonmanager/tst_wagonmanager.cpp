// test-labels: integration
// test-timeout: 600
#include <QtTest>

#include "framework/wagonserverpeer.h"
#include "wagonmanager/managerrecorder.h"

#include <QElapsedTimer>
#include <QPointer>

#include <limits>
#include <memory>

namespace {

// Each test function starts its own peer on this address; the functions run one after another, so
// they do not compete for it.
const QString managerHost = QStringLiteral("127.0.56.11");
const QString statusMember = QStringLiteral("wagon_status_req");
const QString scanMember = QStringLiteral("scan_for_controllers_req");

// The scripted server with a manager whose settings name it.
class ManagerSession
{
public:
    // Brings up the server, its script and then the manager, and stops with false at the first
    // step that fails. The range is given as third octet from and to, then fourth octet from and
    // to. True means that the settings were accepted; tests still have to wait for "connected"
    // before relying on the link.
    bool start(const QStringList &script, bool virtualMode = false, const QList<int> &range = {1, 2, 1, 254})
    {
        QString error;
        if (!peer.start(managerHost, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        for (const QString &line : script) {
            if (!peer.scriptAndSync(line))
                return false;
        }
        // The manager comes after the script, so its first requests already meet the scripted
        // answers. The recorder is attached before the load, so the first signals are recorded.
        manager = std::make_unique<KX::WagonManager>();
        recorder = std::make_unique<ManagerRecorder>(manager.get());
        return manager->loadFromJson(
            ManagerSettings::settings(peer.host(), peer.udpPort(), peer.tcpPort(), virtualMode, range));
    }

    // Waits until the peer has received `count` more requests of `member`.
    bool waitForMore(const QString &member, int count, int timeoutMs = 30000)
    {
        // The count starts from the requests received at the time of the call: with 12 already
        // there and a count of 10, the wait ends at 22.
        return peer.waitForRequests(member, peer.requests(member).size() + count, timeoutMs);
    }

    // The members of the received requests that are in `members`, in order.
    QStringList received(const QStringList &members)
    {
        QStringList out;
        for (const WagonServerPeer::Request &r : peer.requests()) {
            if (members.contains(r.member))
                out << r.member;
        }
        return out;
    }

    QStringList scans()
    {
        QStringList out;
        for (const QString &event : peer.events()) {
            if (event.startsWith(QLatin1String("scan:")))
                out << event;
        }
        return out;
    }

    // Members are destroyed in reverse order: the recorder goes before the manager it refers to,
    // and the server outlives the manager, which can still reach it while being deleted.
    WagonServerPeer peer;
    std::unique_ptr<KX::WagonManager> manager;
    std::unique_ptr<ManagerRecorder> recorder;
};

// The names are in sorted order because they are compared with QJsonObject::keys(), which sorts; a
// new property has to be put in its sorted place.
const QStringList statusKeys{
    QStringLiteral("actualPosition"), QStringLiteral("actualVelocity"), QStringLiteral("batteryVoltage"),
    QStringLiteral("currentOwner"),   QStringLiteral("estopStatus"),    QStringLiteral("followingError"),
    QStringLiteral("pressure"),       QStringLiteral("queueMode"),      QStringLiteral("status"),
    QStringLiteral("version"),        QStringLiteral("wagonOffset")};

} // namespace

// The wagon manager against the scripted wagon server: connection and
// registration, the controller scan after each registration, the wagon list
// and the wagons' status turned into its signals, and its deletion.
class WagonManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("wagon-manager-desk")); }

    // Two successive wagon lists, then an unchanged one; each new wagon
    // polls its status.
    void wagonList()
    {
        ManagerSession s;
        QVERIFY(s.start(
            {QStringLiteral("status wagons=3,5"), QStringLiteral("answer wagon_status_req confirm")}));
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("connected")));
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("added 5")));
        QStringList lists;
        // Connection and status events may lie between the list events, so the list events are
        // picked out before their order is compared.
        for (const QString &e : s.recorder->events) {
            if (e.startsWith(QLatin1String("added")) || e.startsWith(QLatin1String("removed")))
                lists << e;
        }
        QCOMPARE(lists, (QStringList{QStringLiteral("added 3"), QStringLiteral("added 5")}));
        for (uint id : {3u, 5u}) {
            QStringList keys = s.recorder->added.value(id).keys();
            QCOMPARE(keys, statusKeys);
        }
        // Both poll: each confirmation of the peer's status (WagonOK) first
        // changes the cleared record.
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("changed 3 status")));
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("changed 5 status")));

        // Clearing first means that the waits and the comparison below see events of the second
        // list, not those of the first.
        s.recorder->events.clear();
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("status wagons=5,7")));
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("added 7")));
        lists.clear();
        for (const QString &e : s.recorder->events) {
            if (e.startsWith(QLatin1String("added")) || e.startsWith(QLatin1String("removed")))
                lists << e;
        }
        // Wagon 5 is in both lists and gives no event. The removal of 3 is reported before the
        // addition of 7.
        QCOMPARE(lists, (QStringList{QStringLiteral("removed 3"), QStringLiteral("added 7")}));
        QCOMPARE(s.recorder->added.value(7).keys(), statusKeys);
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("changed 7 status")));

        // Two more status replies with the same list: nothing.
        s.recorder->events.clear();
        // The peer counts a request when it arrives, before the manager has handled the reply; the
        // pause after it gives the last reply time to take effect.
        QVERIFY(s.waitForMore(QStringLiteral("server_status_req"), 2));
        QTest::qWait(300);
        for (const QString &e : qAsConst(s.recorder->events))
            QVERIFY2(!e.startsWith(QLatin1String("added")) && !e.startsWith(QLatin1String("removed")),
                     qPrintable(e));
    }

    void status_data()
    {
        // The change is appended to the status line in force, and the expected list has to match
        // all events that follow, in order.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("equal") << QString() << QStringList();
        // A new position gives two signals, the changed property first and the move second. The
        // other rows change no coordinate and give just the property signal.
        QTest::newRow("x") << QStringLiteral("x=3")
                           << QStringList{QStringLiteral("changed 7 actualPosition"),
                                          QStringLiteral("moved 7 3 2 0.5")};
        QTest::newRow("battery") << QStringLiteral("battery=23.5")
                                 << QStringList{QStringLiteral("changed 7 batteryVoltage")};
        QTest::newRow("owner") << QStringLiteral("owner=other-desk playback=p1")
                               << QStringList{QStringLiteral("changed 7 currentOwner")};
    }

    // One change of a polled wagon's status gives its signals once; equal
    // confirmations after it give none.
    void status()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        const QString before = QStringLiteral("wagonstatus 7 x=1 y=2 phi=0.5 battery=24");
        ManagerSession s;
        QVERIFY(s.start(
            {QStringLiteral("status wagons=7"), QStringLiteral("answer wagon_status_req confirm"), before}));
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("moved 7 1 2 0.5")));
        // The starting values differ from the scripted ones, so the comparisons prove that all
        // three were written.
        double x = -1, y = -1, phi = -1;
        QVERIFY(s.manager->getWagonPosition(7, x, y, phi));
        QCOMPARE(x, 1.0);
        QCOMPARE(y, 2.0);
        QCOMPARE(phi, 0.5);
        // Equal confirmations: nothing.
        s.recorder->events.clear();
        // Ten further polls with the same status must stay silent. The pause lets the last replies
        // arrive.
        QVERIFY(s.waitForMore(statusMember, 10));
        QTest::qWait(200);
        QCOMPARE(s.recorder->events, QStringList());

        if (!change.isEmpty()) {
            // The line becomes, for example, "wagonstatus 7 x=1 y=2 phi=0.5 battery=24 x=3"; the
            // expected move to 3 2 0.5 relies on the later x replacing the earlier one.
            QVERIFY(s.peer.scriptAndSync(before + QLatin1Char(' ') + change));
            // Reaching the expected number ends the wait but does not rule out more events; the
            // ten polls and the full comparison below do that.
            QVERIFY(ManagerRecorder::waitFor([&] { return s.recorder->events.size() >= expected.size(); }));
        }
        QVERIFY(s.waitForMore(statusMember, 10));
        QTest::qWait(200);
        QCOMPARE(s.recorder->events, expected);
        if (change.startsWith(QLatin1String("owner"))) {
            const QJsonObject owner =
                s.recorder->lastChange.value(7).value(QStringLiteral("currentOwner")).toObject();
            QCOMPARE(owner.value(QStringLiteral("clientName")).toString(), QStringLiteral("other-desk"));
        }
    }

    // While x is NaN every confirmation changes and moves the wagon.
    void nanPositionOnEveryConfirmation()
    {
        ManagerSession s;
        QVERIFY(s.start({QStringLiteral("status wagons=7"), QStringLiteral("answer wagon_status_req confirm"),
                         QStringLiteral("wagonstatus 7 x=nan y=2 phi=0")}));
        // NaN compares unequal to itself, so an unchanged status still counts as new with each
        // reply, and the moves keep coming.
        QVERIFY(ManagerRecorder::waitFor(
            [&] { return s.recorder->events.count(QStringLiteral("moved 7 nan 2 0")) >= 5; }));
        // The events up to the first move include the connection and the first values of the other
        // properties, so the strict pattern is checked after it.
        const int at = s.recorder->events.indexOf(QStringLiteral("moved 7 nan 2 0"));
        const QStringList tail = s.recorder->events.mid(at + 1);
        // Five moves leave four after the first, each preceded by its property change: 4 * 2 = 8
        // events.
        QVERIFY(tail.size() >= 8);
        // The loop goes in steps of two and leaves out a last event that has no partner yet.
        for (int i = 0; i + 1 < tail.size(); i += 2) {
            QCOMPARE(tail.at(i), QStringLiteral("changed 7 actualPosition"));
            QCOMPARE(tail.at(i + 1), QStringLiteral("moved 7 nan 2 0"));
        }
    }

    void registration_data()
    {
        QTest::addColumn<bool>("virtualMode");
        QTest::newRow("virtual mode") << true;
        QTest::newRow("normal mode") << false;
    }

    // Every successful registration, the automatic one after the server
    // forgot the client included, asks for virtual mode (when set) and then
    // scans the configured range.
    void registration()
    {
        QFETCH(bool, virtualMode);
        ManagerSession s;
        QVERIFY(s.start({QStringLiteral("answer scan_for_controllers_req confirm"),
                         QStringLiteral("answer setup_server_for_client_req confirm")},
                        virtualMode, {1, 1, 5, 6}));
        QTRY_COMPARE_WITH_TIMEOUT(s.scans().size(), 1, 30000);
        QCOMPARE(s.scans().constFirst(), QStringLiteral("scan:10.11.1.5:10.11.1.6:2"));
        // The server forgets the client: the connection registers again.
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("next server_status_req grouprej client reason=1")));
        QTRY_COMPARE_WITH_TIMEOUT(s.scans().size(), 2, 30000);
        QCOMPARE(s.scans().at(1), QStringLiteral("scan:10.11.1.5:10.11.1.6:2"));
        const QString reg = QStringLiteral("register_client_req");
        const QString setup = QStringLiteral("setup_server_for_client_req");
        QStringList expected;
        // With virtual mode the list is register, setup, scan, twice over; without it, register,
        // scan, twice over.
        for (int i = 0; i < 2; ++i) {
            expected << reg;
            if (virtualMode)
                expected << setup;
            expected << scanMember;
        }
        // Status requests are filtered out, but repeated or misplaced requests of these three
        // kinds fail the comparison.
        QCOMPARE(s.received({reg, setup, scanMember}), expected);
        // The second registration runs over the existing link, so the manager does not report a
        // new connection.
        QCOMPARE(s.recorder->events.count(QStringLiteral("connected")), 1);
    }

    // A refused registration starts no scan.
    void failedRegistrationStartsNoScan()
    {
        ManagerSession s;
        // The capture begins before the start, as the refusal may come at any time after it.
        ManagerDebugLines lines;
        // Virtual mode is on, so that both steps that follow a successful registration, setup and
        // scan, can be shown to be missing.
        QVERIFY(s.start({QStringLiteral("answer register_client_req reject reason=1"),
                         QStringLiteral("answer scan_for_controllers_req confirm")},
                        true));
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("connected")));
        QVERIFY(ManagerRecorder::waitFor(
            [] { return ManagerDebugLines::has(QStringLiteral("Error registering client:")); }));
        // That something does not happen can be shown just by waiting: the pause gives a wrongly
        // started request time to reach the peer.
        QTest::qWait(500);
        QCOMPARE(s.peer.requests(scanMember).size(), 0);
        QCOMPARE(s.peer.requests(QStringLiteral("setup_server_for_client_req")).size(), 0);
    }

    // discoverWagons() scans the fixed range whatever the settings say.
    void discoverFixedRange()
    {
        ManagerSession s;
        ManagerDebugLines lines;
        QVERIFY(s.start({QStringLiteral("answer scan_for_controllers_req confirm")}, false, {3, 3, 9, 9}));
        QVERIFY(ManagerRecorder::waitFor(
            [] { return ManagerDebugLines::has(QStringLiteral("Successfully discovered wagons")); }));
        // The scan after registration uses the configured range, which is the single address
        // 10.11.3.9. Its success line was awaited above, so it is finished before the next scan is
        // asked for.
        QCOMPARE(s.scans(), QStringList{QStringLiteral("scan:10.11.3.9:10.11.3.9:1")});
        QVERIFY(s.manager->discoverWagons());
        QTRY_COMPARE_WITH_TIMEOUT(s.scans().size(), 2, 30000);
        // The fixed range has 2 third octets with 254 fourth octets each: 2 * 254 = 508 addresses.
        QCOMPARE(s.scans().at(1), QStringLiteral("scan:10.11.1.1:10.11.2.254:508"));
    }

    void unknownWagonPosition()
    {
        KX::WagonManager manager;
        // Three different values show that an unknown wagon leaves each output as the caller set
        // it.
        double x = 11, y = 12, phi = 13;
        QVERIFY(!manager.getWagonPosition(99, x, y, phi));
        QCOMPARE(x, 11.0);
        QCOMPARE(y, 12.0);
        QCOMPARE(phi, 13.0);
    }

    // A dropped link is reported, its error text on a debug line.
    void droppedLink()
    {
        ManagerSession s;
        QVERIFY(s.start({QStringLiteral("status wagons=2")}));
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("added 2")));
        // The capture starts once the link is established, so the line found below belongs to the
        // drop and not to the connection phase.
        ManagerDebugLines lines;
        QVERIFY(s.peer.scriptAndSync(QStringLiteral("closetcp")));
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("disconnected")));
        QVERIFY(ManagerDebugLines::has(QStringLiteral("Error disconnecting from server:")));
        QCOMPARE(s.recorder->events.count(QStringLiteral("disconnected")), 1);
    }

    // Loading again while linked does not reconnect: the refusal is a debug
    // line and no second connectedToServer.
    void loadAgainWhileLinked()
    {
        ManagerSession s;
        QVERIFY(s.start({}));
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("connected")));
        ManagerDebugLines lines;
        // The load still returns true, because the settings are accepted; the refused connection
        // is reported separately by the debug line awaited next.
        QVERIFY(s.manager->loadFromJson(
            ManagerSettings::settings(s.peer.host(), s.peer.udpPort(), s.peer.tcpPort())));
        QVERIFY(ManagerRecorder::waitFor(
            [] { return ManagerDebugLines::has(QStringLiteral("Error connecting to server:")); }));
        QTest::qWait(200);
        QCOMPARE(s.recorder->events.count(QStringLiteral("connected")), 1);
        // The server's own view is checked as well: a second connection would show here even if
        // the manager did not report it.
        QCOMPARE(s.peer.events().count(QStringLiteral("tcp-connected")), 1);
    }

    // Deleting the manager while registered, with wagons polling and
    // replies in flight, unregisters and returns.
    void deleteWhileRegistered()
    {
        ManagerSession s;
        QVERIFY(s.start({QStringLiteral("status wagons=1,2,3"),
                         QStringLiteral("answer wagon_status_req confirm late=30")}));
        QVERIFY(s.recorder->waitForEvent(QStringLiteral("changed 3 status")));
        // Twenty further requests from three wagons, with delayed answers, make it likely that
        // replies are outstanding when the manager is deleted.
        QVERIFY(s.waitForMore(statusMember, 20));
        QElapsedTimer clock;
        clock.start();
        // The destructor runs to its end inside this call, so the clock measures the whole
        // shutdown, including the wait for the server's reply.
        s.manager.reset();
        // The unregistration waits at most 2 s for its reply; the bound
        // leaves room for a loaded machine.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        // The manager is gone by now, so the request must have been sent during its deletion; the
        // wait just allows the peer time to record it.
        QVERIFY(s.peer.waitForRequests(QStringLiteral("unregister_client_req"), 1, 30000));
        // Delayed replies and queued events get a chance to arrive after the deletion, so that a
        // leftover reference to the manager would come to light within this test.
        QTest::qWait(100);
    }
};

QTEST_GUILESS_MAIN(WagonManagerTest)
#include "tst_wagonmanager.moc"
