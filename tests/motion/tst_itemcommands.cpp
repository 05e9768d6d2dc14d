/*
 * Each test function builds its own Items container, feeds it commands through
 * processMessageFromRemote or direct calls, then reads back the lists, the members' settings and
 * the signal spies. Two signals tell the roles apart: serverRemoteCommand carries what the back
 * end announces, clientRemoteCommand what a front end asks for. The bool that ends the add, copy
 * and remove calls picks the role: true only sends the request, false does the work locally. The
 * helpers map a kind text such as "device" to its list, so one data-driven function can cover five
 * kinds. The driver factory and the default scenery delay are static and outlive a single
 * function.
 */
#include <QtTest>

#include "core/utils.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/scenicobject.h"

#include <QPointer>

#include <thread>

// The item commands: the router, add / copy / remove / reorder with their
// naming and address rules, stop all, IO discovery, the default scenery and
// the tracking handler. Devices are built through the driver factory seam,
// which gives them no drive link: the 192.168.18.x addresses computed here
// are only compared as texts, nothing connects to them.
namespace {

// Uuids travel as texts inside the JSON payloads, so sent and expected values go through this one
// conversion; two spellings of the same uuid would not compare equal.
QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

// The smallest payload that addresses a member: the router looks the member up by "uuid". It also
// serves as an expected value, and since JSON objects compare as a whole, an additional key in an
// emitted command would fail the test.
QJsonObject uuidData(const QUuid &uuid)
{
    return QJsonObject{{"uuid", text(uuid)}};
}

// A spy stores one argument list for each emission, with the command text at 0 and the JSON
// payload at 1. The emission order is kept, so comparing the result checks the sequence as well as
// the commands.
QStringList commandsOf(const QSignalSpy &spy)
{
    QStringList commands;
    for (const QList<QVariant> &call : spy)
        commands << call.at(0).toString();
    return commands;
}

// deleteLater() only posts an event, and no event loop runs while a test function executes its
// plain statements. Sending the posted DeferredDelete events by hand (a null receiver means the
// objects of this thread) lets a QPointer show right away whether the member is gone.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A member of the kind with that name (and address), appended.
void appendMember(Items &items, const QString &kind, const QString &name, const QString &ip)
{
    // The member gets the same mode as its container, so a mirror is not filled with back end
    // members. The address is used for devices and IOs only; the other kinds drop it.
    const bool mirror = items.isClientMode();
    if (kind == "device")
        items.appendDevice(new Device(&items, name, mirror, nullptr, ip, 502, QString()));
    else if (kind == "io")
        items.appendIo(new IO(&items, name, mirror, ip, 512, QString()));
    else if (kind == "construct")
        items.appendConstruct(
            new Construct(&items, name, mirror, nullptr, items.devices(), items.constructRoots(), QString()));
    else if (kind == "scenicobject")
        items.appendScenicObject(new ScenicObject(&items, name, mirror, items.scenicRoots(), QString()));
    else
        items.appendGroup(new Group(&items, name, mirror, items.devices(), QString()));
}

// A kind that matches none of the texts ends at the groups, here as in appendMember and
// lastMember, so the kind column of a data row has to be spelled exactly.
int countOf(Items &items, const QString &kind)
{
    if (kind == "device")
        return items.devices()->size();
    if (kind == "io")
        return items.ios()->size();
    if (kind == "construct")
        return items.constructs()->size();
    if (kind == "scenicobject")
        return items.scenicObjects()->size();
    return items.groups()->size();
}

// Name, address and port of the kind's last member ("" where the kind has none).
QStringList lastMember(Items &items, const QString &kind)
{
    // last() needs a list that is not empty. naming() meets this by comparing the count first: a
    // failed QCOMPARE leaves the test function before this helper is reached.
    if (kind == "device") {
        Device *d = items.devices()->last();
        return {d->getSetting(Device::Name).toString(), d->getSetting(Device::Ip).toString(),
                d->getSetting(Device::Port).toString()};
    }
    if (kind == "io") {
        // An IO is read through its JSON form, where the port is a number; it is turned into text
        // so that it fits the same three-text list as a device's.
        const QJsonObject json = items.ios()->last()->toJson();
        return {json.value("name").toString(), json.value("ip").toString(),
                QString::number(json.value("port").toInt())};
    }
    // The two empty texts keep the result three entries long, because the expected lists are
    // compared entry by entry and by length.
    if (kind == "construct")
        return {items.constructs()->last()->getSetting(0).toString(), "", ""};
    if (kind == "scenicobject")
        return {items.scenicObjects()->last()->getSetting(0).toString(), "", ""};
    return {items.groups()->last()->name(), "", ""};
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase first and
// cleanupTestCase last. A slot with a partner named "..._data" runs once for each row that the
// partner adds.
class ItemCommandsTest : public QObject
{
    Q_OBJECT
    int m_driverFactoryCalls = 0;

private slots:
    // The factory is set through a static call and so applies to the devices of the later test
    // functions too; it has to be in place before the first Device is constructed. The lambda
    // keeps this for the counter, which is fine as the test object outlives its slots.
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        Device::setDriverFactory([this](Device *) {
            ++m_driverFactoryCalls;
            return Device::Drivers(); // no drive link, no simulator
        });
    }

    // Proves that devices really were built through the factory. A run limited to functions that
    // construct no device leaves the counter at 0 and fails here.
    void cleanupTestCase() { QVERIFY(m_driverFactoryCalls > 0); }

    // Each row gives the list's last member and the name, address and port expected for the next
    // one. Name and address are derived apart from each other: one can start again while the other
    // counts on. The port does not depend on the last member; it is the kind's fixed default.
    void naming_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("lastName"); // null: the list is empty
        QTest::addColumn<QString>("lastIp");
        QTest::addColumn<QStringList>("expected"); // name, address, port

        // A default-constructed QString is null, not merely empty, and naming() tests isNull() to
        // decide whether a last member is appended at all.
        const QString none;
        QTest::newRow("first device")
            << "device" << none << none << QStringList{"Device 1", "192.168.18.1", "502"};
        QTest::newRow("next device") << "device"
                                     << "Device 1"
                                     << "192.168.18.1" << QStringList{"Device 2", "192.168.18.2", "502"};
        // The fourth part counts modulo 256: 255 + 1 = 256 becomes 0, and nothing is carried into
        // the third part.
        QTest::newRow(".255 wraps to .0")
            << "device"
            << "Device 4"
            << "192.168.18.255" << QStringList{"Device 5", "192.168.18.0", "502"};
        QTest::newRow("three-part address restarts")
            << "device"
            << "Device 2"
            << "10.0.0" << QStringList{"Device 3", "192.168.18.1", "502"};
        QTest::newRow("five-part address restarts")
            << "device"
            << "Device 2"
            << "10.0.0.7.1" << QStringList{"Device 3", "192.168.18.1", "502"};
        QTest::newRow("fourth part not a number") << "device"
                                                  << "Device 2"
                                                  << "10.0.0.x" << QStringList{"Device 3", "10.0.0.1", "502"};
        // Only the number is taken from the old name, 7 + 1 = 8; the word before it comes from the
        // kind, so "Hoist" turns into "Device".
        QTest::newRow("first word does not matter")
            << "device"
            << "Hoist 7"
            << "192.168.18.41" << QStringList{"Device 8", "192.168.18.42", "502"};
        // Two words whose second is no number give "New Device" without any number. The address is
        // not affected and goes from 41 to 42.
        QTest::newRow("second word no number")
            << "device"
            << "Left Hoist"
            << "192.168.18.41" << QStringList{"New Device", "192.168.18.42", "502"};
        QTest::newRow("Device X") << "device"
                                  << "Device X"
                                  << "192.168.18.41" << QStringList{"New Device", "192.168.18.42", "502"};
        // A name that does not have exactly two parts starts at 1, as with an empty list, and not
        // at "New Device". The address still counts on from the last member.
        QTest::newRow("one word") << "device"
                                  << "Spare"
                                  << "192.168.18.41" << QStringList{"Device 1", "192.168.18.42", "502"};
        QTest::newRow("three words") << "device"
                                     << "Left Hoist 3"
                                     << "192.168.18.41" << QStringList{"Device 1", "192.168.18.42", "502"};
        // Splitting at each blank leaves an empty part between the two blanks. That makes three
        // parts, so the 3 is not used and the name starts at 1, as for "Left Hoist 3".
        QTest::newRow("two blanks") << "device"
                                    << "Device  3"
                                    << "192.168.18.41" << QStringList{"Device 1", "192.168.18.42", "502"};
        // The sign belongs to the number: -1 + 1 = 0, so a name ending in 0 is a valid outcome.
        QTest::newRow("negative number")
            << "device"
            << "Device -1"
            << "192.168.18.41" << QStringList{"Device 0", "192.168.18.42", "502"};
        // IOs follow the same counting rules but start at .151 with port 512, apart from the
        // devices, which start at .1 with port 502.
        QTest::newRow("first IO") << "io" << none << none << QStringList{"IO 1", "192.168.18.151", "512"};
        QTest::newRow("next IO") << "io"
                                 << "IO 3"
                                 << "192.168.18.153" << QStringList{"IO 4", "192.168.18.154", "512"};
        QTest::newRow("IO without number")
            << "io"
            << "Rack A"
            << "192.168.18.153" << QStringList{"New IO", "192.168.18.154", "512"};
        // The names of constructs start with "Object", although their kind and their commands say
        // "construct".
        QTest::newRow("first object") << "construct" << none << none << QStringList{"Object 1", "", ""};
        QTest::newRow("next object") << "construct"
                                     << "Truss 2" << none << QStringList{"Object 3", "", ""};
        QTest::newRow("first scenic object")
            << "scenicobject" << none << none << QStringList{"ScenicObject 1", "", ""};
        QTest::newRow("scenic object without number")
            << "scenicobject"
            << "ScenicObject x" << none << QStringList{"New ScenicObject", "", ""};
        QTest::newRow("first group") << "group" << none << none << QStringList{"Group 1", "", ""};
        QTest::newRow("next group") << "group"
                                    << "Group 4" << none << QStringList{"Group 5", "", ""};
    }

