// test-labels: integration
// test-timeout: 900
#include <QtTest>

#include "wagon/debugcapture.h"
#include "wagon/messagesamples.h"
#include "wagon/wagonsamples.h"
#include "wagon/wagonsession.h"

#include "wagon/dkwagon.h"
#include "wagon/dkwagonstatus.h"

#include "WagonConfiguration.pb.h"

#include <QTimer>

#include <google/protobuf/util/message_differencer.h>

#include <cmath>
#include <limits>

using namespace kd::dornbeck::client_server_messages;
using KX::DKWagon;

namespace {

const QString requestsPeerHost = QStringLiteral("127.0.54.1");

// The request member each operation sends.
QString memberOf(const QString &op)
{
    // Operations that differ only in an argument share a member: disable and disableForce,
    // queueMode and queueNull. stateTable() turns a name into its confirmation by replacing _req
    // with _cnf, so new entries have to keep that ending. An op that is not listed gives an empty
    // string.
    static const QMap<QString, QString> members{
        {"reserve", "reserve_wagon_req"},          {"unreserve", "unreserve_wagon_req"},
        {"freeMode", "set_free_mode_req"},         {"queueMode", "set_que_mode_req"},
        {"disable", "disable_wagon_req"},          {"disableForce", "disable_wagon_req"},
        {"queueNull", "set_que_mode_req"},         {"reset", "wagon_reset_req"},
        {"restart", "wagon_restart_req"},          {"estop", "wagon_estop_req"},
        {"setPosition", "set_wagon_position_req"}, {"setOffset", "set_offset_req"},
        {"configure", "configure_wagon_req"},      {"status", "wagon_status_req"},
    };
    return members.value(op);
}

// The debug lines the wagon wrote: the connection's own bookkeeping lines
// are left out.
QStringList wagonLines()
{
    QStringList out;
    // lines() is read without a capture object, so the caller sets up its DebugCapture before the
    // action it wants to observe. A line of the wagon's own that began with one of these prefixes
    // would vanish from the comparisons too, so keep the prefixes narrow.
    for (const QString &line : DebugCapture::lines()) {
        if (!line.startsWith(QLatin1String("Dropped")) && !line.startsWith(QLatin1String("Wagons checked")) &&
            !line.startsWith(QLatin1String("Warning: overwriting")) &&
            !line.startsWith(QLatin1String("Ignored response")))
            out << line;
    }
    return out;
}

// Expected form of a line that carries the reply's dump: label, one space, the whole Response as
// text. The caller has to pass the very response it delivered, with its later edits, or the dumps
// differ.
QString withText(const QString &label, const Response &response)
{
    return label + QLatin1Char(' ') + QString::fromStdString(response.DebugString());
}

} // namespace

// The wagon object against the scripted wagon server: status polling, the
// reservation and run mode driven by the server's replies, the commands'
// preconditions, their requests on the wire and the debug lines of their
// replies, and replies that reach a wagon already deleted.
class WagonRequestsTest : public QObject
{
    Q_OBJECT

    WagonSession m;
    // Three segments, shared by the cases as the argument of setQueueMode(), which gets a
    // non-const pointer. preconditions() and wireContents() rely on the message staying as built
    // here.
    SetQueModeReq m_queue = MessageSamples::queue(3);

    DKWagon *wagon() { return m.wagon.data(); }

    // Sends `op` once; false when the wagon refused it.
    bool perform(const QString &op)
    {
        // Commands that go through the comma operator yield true whatever the wagon did with them.
        // For reserve and unreserve that hides a refusal, so preconditions() judges these two by
        // the count of requests at the peer.
        if (op == QLatin1String("reserve"))
            return wagon()->reserve(), true;
        if (op == QLatin1String("unreserve"))
            return wagon()->unreserve(), true;
        if (op == QLatin1String("freeMode"))
            return wagon()->setFreeMode();
        if (op == QLatin1String("queueMode"))
            return wagon()->setQueueMode(&m_queue);
        if (op == QLatin1String("queueNull"))
            return wagon()->setQueueMode(nullptr);
        // The argument is the force flag. With the wagon already Disabled the unforced request is
        // refused and the forced one goes out, as the rows of preconditions_data() show.
        if (op == QLatin1String("disable"))
            return wagon()->disableWagon(false);
        if (op == QLatin1String("disableForce"))
            return wagon()->disableWagon(true);
        if (op == QLatin1String("reset"))
            return wagon()->resetWagon(), true;
        if (op == QLatin1String("restart"))
            return wagon()->restartWagon(), true;
        if (op == QLatin1String("estop"))
            return wagon()->eStop(), true;
        if (op == QLatin1String("setPosition"))
            return wagon()->setPosition(1.5, -2, 90), true;
        if (op == QLatin1String("setOffset"))
            return wagon()->setWagonOffset(0.25, 0.5, -45), true;
        if (op == QLatin1String("configure"))
            return wagon()->setConfiguration(dornbeck::protobuf::Configuration(), false);
        if (op == QLatin1String("status"))
            return wagon()->requestStatus(), true;
        // qFatal() ends the program, so a mistyped op in a data row cannot pass for a command the
        // wagon refused; the return only satisfies the compiler.
        qFatal("unknown operation %s", qPrintable(op));
        return false;
    }