    // Runs one row through both roles on the same container: first the front end's request, then
    // the back end's add. The request must leave the list alone, otherwise the second step would
    // count on from a different last member and miss the expected name.
    void naming()
    {
        QFETCH(QString, kind);
        QFETCH(QString, lastName);
        QFETCH(QString, lastIp);
        QFETCH(QStringList, expected);

        Items items(false, nullptr, nullptr);
        if (!lastName.isNull())
            appendMember(items, kind, lastName, lastIp);
        const int before = countOf(items, kind);
        // The spies are made after the last member has been appended, so whatever that step emits
        // is not counted below.
        QSignalSpy client(&items, &Items::clientRemoteCommand);
        QSignalSpy server(&items, &Items::serverRemoteCommand);

        // A front end's request carries the name it computed and changes nothing.
        if (kind == "device")
            QCOMPARE(items.addDevice(true), nullptr);
        else if (kind == "io")
            QCOMPARE(items.addIo(true), nullptr);
        else if (kind == "construct")
            QCOMPARE(items.addConstruct(true), nullptr);
        else if (kind == "scenicobject")
            QCOMPARE(items.addScenicObject(true), nullptr);
        else
            items.addGroup(true);
        QCOMPARE(client.count(), 1);
        QCOMPARE(client.first().at(0).toString(), kind + "-add");
        // The whole payload is compared: the request holds the name and nothing else, so address
        // and port are left to the back end. The name equals the one expected from the back end
        // because both are worked out from the same last member.
        QCOMPARE(client.first().at(1).toJsonObject(), (QJsonObject{{"name", expected.first()}}));
        QCOMPARE(countOf(items, kind), before);

        // The back end names the member by its own rule, whatever the request says.
        items.processMessageFromRemote(kind + "-add", QJsonObject{{"name", "Asked For"}});
        // "Asked For" must not show up in the result; lastMember() returns the computed name, for
        // instance "Device 2" after "Device 1".
        QCOMPARE(countOf(items, kind), before + 1);
        QCOMPARE(lastMember(items, kind), expected);
        QCOMPARE(commandsOf(server), QStringList{kind + "-new"});
        // Still the one request from above: carrying out an add on the back end sends nothing on
        // the client signal.
        QCOMPARE(client.count(), 1);
    }

    // Copies go through the naming rules of a new member and then take over settings from the
    // source. The checks pin down which values follow the source and which are worked out anew.
    void copies()
    {
        Items items(false, nullptr, nullptr);
        QSignalSpy client(&items, &Items::clientRemoteCommand);
        QSignalSpy server(&items, &Items::serverRemoteCommand);

        // Port 503 differs from the default on purpose, so that the copy's port shows whether it
        // came from the source.
        Device *hoist = items.appendDevice(
            new Device(&items, "Hoist 3", false, nullptr, "192.168.18.41", 503, QString()));
        hoist->setSetting(Device::MaxSpeed, 250.0, false);
        hoist->setSetting(Device::Units, "cdeg", false);
        QCOMPARE(items.copyDevice(hoist, true), nullptr);
        QCOMPARE(client.last().at(1).toJsonObject(), uuidData(hoist->uuid()));
        QCOMPARE(items.devices()->size(), 1);
        items.processMessageFromRemote("device-copy", uuidData(hoist->uuid()));
        QCOMPARE(items.devices()->size(), 2);
        Device *copy = items.devices()->last();
        // Name and address are counted on from the last member, here the source itself: 3 + 1 = 4
        // and 41 + 1 = 42. The port is the default 502, not the source's 503, while the speed and
        // the units below are the source's.
        QCOMPARE(copy->getSetting(Device::Name).toString(), QStringLiteral("Device 4"));
        QCOMPARE(copy->getSetting(Device::Ip).toString(), QStringLiteral("192.168.18.42"));
        QCOMPARE(copy->getSetting(Device::Port).toInt(), 502);
        QCOMPARE(copy->getSetting(Device::MaxSpeed).toDouble(), 250.0);
        QCOMPARE(copy->getSetting(Device::Units).toString(), QStringLiteral("cdeg"));

        // An IO copy ends up at its source's address, not the next one.
        IO *tracker = items.appendIo(IO::fromJson(QJsonObject{{"name", "IO 1"},
                                                              {"uuid", text(QUuid::createUuid())},
                                                              {"ip", "192.168.18.151"},
                                                              {"port", 600},
                                                              {"protocol", "mpr-k"}},
                                                  false, &items));
        // This second IO makes the list's last member differ from the copy's source. The copy's
        // name then counts on from the last member (IO 3), whereas its address is that of the
        // source (.151).
        items.addIo(false);
        IO *ioCopy = items.copyIo(tracker, false);
        QCOMPARE(ioCopy->getInformation(0).toString(), QStringLiteral("IO 3"));
        QCOMPARE(ioCopy->getInformation(2).toString(), QStringLiteral("192.168.18.151"));
        QCOMPARE(ioCopy->getInformation(4).toString(), QStringLiteral("mpr-k"));

        ScenicObject *scenic = items.addScenicObject(false);
        // Setting 1 gets a fresh uuid so that the topics compared below can only agree if the copy
        // took this value over.
        scenic->setSetting(1, text(QUuid::createUuid()), false);
        ScenicObject *scenicCopy = items.copyScenicObject(scenic, false);
        QCOMPARE(scenicCopy->getSetting(0).toString(), QStringLiteral("ScenicObject 2"));
        QCOMPARE(scenicCopy->topic(), scenic->topic());
        QCOMPARE(items.copyConstruct(items.addConstruct(false), false)->getSetting(0).toString(),
                 QStringLiteral("Object 2"));

        // A local copy sends no copy command; groups have no copy at all.
        QVERIFY(!commandsOf(server).filter(QRegularExpression("-copy$")).size());
        items.addGroup(false);
        items.processMessageFromRemote("group-copy", uuidData(items.groups()->first()->uuid()));
        QCOMPARE(items.groups()->size(), 1);
    }