    // Sends `op` and answers it with `member` of its own group.
    bool performAndAnswer(const QString &op, const std::string &member)
    {
        // Gives false on a refused command, on a request that does not arrive and on a reply that
        // cannot be delivered. The reply is built from the request just taken, so it answers that
        // one and not an earlier one still open.
        if (!perform(op))
            return false;
        bool ok = false;
        const Request request = m.next(memberOf(op), &ok);
        return ok && m.deliver(WagonSession::reply(request, member));
    }

    // Brings the fresh wagon to "unreserved", "reserved" (Disabled), "free"
    // or "queue" through confirmed requests.
    bool reach(const QString &state)
    {
        if (state == QLatin1String("unreserved"))
            return true;
        // The confirmed reservation sends a forced disable by itself.
        bool ok = false;
        if (!performAndAnswer("reserve", "reserve_wagon_cnf"))
            return false;
        // This disable has to be taken and answered here. Left in the queue, it would be what a
        // later next() for disable_wagon_req returns, in place of the request the test itself
        // sends.
        const Request disable = m.next(QStringLiteral("disable_wagon_req"), &ok);
        if (!ok || !m.deliver(WagonSession::reply(disable, "disable_wagon_cnf")) || !wagon()->isReserved())
            return false;
        if (state == QLatin1String("free"))
            return performAndAnswer("freeMode", "set_free_mode_cnf") &&
                   wagon()->runMode() == DKWagon::FreeMode;
        if (state == QLatin1String("queue"))
            return performAndAnswer("queueMode", "set_que_mode_cnf") &&
                   wagon()->runMode() == DKWagon::QueueMode;
        return wagon()->runMode() == DKWagon::Disabled;
    }

private slots:
    void initTestCase()
    {
        // Requests carry the application name as client_name, which polling() and wireContents()
        // compare. The metatype registration lets QSignalSpy store the DKWagonStatus arguments of
        // statusChanged, which statusRecord() reads back.
        QCoreApplication::setApplicationName(QStringLiteral("wagon-test-desk"));
        qRegisterMetaType<DKWagonStatus>();
        QVERIFY(m.start(requestsPeerHost));
    }

    // A fresh wagon for every case, and every request so far taken.
    void init()
    {
        QVERIFY(m.s.connection->state() == DKServerConnection::Registered);
        m.wagon = m.s.connection->addWagon(WagonSession::wagonId, QString(), QString());
        // Requests left over from the previous case are taken off first, so that next() starts
        // with this case's own. The log manager is a singleton and outlives the case; an entry
        // from an earlier confirmed row would make statusReplies() see a refused status as logged.
        QVERIFY(m.skipAll());
        KX::LogManager::getInstance().clear();
    }

    // Follows the status timer through off, on, off and on again, counting what the peer receives.
    // The count runs over the whole session, so the 0 below holds only while no earlier case asks
    // for a status; Qt Test runs the slots in the order they are declared.
    void polling()
    {
        const QString member = QStringLiteral("wagon_status_req");
        // At the 40 ms checked below, 300 ms would have room for seven polls, so silence here
        // means that a fresh wagon does not poll by itself.
        QTest::qWait(300);
        QVERIFY(m.skipAll());
        QCOMPARE(m.received(member), 0);

        const QList<QTimer *> timers = wagon()->findChildren<QTimer *>();
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.first()->interval(), 40);
        QVERIFY(!timers.first()->isActive());
        // Switching on twice must reuse the one timer; a second one would double the polling.
        wagon()->setAutoRequestStatus(true);
        wagon()->setAutoRequestStatus(true);
        QCOMPARE(wagon()->findChildren<QTimer *>().size(), 1);
        QVERIFY(timers.first()->isActive());

        // The peer answers none of them; they keep coming.
        QVERIFY(m.s.peer.waitForRequests(member, 6, 30000));
        const Request first = WagonSession::parsed(m.s.peer.requests(member).first());
        QCOMPARE(first.client_wagon_request().client_name(), std::string("wagon-test-desk"));
        QCOMPARE(first.client_wagon_request().wagon_id(), WagonSession::wagonId);
        const WagonStatusReq &req = first.client_wagon_request().wagon_status_req();
        // An unset member reads as a default message with all flags false, so these checks would
        // pass without it. The has_ check after them proves that the request really carries the
        // status member.
        QVERIFY(!req.include_lifts() && !req.include_locks() && !req.include_drive_units() &&
                !req.include_reflections());
        QVERIFY(first.client_wagon_request().has_wagon_status_req());

        wagon()->setAutoRequestStatus(false);
        QVERIFY(!timers.first()->isActive());
        wagon()->setAutoRequestStatus(false);
        // Polls sent just before the stop may still be on their way. They are taken in before the
        // count is noted, otherwise they would look like polls from a stopped timer.
        QVERIFY(m.skipAll());
        const int stopped = m.received(member);
        QTest::qWait(300);
        QVERIFY(m.skipAll());
        QCOMPARE(m.received(member), stopped);