    void duplicateNewRefused_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"device", "io", "construct", "scenicobject", "group"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    // Uses the payload of a real "-new" command instead of a handwritten one, so the member's JSON
    // is complete and the uuid is the only reason for a refusal.
    void duplicateNewRefused()
    {
        QFETCH(QString, kind);
        Items items(false, nullptr, nullptr);
        QSignalSpy server(&items, &Items::serverRemoteCommand);
        items.processMessageFromRemote(kind + "-add", QJsonObject());
        QCOMPARE(countOf(items, kind), 1);
        QJsonObject member = server.last().at(1).toJsonObject();
        QCOMPARE(server.last().at(0).toString(), kind + "-new");

        // A mirror that already holds the member, or a front end replaying
        // a "-new", must not make a second member with the same uuid.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Items: .*-new\" refused"));
        items.processMessageFromRemote(kind + "-new", member);
        QCOMPARE(countOf(items, kind), 1);

        // The same payload with a fresh uuid is accepted, which shows that the uuid decides and
        // that an equal name is no obstacle.
        member.insert("uuid", text(QUuid::createUuid()));
        items.processMessageFromRemote(kind + "-new", member);
        QCOMPARE(countOf(items, kind), 2);
    }

    void newWithoutMember()
    {
        // A factory that makes nothing leaves the lists alone.
        Items items(false, nullptr, nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Device: no device made"));
        items.processMessageFromRemote("device-new", QJsonObject{{"name", "Hoist"}, {"uuid", text(QUuid())}});
        QVERIFY(items.devices()->isEmpty());
    }

    // Fixes the order of a device removal: the removed signal first, then the release from the
    // groups, then the removal command. The device sits in two groups, so the release must be
    // announced once for each of them.
    void deviceRemovalOrder()
    {
        Items items(false, nullptr, nullptr);
        Device *d1 = items.addDevice(false);
        Device *d2 = items.addDevice(false);
        Group *both = items.appendGroup(new Group(&items, "Both", false, items.devices(), QString()));
        Group *one = items.appendGroup(new Group(&items, "One", false, items.devices(), QString()));
        both->addDevice(d1, false);
        both->addDevice(d2, false);
        one->addDevice(d1, false);
        const QUuid uuid = d1->uuid();
        // QPointer turns null when the object is destroyed, so it can be tested after the
        // deletion, when d1 itself must no longer be used.
        QPointer<Device> gone(d1);

        // A zone reacts on the removed signal, while the device can still be found.
        bool foundInSlot = false;
        connect(&items, &Items::deviceRemoved, this, [&](const QUuid &removed) {
            foundInSlot = items.findDevice(removed) == gone;
            // Runs inside the removal, as a direct call in the same thread. The command sent from
            // here therefore comes first in the recorded list, before the two group commands and
            // the final "device-remove".
            items.receiveCommandForServer("zone-remove-device", QJsonObject{{"device-uuid", text(removed)}});
        });
        QSignalSpy server(&items, &Items::serverRemoteCommand);
        items.processMessageFromRemote("device-remove", uuidData(uuid));

        QVERIFY(foundInSlot);
        QCOMPARE(commandsOf(server), (QStringList{"zone-remove-device", "group-remove-device",
                                                  "group-remove-device", "device-remove"}));
        QCOMPARE(server.last().at(1).toJsonObject(), uuidData(uuid));
        QCOMPARE(*items.devices(), QList<Device *>{d2});
        QCOMPARE(both->devices(), QList<Device *>{d2});
        QVERIFY(one->devices().isEmpty());
        // The device is already out of the lists here; its deletion is deferred and happens with
        // this call.
        flushDeferredDeletes();
        QVERIFY(gone.isNull());

        // A front end only asks.
        QSignalSpy client(&items, &Items::clientRemoteCommand);
        server.clear();
        items.removeDevice(d2, true);
        QCOMPARE(commandsOf(client), QStringList{"device-remove"});
        QCOMPARE(server.count(), 0);
        QCOMPARE(items.devices()->size(), 1);
    }

    // Removing a group must first empty it, announcing each device it lets go, and must leave the
    // devices themselves in the container.
    void groupRemovalReleasesDevices()
    {
        Items items(false, nullptr, nullptr);
        Device *device = items.addDevice(false);
        items.addGroup(false);
        Group *group = items.groups()->first();
        group->addDevice(device, false);
        QPointer<Group> alive(group);
        QSignalSpy server(&items, &Items::serverRemoteCommand);

        items.processMessageFromRemote("group-remove", uuidData(group->uuid()));
        // The group lets go of its devices at once and is deleted, so it can
        // no longer supervise or stop them.
        QCOMPARE(commandsOf(server), (QStringList{"group-remove-device", "group-remove"}));
        // The group object can still be read here because its deletion is deferred until
        // flushDeferredDeletes() runs.
        QVERIFY(group->devices().isEmpty());
        QVERIFY(items.groups()->isEmpty());
        flushDeferredDeletes();
        QVERIFY(alive.isNull());
        QCOMPARE(*items.devices(), QList<Device *>{device});
    }

    // Removing a parent from either tree must not take its child along. The child stays in the
    // full list, loses its parent and becomes a root, so it can still be reached from the top of
    // the tree.
    void treeRemovalKeepsChildren()
    {
        Items items(true, nullptr, nullptr);
        Construct *parent = items.addConstruct(false);
        Construct *child = items.addConstruct(false);
        child->setParent(parent, 0, false);
        ScenicObject *scenicParent = items.addScenicObject(false);
        ScenicObject *scenicChild = items.addScenicObject(false);
        scenicChild->setParent(scenicParent, 0, false);

        items.removeConstruct(parent, false);
        items.removeScenicObject(scenicParent, false);
        QCOMPARE(*items.constructs(), QList<Construct *>{child});
        QCOMPARE(*items.constructRoots(), QList<Construct *>{child});
        QCOMPARE(child->parentConstruct(), nullptr);
        QCOMPARE(*items.scenicRoots(), QList<ScenicObject *>{scenicChild});
        QCOMPARE(scenicChild->parentObject(), nullptr);
        // Deletions deferred by the two removals run here, while the container and the children
        // still exist.
        flushDeferredDeletes();
    }

    // Positions count from 0. "first to last" takes A out of ABC and puts it at index 2, giving
    // BCA. Numbers outside 0 to 2 are refused with a warning; a position that is missing or not a
    // number is ignored without one.
    void reorder_data()
    {
        QTest::addColumn<QJsonObject>("positions");
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("warns");

        QTest::newRow("first to last") << QJsonObject{{"from", 0}, {"to", 2}} << "BCA" << false;
        QTest::newRow("last to first") << QJsonObject{{"from", 2}, {"to", 0}} << "CAB" << false;
        // Fractions are cut off, not rounded: 1.9 becomes 1 and 0.2 becomes 0, so B moves to the
        // front. Rounding would give 2 and 0, and so CAB.
        QTest::newRow("truncated") << QJsonObject{{"from", 1.9}, {"to", 0.2}} << "BAC" << false;
        QTest::newRow("same place") << QJsonObject{{"from", 1}, {"to", 1}} << "ABC" << false;
        QTest::newRow("from below") << QJsonObject{{"from", -1}, {"to", 1}} << "ABC" << true;
        QTest::newRow("to past end") << QJsonObject{{"from", 0}, {"to", 3}} << "ABC" << true;
        QTest::newRow("from past end") << QJsonObject{{"from", 3}, {"to", 0}} << "ABC" << true;
        // 1e12 does not fit into a 32-bit int, so the range has to be checked before the value is
        // narrowed.
        QTest::newRow("huge") << QJsonObject{{"from", 1e12}, {"to", 0}} << "ABC" << true;
        QTest::newRow("text") << QJsonObject{{"from", "0"}, {"to", 2}} << "ABC" << false;
        QTest::newRow("missing to") << QJsonObject{{"from", 0}} << "ABC" << false;
    }

    void reorder()
    {
        QFETCH(QJsonObject, positions);
        QFETCH(QString, order);
        QFETCH(bool, warns);

        Items items(false, nullptr, nullptr);
        for (const char *name : {"A", "B", "C"})
            appendMember(items, "device", name, "127.0.0.2");
        // The uuid in the command names B in each row, whichever position "from" points at. In
        // "first to last" it is A that moves, so the positions decide the move, while the
        // reordered signal carries the device named by the uuid.
        Device *named = items.devices()->at(1);
        QSignalSpy server(&items, &Items::serverRemoteCommand);
        QSignalSpy reordered(&items, &Items::deviceReordered);
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Items: \"device-reorder\" ignored"));
        QJsonObject data = positions;
        data.insert("uuid", text(named->uuid()));
        items.processMessageFromRemote("device-reorder", data);