        // The start and stop calls work on the same timer as the switch. The target is stopped +
        // 2, as the count goes on from the earlier polls.
        wagon()->startStatusTimer();
        QVERIFY(m.s.peer.waitForRequests(member, stopped + 2, 30000));
        wagon()->stopStatusTimer();
        QVERIFY(!timers.first()->isActive());
    }

    // Each row bends the reply to one status request. A confirmation counts only with the client
    // name and the wagon id of the request; wagonDelta 1 makes the id another wagon's. With text
    // set, the expected line is followed by the reply's dump.
    void statusReplies_data()
    {
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QByteArray>("clientName"); // empty: as requested
        QTest::addColumn<int>("wagonDelta");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<QString>("line"); // empty: none
        QTest::addColumn<bool>("text");

        const QString other =
            QStringLiteral("Error requesting wagon status: wagon response for different client or wagon");
        QTest::newRow("confirmed") << QByteArray() << QByteArray("wagon_status_cnf") << QByteArray() << 0
                                   << true << QString() << false;
        QTest::newRow("confirmation for another client")
            << QByteArray() << QByteArray("wagon_status_cnf") << QByteArray("another-desk") << 0 << false
            << other << false;
        QTest::newRow("confirmation for another wagon")
            << QByteArray() << QByteArray("wagon_status_cnf") << QByteArray() << 1 << false << other << false;
        QTest::newRow("rejected") << QByteArray() << QByteArray("wagon_status_rej") << QByteArray() << 0
                                  << false << QStringLiteral("Wagon status request rejected:") << true;
        // This row and the two after it are dropped without a line, in contrast to the commands in
        // replyTexts_data(), which report a group rejection or a foreign member of their own
        // group.
        QTest::newRow("group rejection") << QByteArray() << QByteArray("client_wagon_request_rej")
                                         << QByteArray() << 0 << false << QString() << false;
        QTest::newRow("another member") << QByteArray() << QByteArray("wagon_reset_cnf") << QByteArray() << 0
                                        << false << QString() << false;
        QTest::newRow("another group")
            << QByteArray("playback_wagon_response") << QByteArray("reserve_wagon_cnf") << QByteArray() << 0
            << false << QString() << false;
    }

    void statusReplies()
    {
        QFETCH(QByteArray, group);
        QFETCH(QByteArray, member);
        QFETCH(QByteArray, clientName);
        QFETCH(int, wagonDelta);
        QFETCH(bool, emitted);
        QFETCH(QString, line);
        QFETCH(bool, text);

        QSignalSpy changed(wagon(), &DKWagon::statusChanged);
        wagon()->requestStatus();
        bool ok = false;
        const Request request = m.next(QStringLiteral("wagon_status_req"), &ok);
        QVERIFY(ok);
        Response response = WagonSession::reply(request, member.toStdString(), group.toStdString());
        // Only a reply in the client group is edited; the row of the playback group goes out as
        // built.
        if (response.has_client_wagon_response()) {
            auto *g = response.mutable_client_wagon_response();
            if (!clientName.isEmpty())
                g->set_client_name(clientName.toStdString());
            g->set_wagon_id(g->wagon_id() + quint32(wagonDelta));
            if (g->has_wagon_status_cnf()) {
                *g->mutable_wagon_status_cnf() = MessageSamples::status();
                g->mutable_wagon_status_cnf()->set_version("3.2");
            }
        }
        DebugCapture capture;
        QVERIFY(m.deliver(response));
        QCOMPARE(changed.count(), emitted ? 1 : 0);
        QStringList expected;
        if (!line.isEmpty())
            expected << (text ? withText(line, response) : line);
        QCOMPARE(wagonLines(), expected);
        // The wagon is new in each row, so a version still empty means that the reply was not
        // taken over. init() has cleared the log, so an entry below can come only from this row's
        // reply.
        QCOMPARE(wagon()->version(), emitted ? QStringLiteral("3.2") : QString());
        QCOMPARE(wagon()->status().version, emitted ? QStringLiteral("3.2") : QString());
        const bool logged =
            !KX::LogManager::getInstance().states(QStringLiteral("Wagon/7/estop_status")).isEmpty();
        QCOMPARE(logged, emitted);
    }

    // An equal confirmation still announces; the version follows every
    // confirmation, also to empty; a rejection keeps the record.
    void statusRecord()
    {
        QSignalSpy changed(wagon(), &DKWagon::statusChanged);
        // Runs one full poll: request, then a confirmation with the sample status and the given
        // version. Two calls with the same version therefore deliver equal records, which the
        // second round below uses.
        auto confirm = [this](const std::string &version) {
            wagon()->requestStatus();
            bool ok = false;
            const Request request = m.next(QStringLiteral("wagon_status_req"), &ok);
            Response response = WagonSession::reply(request, "wagon_status_cnf");
            *response.mutable_client_wagon_response()->mutable_wagon_status_cnf() = MessageSamples::status();
            response.mutable_client_wagon_response()->mutable_wagon_status_cnf()->set_version(version);
            return ok && m.deliver(response);
        };
        QVERIFY(confirm("3.2"));
        QCOMPARE(changed.count(), 1);
        // The signal carries the old record first and the new one second. A wagon without a
        // confirmation so far has a default-constructed record as the old one.
        QCOMPARE(changed.at(0).at(0).value<DKWagonStatus>(), DKWagonStatus());
        const DKWagonStatus first = changed.at(0).at(1).value<DKWagonStatus>();
        QCOMPARE(first, wagon()->status());
        QVERIFY(first.statusFlags.testFlag(DKWagonStatus::Moving));

        // Same status again: the signal comes all the same, with old and new equal. A receiver
        // that cares only about changes has to compare the two itself.
        QVERIFY(confirm("3.2"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).value<DKWagonStatus>(), first);
        QCOMPARE(changed.at(1).at(1).value<DKWagonStatus>(), first);

        QVERIFY(confirm(""));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(wagon()->version(), QString());

        QVERIFY(confirm("3.3"));
        wagon()->requestStatus();
        bool ok = false;
        const Request request = m.next(QStringLiteral("wagon_status_req"), &ok);
        QVERIFY(ok);
        QVERIFY(m.deliver(WagonSession::reply(request, "wagon_status_rej")));
        // Four confirmations gave four signals; the rejection adds none and leaves version 3.3 and
        // the flags in place.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(wagon()->version(), QStringLiteral("3.3"));
        QCOMPARE(wagon()->status().version, QStringLiteral("3.3"));
        QVERIFY(wagon()->status().statusFlags.testFlag(DKWagonStatus::Moving));
    }

    // Each row names the state reached first, the command, the reply to it, and the reservation,
    // mode and signals expected afterwards, the signals in order of emission. Bare literals fill
    // the QString columns because Qt Test streams them as QString; the reply column is a
    // QByteArray and needs the explicit type.
    void stateTable_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("twice"); // sent twice, the first confirmed before the reply
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("reserved");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("emitted");

        const QStringList none;
        const QStringList reservedSignal{"reservedChanged"};
        const QStringList modeSignal{"runModeChanged"};
        const int disabled = DKWagon::Disabled, freeMode = DKWagon::FreeMode, queueMode = DKWagon::QueueMode;
        QTest::newRow("reserve confirmed")
            << "unreserved"
            << "reserve" << false << QByteArray("reserve_wagon_cnf") << true << disabled << reservedSignal;
        QTest::newRow("reserve rejected, was unreserved")
            << "unreserved"
            << "reserve" << false << QByteArray("reserve_wagon_rej") << false << disabled << none;
        // The first reserve is confirmed and makes the wagon reserved; rejecting the second takes
        // that back, so the signal seen is for the change from true to false.
        QTest::newRow("reserve rejected, was reserved")
            << "unreserved"
            << "reserve" << true << QByteArray("reserve_wagon_rej") << false << disabled << reservedSignal;
        QTest::newRow("unreserve confirmed, disabled")
            << "reserved"
            << "unreserve" << false << QByteArray("unreserve_wagon_cnf") << false << disabled
            << reservedSignal;
        // The fall back to Disabled is announced before the end of the reservation; from the
        // disabled state above there is only the second signal.
        QTest::newRow("unreserve confirmed, free mode")
            << "free"
            << "unreserve" << false << QByteArray("unreserve_wagon_cnf") << false << disabled
            << QStringList{"runModeChanged", "reservedChanged"};
        QTest::newRow("unreserve confirmed, queue mode")
            << "queue"
            << "unreserve" << false << QByteArray("unreserve_wagon_cnf") << false << disabled
            << QStringList{"runModeChanged", "reservedChanged"};
        QTest::newRow("unreserve rejected, was reserved")
            << "reserved"
            << "unreserve" << false << QByteArray("unreserve_wagon_rej") << true << disabled << none;
        // A rejected unreserve is taken to mean that the reservation still stands. The first
        // confirmation had cleared it, so the rejection of the second sets it again and signals.
        QTest::newRow("unreserve rejected, was unreserved")
            << "reserved"
            << "unreserve" << true << QByteArray("unreserve_wagon_rej") << true << disabled << reservedSignal;
        QTest::newRow("free mode confirmed")
            << "reserved"
            << "freeMode" << false << QByteArray("set_free_mode_cnf") << true << freeMode << modeSignal;
        // Free mode is refused once it is on, so both requests have to be sent before the first
        // confirmation. The second confirmation finds the mode unchanged and gives no signal.
        QTest::newRow("free mode confirmed again")
            << "reserved"
            << "freeMode" << true << QByteArray("set_free_mode_cnf") << true << freeMode << none;
        QTest::newRow("queue mode confirmed")
            << "free"
            << "queueMode" << false << QByteArray("set_que_mode_cnf") << true << queueMode << modeSignal;
        // One request is enough here: unlike free mode, queue mode may be requested again while it
        // is on.
        QTest::newRow("queue mode confirmed again")
            << "queue"
            << "queueMode" << false << QByteArray("set_que_mode_cnf") << true << queueMode << none;
        QTest::newRow("disable confirmed")
            << "queue"
            << "disable" << false << QByteArray("disable_wagon_cnf") << true << disabled << modeSignal;
        QTest::newRow("disable confirmed, already disabled")
            << "reserved"
            << "disableForce" << false << QByteArray("disable_wagon_cnf") << true << disabled << none;
        QTest::newRow("free mode rejected")
            << "reserved"
            << "freeMode" << false << QByteArray("set_free_mode_rej") << true << disabled << none;
        QTest::newRow("queue mode rejected")
            << "free"
            << "queueMode" << false << QByteArray("set_que_mode_rej") << true << freeMode << none;
        QTest::newRow("disable rejected")
            << "free"
            << "disable" << false << QByteArray("disable_wagon_rej") << true << freeMode << none;
        QTest::newRow("another reply to disable")
            << "free"
            << "disable" << false << QByteArray("reserve_wagon_cnf") << true << freeMode << none;
        QTest::newRow("group rejection of free mode")
            << "reserved"
            << "freeMode" << false << QByteArray("playback_wagon_request_rej") << true << disabled << none;
        QTest::newRow("another reply to unreserve")
            << "reserved"
            << "unreserve" << false << QByteArray("disable_wagon_cnf") << true << disabled << none;
    }

    void stateTable()
    {
        QFETCH(QString, setup);
        QFETCH(QString, op);
        QFETCH(bool, twice);
        QFETCH(QByteArray, reply);
        QFETCH(bool, reserved);
        QFETCH(int, mode);
        QFETCH(QStringList, emitted);

        QVERIFY(reach(setup));
        const QString member = memberOf(op);
        QVERIFY(perform(op));
        bool ok = false;
        const Request first = m.next(member, &ok);
        QVERIFY(ok);
        Request request = first;
        if (twice) {
            // Both requests go out before either is answered. After a confirmed reserve, for
            // example, the wagon would refuse to send a second one.
            QVERIFY(perform(op));
            request = m.next(member, &ok);
            QVERIFY(ok);
            // The first is confirmed; the second gets the reply under test.
            QString cnf = member;
            cnf.replace(QLatin1String("_req"), QLatin1String("_cnf"));
            QVERIFY(m.deliver(WagonSession::reply(first, cnf.toStdString())));
        }

        // Connected only now, so the signals of reach() and of the first confirmation stay out.
        // One list for both signals keeps their relative order, which two separate spies would
        // lose.
        QStringList seen;
        connect(wagon(), &DKWagon::reservedChanged, this, [&seen] { seen << "reservedChanged"; });
        connect(wagon(), &DKWagon::runModeChanged, this, [&seen] { seen << "runModeChanged"; });
        QVERIFY(m.deliver(WagonSession::reply(request, reply.toStdString())));
        QCOMPARE(seen, emitted);
        QCOMPARE(wagon()->isReserved(), reserved);
        QCOMPARE(int(wagon()->runMode()), mode);
        // The lambdas write to a list on this stack frame, while their context object, the test,
        // lives on; the connections have to go before the function returns.
        disconnect(wagon(), nullptr, this, nullptr);
    }

    // The forced disable goes out before reservedChanged; its confirmation
    // keeps Disabled without a signal.
    void reserveThenDisable()
    {
        // Still 0 after the reply if the slot never ran. The slot sends a marker request of its
        // own, and its sequence number is later compared with that of the disable.
        quint32 markerSequence = 0;
        int disablesAtSignal = -1;
        connect(wagon(), &DKWagon::reservedChanged, this, [&] {
            // Counts the open responses of the whole connection, not disables alone. The order is
            // settled by the sequence numbers: the disable's has to be lower than that of the
            // marker sent from within the signal.
            disablesAtSignal = m.s.connection->pendingResponseCount();
            markerSequence = m.s.sendUnanswered(DKServerConnection::ResponseCallback());
        });
        QSignalSpy modeChanged(wagon(), &DKWagon::runModeChanged);
        wagon()->reserve();
        bool ok = false;
        const Request reserve = m.next(QStringLiteral("reserve_wagon_req"), &ok);
        QVERIFY(ok);
        QVERIFY(m.deliver(WagonSession::reply(reserve, "reserve_wagon_cnf")));
        QVERIFY(markerSequence != 0);
        QVERIFY(disablesAtSignal > 0);
        const Request disable = m.next(QStringLiteral("disable_wagon_req"), &ok);
        QVERIFY(ok);
        QVERIFY(disable.sequence_number() < markerSequence);
        QCOMPARE(disable.playback_wagon_request().client_name(), std::string("wagon-test-desk"));
        QCOMPARE(disable.playback_wagon_request().playback_name(), std::string("pb"));
        QCOMPARE(disable.playback_wagon_request().wagon_id(), WagonSession::wagonId);
        QVERIFY(m.deliver(WagonSession::reply(disable, "disable_wagon_cnf")));
        QCOMPARE(modeChanged.count(), 0);
        QCOMPARE(wagon()->runMode(), DKWagon::Disabled);
        QVERIFY(wagon()->isReserved());
        disconnect(wagon(), nullptr, this, nullptr);
    }

    void preconditions_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("sent");

        // The rules behind the rows: reserve needs an unreserved wagon and the others a reserved
        // one; free mode must not be on already; an unforced disable needs a mode other than
        // Disabled; queue mode needs a message.
        const struct
        {
            const char *setup;
            const char *op;
            bool sent;
        } rows[] = {
            {"unreserved", "reserve", true},    {"reserved", "reserve", false},
            {"unreserved", "unreserve", false}, {"reserved", "unreserve", true},
            {"unreserved", "freeMode", false},  {"reserved", "freeMode", true},
            {"free", "freeMode", false},        {"queue", "freeMode", true},
            {"unreserved", "disable", false},   {"reserved", "disable", false},
            {"free", "disable", true},          {"unreserved", "disableForce", false},
            {"reserved", "disableForce", true}, {"unreserved", "queueMode", false},
            {"reserved", "queueNull", false},   {"reserved", "queueMode", true},
        };
        for (const auto &row : rows)
            QTest::addRow("%s on %s", row.op, row.setup) << row.setup << row.op << row.sent;
    }

    void preconditions()
    {
        QFETCH(QString, setup);
        QFETCH(QString, op);
        QFETCH(bool, sent);

        QVERIFY(reach(setup));
        QVERIFY(m.skipAll());
        const QString member = memberOf(op);
        const int before = m.received(member);
        const std::string queueBefore = m_queue.SerializeAsString();
        DebugCapture capture;
        const bool result = perform(op);
        QVERIFY(m.skipAll());
        QCOMPARE(m.received(member), before + (sent ? 1 : 0));
        if (op != QLatin1String("reserve") && op != QLatin1String("unreserve"))
            QCOMPARE(result, sent);
        // A refusal is silent. Lines are not compared for a sent command, because queue mode, for
        // one, writes out its request.
        if (!sent)
            QCOMPARE(wagonLines(), QStringList());
        QCOMPARE(m_queue.SerializeAsString(), queueBefore);
        QCOMPARE(m_queue.segment_size(), 3);
    }

    void replyTexts_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("group"); // empty: the request's own
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("line"); // empty: none
        QTest::addColumn<bool>("text");

        const QByteArray own;
        const QByteArray client("client_wagon_response");
        const QByteArray playback("playback_wagon_response");
        // One entry per command, expanded by the loop into five rows each, 55 in all. An empty
        // line text means that nothing is written; rejText and otherText tell whether the reply's
        // dump follows the line, which it does not for a confirmation. otherLine serves both a
        // foreign member of the same group and a group rejection.
        struct Op
        {
            const char *op;
            const char *setup;
            const char *cnf;
            const char *rej;
            const char *groupRej;
            const char *cnfLine;
            const char *rejLine;
            bool rejText;
            const char *otherLine;
            bool otherText;
        };
        // queueMode expects 0 segments because these confirmations are delivered as reply() builds
        // them, with none added. The forced disable is used since the plain one is refused in the
        // reserved state.
        const Op ops[] = {
            {"reserve", "unreserved", "reserve_wagon_cnf", "reserve_wagon_rej", "playback_wagon_request_rej",
             "", "", false, "Invalid response to reserve wagon request!", false},
            {"unreserve", "reserved", "unreserve_wagon_cnf", "unreserve_wagon_rej",
             "playback_wagon_request_rej", "", "", false, "Invalid response to unreserve wagon request!",
             false},
            {"freeMode", "reserved", "set_free_mode_cnf", "set_free_mode_rej", "playback_wagon_request_rej",
             "Wagon free mode set", "Wagon free mode rejected:", true,
             "Invalid response to set wagon free mode request:", true},
            {"queueMode", "reserved", "set_que_mode_cnf", "set_que_mode_rej", "playback_wagon_request_rej",
             "0 segment(s) received by server", "Error setting queue mode", false,
             "Invalid response to set wagon queue mode request:", true},
            {"disableForce", "reserved", "disable_wagon_cnf", "disable_wagon_rej",
             "playback_wagon_request_rej", "Wagon disabled", "Disable wagon rejected:", true,
             "Invalid response to disable wagon request:", true},
            {"reset", "unreserved", "wagon_reset_cnf", "wagon_reset_rej", "client_wagon_request_rej", "",
             "Wagon reset request rejected:", true, "Invalid response to reset wagon request!", false},
            {"restart", "unreserved", "wagon_restart_cnf", "wagon_restart_rej", "client_wagon_request_rej",
             "", "Wagon restart request rejected:", true, "Invalid response to restart wagon request!",
             false},
            {"estop", "unreserved", "wagon_estop_cnf", "wagon_estop_rej", "client_wagon_request_rej",
             "Wagon e-stop confirmed", "Wagon e-stop rejected:", true,
             "Invalid response to wagon e-stop request!", false},
            {"setPosition", "unreserved", "set_wagon_position_cnf", "set_wagon_position_rej",
             "client_wagon_request_rej", "Wagon set position confirmed", "Wagon set position rejected:", true,
             "Invalid response to wagon set position request:", true},
            {"setOffset", "unreserved", "set_offset_cnf", "set_offset_rej", "client_wagon_request_rej",
             "Wagon set offset confirmed", "Wagon set offset rejected:", true,
             "Invalid response to wagon set offset request:", true},
            {"configure", "unreserved", "configure_wagon_cnf", "configure_wagon_rej",
             "client_wagon_request_rej", "Configure wagon confirmed", "Configure wagon rejected:", true,
             "Invalid response to configure wagon request:", true},
        };
        for (const Op &o : ops) {
            // The name of the group rejection also tells the command's own group:
            // client_wagon_request_rej for client, playback_wagon_request_rej for playback. The
            // foreign member chosen next must not be the command's own confirmation, so estop gets
            // wagon_reset_cnf and reserve gets unreserve_wagon_cnf.
            const bool isClient = QByteArray(o.groupRej).startsWith("client");
            // A member of the same group that is neither of the two.
            const QByteArray another =
                isClient ? (QByteArray(o.cnf) == "wagon_estop_cnf" ? "wagon_reset_cnf" : "wagon_estop_cnf")
                         : (QByteArray(o.cnf) == "reserve_wagon_cnf" ? "unreserve_wagon_cnf"
                                                                     : "reserve_wagon_cnf");
            QTest::addRow("%s confirmed", o.op)
                << o.setup << o.op << own << QByteArray(o.cnf) << QString::fromLatin1(o.cnfLine) << false;
            QTest::addRow("%s rejected", o.op)
                << o.setup << o.op << own << QByteArray(o.rej) << QString::fromLatin1(o.rejLine) << o.rejText;
            QTest::addRow("%s other", o.op)
                << o.setup << o.op << own << another << QString::fromLatin1(o.otherLine) << o.otherText;
            QTest::addRow("%s group rejection", o.op) << o.setup << o.op << own << QByteArray(o.groupRej)
                                                      << QString::fromLatin1(o.otherLine) << o.otherText;
            // Here the groups are swapped: a client command gets a playback confirmation and the
            // other way round, and the wagon writes nothing.
            QTest::addRow("%s other group", o.op)
                << o.setup << o.op << (isClient ? playback : client)
                << (isClient ? QByteArray("reserve_wagon_cnf") : QByteArray("wagon_reset_cnf")) << QString()
                << false;
        }
    }

    void replyTexts()
    {
        QFETCH(QString, setup);
        QFETCH(QString, op);
        QFETCH(QByteArray, group);
        QFETCH(QByteArray, reply);
        QFETCH(QString, line);
        QFETCH(bool, text);

        QVERIFY(reach(setup));
        QVERIFY(m.skipAll());
        QVERIFY(perform(op));
        bool ok = false;
        const Request request = m.next(memberOf(op), &ok);
        QVERIFY(ok);
        const Response response = WagonSession::reply(request, reply.toStdString(), group.toStdString());
        // Set up after the command, because sending queue mode writes a line of its own, the one
        // queueSegmentCount() checks.
        DebugCapture capture;
        QVERIFY(m.deliver(response));
        QStringList expected;
        if (!line.isEmpty())
            expected << (text ? withText(line, response) : line);
        // A rejected queue mode is the one reply here with two lines: the fixed text, then a dump
        // of the playback group alone, without the envelope around it.
        if (reply == "set_que_mode_rej")
            expected << QString::fromStdString(response.playback_wagon_response().DebugString());
        QCOMPARE(wagonLines(), expected);
    }

    // Neither 0 nor 5 equals the three segments sent, so the number in the line can only come from
    // the confirmation.
    void queueSegmentCount_data()
    {
        QTest::addColumn<int>("segments");
        QTest::newRow("none") << 0;
        QTest::newRow("five") << 5;
    }

    void queueSegmentCount()
    {
        QFETCH(int, segments);
        QVERIFY(reach("reserved"));
        DebugCapture sending;
        QVERIFY(wagon()->setQueueMode(&m_queue));
        bool ok = false;
        const Request request = m.next(QStringLiteral("set_que_mode_req"), &ok);
        QVERIFY(ok);
        // The envelope's text before the sequence number was stamped.
        Request unstamped = request;
        unstamped.clear_sequence_number();
        QCOMPARE(wagonLines(), QStringList{QString::fromStdString(unstamped.DebugString())});

        Response response = WagonSession::reply(request, "set_que_mode_cnf");
        const SetQueModeReq sample = MessageSamples::queue(segments);
        for (const auto &segment : sample.segment())
            *response.mutable_playback_wagon_response()->mutable_set_que_mode_cnf()->add_segment() = segment;
        DebugCapture capture;
        QVERIFY(m.deliver(response));
        QCOMPARE(wagonLines(), QStringList{QStringLiteral("%1 segment(s) received by server").arg(segments)});
    }

    // What the peer reads of the requests.
    void wireContents()
    {
        bool ok = false;
        wagon()->setPosition(1.5, -2, 90);
        const Request position = m.next(QStringLiteral("set_wagon_position_req"), &ok);
        QVERIFY(ok);
        QCOMPARE(position.client_wagon_request().client_name(), std::string("wagon-test-desk"));
        QCOMPARE(position.client_wagon_request().wagon_id(), WagonSession::wagonId);
        const auto &pose = position.client_wagon_request().set_wagon_position_req();
        QVERIFY(pose.position().has_x() && pose.position().has_y() && pose.position().has_phi());
        // 1.5 m arrives as 1500 mm, -2 m as -2000 mm and 90 degrees as pi/2. QCOMPARE allows
        // floats a small relative difference, so this proves units and fields, not the last bit.
        QCOMPARE(pose.position().x().value(), 1500.0f);
        QCOMPARE(pose.position().y().value(), -2000.0f);
        QCOMPARE(pose.position().phi().value(), float(M_PI / 2));
        QCOMPARE(pose.confidence(), 0u);

        wagon()->setWagonOffset(0.25, 0.5, -45);
        const Request offset = m.next(QStringLiteral("set_offset_req"), &ok);
        QVERIFY(ok);
        const auto &wagonOffset = offset.client_wagon_request().set_offset_req().wagon_offset();
        QCOMPARE(wagonOffset.x().value(), 250.0f);
        QCOMPARE(wagonOffset.y().value(), 500.0f);
        QCOMPARE(wagonOffset.phi().value(), float(-45 * 0.017453292519943295));

        wagon()->restartWagon();
        const Request restart = m.next(QStringLiteral("wagon_restart_req"), &ok);
        QVERIFY(ok);
        // force() reads false on an unset member as well, so the member's presence is checked
        // first.
        QVERIFY(restart.client_wagon_request().has_wagon_restart_req());
        QVERIFY(!restart.client_wagon_request().wagon_restart_req().force());

        // Free mode and queue mode are refused without a reservation. The requests above remain
        // unanswered, which does not disturb reach(), as it asks for its own members by name.
        QVERIFY(reach("reserved"));
        QVERIFY(wagon()->setFreeMode());
        const Request freeMode = m.next(QStringLiteral("set_free_mode_req"), &ok);
        QVERIFY(ok);
        QCOMPARE(freeMode.playback_wagon_request().playback_name(), std::string("pb"));
        QVERIFY(freeMode.playback_wagon_request().set_free_mode_req().playbackmonitorenabled());
        QCOMPARE(freeMode.playback_wagon_request().set_free_mode_req().wagongroupid(), 0u);

        QVERIFY(wagon()->setQueueMode(&m_queue));
        const Request queue = m.next(QStringLiteral("set_que_mode_req"), &ok);
        QVERIFY(ok);
        QVERIFY(google::protobuf::util::MessageDifferencer::Equals(
            queue.playback_wagon_request().set_que_mode_req(), MessageSamples::queue(3)));
    }

    // A pose that would reach the wagon as NaN or infinity is not sent.
    void poseRefused_data()
    {
        QTest::addColumn<bool>("offset");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("phi");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Both commands get the same four poses, eight rows in all. 1e36 m fits a float, but its
        // 1e39 mm is beyond the largest one, so the limit has to apply after scaling.
        for (const bool offset : {false, true}) {
            const char *what = offset ? "offset" : "position";
            QTest::addRow("%s: x NaN", what) << offset << nan << 0.0 << 0.0;
            QTest::addRow("%s: y infinite", what) << offset << 0.0 << -inf << 0.0;
            QTest::addRow("%s: phi NaN", what) << offset << 0.0 << 0.0 << nan;
            QTest::addRow("%s: x too large for a float", what) << offset << 1e36 << 0.0 << 0.0;
        }
    }

    void poseRefused()
    {
        QFETCH(bool, offset);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, phi);
        const QString member =
            offset ? QStringLiteral("set_offset_req") : QStringLiteral("set_wagon_position_req");
        const int before = m.received(member);
        DebugCapture capture;
        if (offset)
            wagon()->setWagonOffset(x, y, phi);
        else
            wagon()->setPosition(x, y, phi);
        // The refusal is read from two signs: the peer's count does not move once everything sent
        // has been taken in, and exactly one line reports it.
        QVERIFY(m.skipAll());
        QCOMPARE(m.received(member), before);
        QCOMPARE(wagonLines().size(), 1);
        QVERIFY(wagonLines().first().contains(QLatin1String("cannot be sent")));
    }

    // Replies that come after the connection deleted their wagon change
    // nothing; deleting a wagon with requests in flight is safe.
    void replyAfterRemoval()
    {
        const int start = m.s.peer.requests().size();
        // The peer answers none of these: one reserve, one configure and at least three polls make
        // up the minimum of five checked below.
        wagon()->reserve();
        wagon()->setConfiguration(WagonSamples::configuration(2, 1, 2, 2), false);
        wagon()->setAutoRequestStatus(true);
        QVERIFY(m.s.peer.waitForRequests(QStringLiteral("wagon_status_req"),
                                         m.received(QStringLiteral("wagon_status_req")) + 3, 30000));
        // QPointer turns null when its object is destroyed, so the check right after removeWagon()
        // shows that the wagon is deleted at once and not later by the event loop.
        QPointer<DKWagon> gone = wagon();
        QVERIFY(m.s.connection->removeWagon(WagonSession::wagonId));
        QVERIFY(gone.isNull());
        // The connection still waits for the replies, so its pending entries outlive the wagon
        // they were made for.
        QVERIFY(m.s.connection->pendingResponseCount() > 0);
        QVERIFY(m.skipAll());
        QList<Request> inFlight;
        const QList<WagonServerPeer::Request> received = m.s.peer.requests().mid(start);
        for (const WagonServerPeer::Request &r : received) {
            const Request request = WagonSession::parsed(r);
            if (request.has_client_wagon_request() || request.has_playback_wagon_request())
                inFlight << request;
        }
        QVERIFY(inFlight.size() >= 5);

        // A living wagon follows its confirmed reservation with a forced disable. The count shows
        // that the reply to a deleted one sends nothing.
        const int disables = m.received(QStringLiteral("disable_wagon_req"));
        DebugCapture capture;
        for (const Request &request : inFlight) {
            // Each request gets the confirmation that would have an effect on a living wagon. The
            // only playback request here is the reserve, so the group alone decides it.
            std::string member = "wagon_status_cnf";
            if (request.has_playback_wagon_request())
                member = "reserve_wagon_cnf";
            else if (request.client_wagon_request().has_configure_wagon_req())
                member = "configure_wagon_cnf";
            Response response = WagonSession::reply(request, member);
            if (response.client_wagon_response().has_wagon_status_cnf())
                *response.mutable_client_wagon_response()->mutable_wagon_status_cnf() =
                    MessageSamples::status();
            QVERIFY(m.deliver(response));
        }
        QCOMPARE(wagonLines(), QStringList());
        QVERIFY(m.skipAll());
        QCOMPARE(m.received(QStringLiteral("disable_wagon_req")), disables);
    }
};

// The test needs no window system: a QCoreApplication is enough for the timers and the event loop.
// The class is declared in this .cpp, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(WagonRequestsTest)
#include "tst_wagonrequests.moc"