        QString result;
        for (Device *d : *items.devices())
            result += d->getSetting(Device::Name).toString();
        QCOMPARE(result, order);
        // A move to the same place leaves ABC as it is but is still announced, so an unchanged
        // order alone does not mean that the command was ignored. The rows ignored for their
        // values have differing positions and expect no signal.
        const bool moved = order != "ABC" || positions.value("from") == positions.value("to");
        QCOMPARE(server.count(), moved ? 1 : 0);
        QCOMPARE(reordered.count(), moved ? 1 : 0);
        if (moved) {
            QCOMPARE(server.first().at(0).toString(), QStringLiteral("device-reorder"));
            QCOMPARE(reordered.first().at(0).value<Device *>(), named);
        }
    }

    // Sends commands that should reach a particular handler next to commands that should reach
    // none, and uses both spies to show that the latter have no visible effect.
    void router()
    {
        Items items(false, nullptr, nullptr);
        Construct *construct = items.addConstruct(false);
        Device *device = items.addDevice(false);
        QSignalSpy server(&items, &Items::serverRemoteCommand);
        QSignalSpy client(&items, &Items::clientRemoteCommand);
        const QJsonObject target = uuidData(construct->uuid());
        // Collects the types of the axes whose setting 0 is on. It reads the construct anew with
        // each call, so the same lambda serves before and after the valid command.
        const auto activeAxes = [construct] {
            QList<int> active;
            for (Axis *axis : construct->axes()) {
                if (axis->getSetting(0).toBool())
                    active << axis->type();
            }
            return active;
        };

        // Axis commands go to the construct's axis of "type", and nowhere
        // without a known type.
        QJsonObject axisData = target;
        axisData.insert("active", true);
        // Three ways to have no usable type: an unknown text, a number, and no key at all. The
        // null value stands for the last case and is therefore not inserted.
        for (const QJsonValue &badType : {QJsonValue("w"), QJsonValue(4), QJsonValue()}) {
            QJsonObject data = axisData;
            if (!badType.isNull())
                data.insert("type", badType);
            items.processMessageFromRemote("construct-axis-set-settings", data);
        }
        QVERIFY(activeAxes().isEmpty());
        axisData.insert("type", "tilt");
        items.processMessageFromRemote("construct-axis-set-settings", axisData);
        QCOMPARE(activeAxes(), QList<int>{Axis::Tilt});

        // A construct command without a verb, wagon commands and commands
        // for unknown members pass without effect.
        items.processMessageFromRemote("construct", target);
        items.processMessageFromRemote("wagon-move", target);
        items.processMessageFromRemote("wagoncontroller-reset", target);
        items.processMessageFromRemote("device-remove", uuidData(QUuid::createUuid()));
        // A uuid that is a number instead of a text must be treated like one that matches no
        // member.
        items.processMessageFromRemote("device-remove", QJsonObject{{"uuid", 5}});
        // Counts from the creation of the spies, so it also shows that the accepted tilt command
        // has not been sent on through either signal by now.
        QCOMPARE(server.count() + client.count(), 0);
        QCOMPARE(items.constructs()->size(), 1);
        QCOMPARE(items.devices()->size(), 1);

        // Any other command goes to the member's own handler.
        QJsonObject settings = uuidData(device->uuid());
        settings.insert("name", "Renamed");
        items.processMessageFromRemote("device-set-settings", settings);
        QCOMPARE(device->getSetting(Device::Name).toString(), QStringLiteral("Renamed"));

        // Stop all: the back end emits nothing itself; a front end only asks.
        items.processMessageFromRemote("items-stop-all", QJsonObject());
        QCOMPARE(server.count() + client.count(), 0);
        items.stopAll(true);
        QCOMPARE(commandsOf(client), QStringList{"items-stop-all"});
        QCOMPARE(client.first().at(1).toJsonObject(), QJsonObject());
    }

    // Follows the media client report through a discovery: one report at the start, none for IO
    // changes while it runs, one at its end, and then again one for a later change.
    void discovery()
    {
        Items items(false, nullptr, nullptr);
        IO *tracker = items.appendIo(IO::fromJson(QJsonObject{{"name", "Tracker"},
                                                              {"uuid", text(QUuid::createUuid())},
                                                              {"ip", "127.0.14.1"},
                                                              {"port", 512},
                                                              {"protocol", "mpr-psn"}},
                                                  false, &items));
        QSignalSpy report(&items, &Items::mediaClientReport);
        QSignalSpy client(&items, &Items::clientRemoteCommand);

        items.processMessageFromRemote("io-discover-all", QJsonObject());
        QCOMPARE(report.count(), 1);
        QCOMPARE(report.last(), (QList<QVariant>{1, 1, 1}));
        QVERIFY(items.isDiscovering());
        QVERIFY(tracker->isDiscovering());
        // A settings change and an added IO are both held back from the report while the discovery
        // is running, so the count stays at 1.
        items.processMessageFromRemote("io-set-settings", uuidData(tracker->getUuid()));
        items.processMessageFromRemote("io-add", QJsonObject());
        QCOMPARE(report.count(), 1);

        // The end of the discovery (the 30 s timer's slot).
        QVERIFY(QMetaObject::invokeMethod(&items, "stopDiscovering"));
        QVERIFY(!items.isDiscovering());
        QVERIFY(!tracker->isDiscovering());
        QCOMPARE(report.count(), 2);
        QCOMPARE(report.last(), (QList<QVariant>{1, 0, 0}));
        // The same command that gave no report during the discovery gives one now.
        items.processMessageFromRemote("io-set-settings", uuidData(tracker->getUuid()));
        QCOMPARE(report.count(), 3);

        // A front end's request must start nothing locally: no further report and no running
        // discovery.
        items.discoverAll(true);
        QCOMPARE(commandsOf(client), QStringList{"io-discover-all"});
        QCOMPARE(report.count(), 3);
        QVERIFY(!items.isDiscovering());
    }

    // Watches a mirror and a back end side by side. Waiting for the back end's scenery runs the
    // event loop for both, so the mirror's empty list afterwards means something.
    void defaultScenery()
    {
        // Only the back end arms the check, at construction.
        Items mirror(true, nullptr, nullptr);
        Items back(false, nullptr, nullptr);
        QSignalSpy server(&back, &Items::serverRemoteCommand);
        QTRY_COMPARE_WITH_TIMEOUT(back.scenicObjects()->size(), 1, 5000);
        QVERIFY(mirror.scenicObjects()->isEmpty());

        ScenicObject *scenery = back.scenicObjects()->first();
        QCOMPARE(scenery->getSetting(0).toString(), QStringLiteral("Default Scenery"));
        const QList<MeshObject *> meshes = scenery->meshCluster()->meshObjects();
        QCOMPARE(meshes.size(), 2);
        QCOMPARE(meshes[0]->value(0).toString(), QStringLiteral("Default Top Light"));
        QCOMPARE(meshes[0]->value(6).toDouble(), 100000.0);
        QCOMPARE(meshes[0]->value(31).toString(), QStringLiteral("#ffffff"));
        QCOMPARE(meshes[0]->value(32).toDouble(), 1.0);
        QCOMPARE(meshes[1]->value(0).toString(), QStringLiteral("Default Stage Floor"));
        QCOMPARE(meshes[1]->value(10).toUuid(), QUuid("{b45361f9-c7f5-461b-aa6d-03617db141dc}"));
        QCOMPARE(meshes[1]->value(13).toString(), QStringLiteral("texture"));
        QCOMPARE(meshes[1]->value(14).toUuid(), QUuid("{4cd094ad-b9ca-464d-9ba7-30898a496167}"));
        // Only the first three commands are compared, as settings commands may already have
        // followed. The scenic object has to be announced before its meshes, which belong to it.
        QCOMPARE(commandsOf(server).mid(0, 3), (QStringList{"scenicobject-new", "scenicobject-meshobject-new",
                                                            "scenicobject-meshobject-new"}));
        // The values reach the front ends in the members' settings commands.
        QTRY_VERIFY_WITH_TIMEOUT(commandsOf(server).count("scenicobject-set-settings") == 1 &&
                                     commandsOf(server).count("scenicobject-meshobject-set-settings") == 2,
                                 5000);

        // Removing the last scenic object brings the scenery back on the back
        // end only.
        mirror.addScenicObject(false);
        mirror.removeScenicObject(mirror.scenicObjects()->first(), false);
        // The uuid is copied before the removal because scenery must not be used once it has been
        // removed. The differing uuid further down shows that a new object was made, not the old
        // one put back.
        const QUuid first = scenery->uuid();
        back.removeScenicObject(scenery, false);
        QVERIFY(back.scenicObjects()->isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(back.scenicObjects()->size(), 1, 5000);
        QVERIFY(back.scenicObjects()->first()->uuid() != first);
        QVERIFY(mirror.scenicObjects()->isEmpty());
    }

    // The delay is a static setting shared by the containers: a negative value switches the check
    // off, 0 makes it due as soon as events are handled. It is set back to 500 before the end, so
    // later functions run with the usual delay.
    void defaultSceneryDelay()
    {
        // Switched off, neither construction nor a removal arms the check; a
        // copy built once it is on again gets its scenery at once.
        Items::setDefaultSceneryDelayForTests(-1);
        Items off(false, nullptr, nullptr);
        // An add followed by a removal empties the list again, which would arm the check if it
        // were switched on.
        off.removeScenicObject(off.addScenicObject(false), false);
        Items::setDefaultSceneryDelayForTests(0);
        Items on(false, nullptr, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(on.scenicObjects()->size(), 1, 5000);
        Items::setDefaultSceneryDelayForTests(500);
        // Past the usual delay, twice over.
        QTest::qWait(1000);
        QVERIFY(off.scenicObjects()->isEmpty());
    }

    // Tracking data goes to the scenic objects whose setting 1 holds the cell's uuid. Two objects
    // share the cell and differ in setting 2 only, and a third one has another uuid.
    void tracking()
    {
        Items items(false, nullptr, nullptr);
        const QUuid cell = QUuid::createUuid();
        ScenicObject *plain = items.addScenicObject(false);
        ScenicObject *flipped = items.addScenicObject(false);
        ScenicObject *other = items.addScenicObject(false);
        plain->setSetting(1, text(cell), false);
        flipped->setSetting(1, text(cell), false);
        flipped->setSetting(2, true, false);
        other->setSetting(1, text(QUuid::createUuid()), false);
        IO *io = items.addIo(false);

        // Emitted in the container's own thread, so the locations can be compared straight away
        // without running the event loop.
        emit io->cellTrackingDataUpdate(cell, IO::TrackingData{1, 2, 3, 4, 5, 6});
        const auto location = [](ScenicObject *s) {
            return QList<double>{s->locationX(), s->locationY(), s->locationZ(),
                                 s->locationP(), s->locationT(), s->locationR()};
        };
        QCOMPARE(location(plain), (QList<double>{1, 2, 3, 4, 5, 6}));
        // With setting 2 on, Y and Z change places (2, 3 becomes 3, 2), and so do T and R, with
        // the new R negated: 5, 6 becomes 6, -5. X and P stay as they are.
        QCOMPARE(location(flipped), (QList<double>{1, 3, 2, 4, 6, -5}));
        QCOMPARE(location(other), (QList<double>{0, 0, 0, 0, 0, 0}));

        // A report from another thread is handled in the container's thread.
        std::thread reporter([io, cell] {
            emit io->cellTrackingDataUpdate(cell, IO::TrackingData{7, 0, 0, 0, 0, 0});
        });
        // join() only makes sure that the emission is over and the thread has ended. The handling
        // waits in this thread's event queue, so the value is polled for while the macro runs the
        // event loop.
        reporter.join();
        QTRY_COMPARE_WITH_TIMEOUT(plain->locationX(), 7.0, 5000);
    }
};

// Creates a QCoreApplication without any GUI, which the timers and posted events need. The moc
// include below is required because a class with Q_OBJECT is defined in this source file itself.
QTEST_GUILESS_MAIN(ItemCommandsTest)
#include "tst_itemcommands.moc"
