/*
 * Builds containers of devices, IO devices, constructs, scenic objects and groups through small
 * add helpers, then checks what the container lists, announces, writes as JSON and reads back. A
 * container built with true is the client mode mirror, one with false the back end, and several
 * tests carry the JSON of one container into another. Results are read through signal spies, whose
 * first argument is the command name, and through lookups by uuid. initTestCase() has to install
 * the driver factory before the first device is built. The two mutex tests add a second thread
 * that plays the engine tick and holds the mutex while the list is being changed.
 */
#include <QtTest>

#include "core/measurementlog.h"
#include "core/utils.h"
#include "framework/mutexprobe.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/scenicobject.h"
#include "show/showdata.h"

#include <QPointer>
#include <QSemaphore>

#include <thread>

// The items container: lists, append, show-file form with its tree pass,
// status transfer, clear, destruction and the engine mutex. Devices are built
// through the driver factory seam, which gives them no drive link, so nothing
// here opens a socket.
namespace {

QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

// Takes argument 0 of each recorded call, so it fits spies on signals that carry the command name
// first, such as serverRemoteCommand and clientRemoteCommand. Order and duplicates are kept.
QStringList commandsOf(const QSignalSpy &spy)
{
    QStringList commands;
    for (const QList<QVariant> &call : spy)
        commands << call.at(0).toString();
    return commands;
}

// Narrows a command list to one kind so that other commands sent in between do not disturb a
// comparison. With "-new", the list "io-new", "x", "device-new" becomes "io-new", "device-new".
QStringList endingWith(const QStringList &commands, const QString &suffix)
{
    QStringList result;
    for (const QString &c : commands) {
        if (c.endsWith(suffix))
            result << c;
    }
    return result;
}

// The device takes its client mode from the container, so the two agree. The result is that of
// appendDevice(), which is null for a refused device.
Device *addDevice(Items &items, const QString &name, const QString &ip)
{
    return items.appendDevice(new Device(&items, name, items.isClientMode(), nullptr, ip, 502, QString()));
}

// The IO device is made from JSON because that is where the protocol is chosen. Each call creates
// a new uuid, so several IO devices may share a name.
IO *addIo(Items &items, const QString &name, const QString &protocol)
{
    return items.appendIo(IO::fromJson(QJsonObject{{"name", name},
                                                   {"uuid", text(QUuid::createUuid())},
                                                   {"ip", "127.0.0.5"},
                                                   {"port", 512},
                                                   {"protocol", protocol}},
                                       items.isClientMode(), &items));
}

// The construct gets the container's own device list and root list as pointers, and so works on
// the same lists that the tests inspect afterwards.
Construct *addConstruct(Items &items, const QString &name)
{
    return items.appendConstruct(new Construct(&items, name, items.isClientMode(), nullptr, items.devices(),
                                               items.constructRoots(), QString()));
}

ScenicObject *addScenic(Items &items, const QString &name)
{
    return items.appendScenicObject(
        new ScenicObject(&items, name, items.isClientMode(), items.scenicRoots(), QString()));
}

Group *addGroup(Items &items, const QString &name)
{
    return items.appendGroup(new Group(&items, name, items.isClientMode(), items.devices(), QString()));
}

// nameOf() and parentOf() exist once per tree type, so that loadTree() can be written once as a
// template and overload resolution picks the matching call.
QString nameOf(Construct *c)
{
    return c->getSetting(0).toString();
}
QString nameOf(ScenicObject *s)
{
    return s->getSetting(0).toString();
}
Construct *parentOf(Construct *c)
{
    return c->parentConstruct();
}
ScenicObject *parentOf(ScenicObject *s)
{
    return s->parentObject();
}

} // namespace

class ItemsTest : public QObject
{
    Q_OBJECT
    int m_driverFactoryCalls = 0;

    // Loads a tree described as "name:parent:index" entries (parent "" for
    // the empty text, "-" for no key, "?" for an unknown uuid; index "-" for
    // no key) and returns "name:parent:position" of every member.
    template <typename T>
    QStringList loadTree(const QStringList &entries, const char *key, QList<T *> *(Items::*list)(),
                         QList<T *> *(Items::*roots)(), QStringList *rootOrder)
    {
        // Every uuid is handed out before any entry is built, so an entry can name a parent that
        // comes later in the list, as in "A:B:0", "B::0".
        QHash<QString, QUuid> uuids;
        for (const QString &entry : entries)
            uuids.insert(entry.section(':', 0, 0), QUuid::createUuid());
        QJsonArray array;
        for (const QString &entry : entries) {
            const QStringList f = entry.split(':');
            // A key marked "-" is left out of the object altogether, which is a different input
            // from an empty parent text. The "?" case uses a fresh uuid that no entry has.
            QJsonObject json{{"uuid", text(uuids.value(f[0]))}, {"name", f[0]}};
            if (f[1] == "?")
                json.insert("parent_uuid", text(QUuid::createUuid()));
            else if (f[1] != "-")
                json.insert("parent_uuid", f[1].isEmpty() ? QString() : text(uuids.value(f[1])));
            // The index is written as a JSON number, so "2" in the entry arrives as 2 and not as
            // text.
            if (f[2] != "-")
                json.insert("index", f[2].toDouble());
            array.append(json);
        }
        // The container lives only for this call. Names and positions are therefore copied into
        // strings before it goes, and no member pointer leaves the function.
        Items items(true, nullptr, nullptr);
        items.fromJson(QJsonObject{{key, array}});
        QStringList result;
        // Walks the flat member list, not the tree, so the result follows the order of the entries
        // while indexInParent() shows the place in the tree.
        for (T *member : *(items.*list)()) {
            T *parent = parentOf(member);
            result << nameOf(member) + ':' + (parent ? nameOf(parent) : QString()) + ':' +
                          QString::number(member->indexInParent());
        }
        // The order of the top level is returned through the pointer argument, since the positions
        // alone do not show what the root list itself holds.
        for (T *root : *(items.*roots)())
            *rootOrder << nameOf(root);
        return result;
    }

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        // The factory must be in place before any test creates a device. The lambda counts its
        // calls so that cleanupTestCase() can tell that devices really went through it.
        Device::setDriverFactory([this](Device *) {
            ++m_driverFactoryCalls;
            return Device::Drivers(); // no drive link, no simulator
        });
    }

    void cleanupTestCase()
    {
        // Every back-end device was built through the seam, none with a link.
        QVERIFY(m_driverFactoryCalls > 0);
    }

    void emptyContainer()
    {
        Items items(true, nullptr, nullptr);
        QSignalSpy server(&items, &Items::serverRemoteCommand);
        const QJsonArray none;
        // The show-file form writes all five arrays even when they are empty, and accepts null in
        // place of the list of used uuids. The status form below leaves empty parts out and yields
        // an empty object.
        QCOMPARE(items.toJson(nullptr), (QJsonObject{{"devices", none},
                                                     {"ios", none},
                                                     {"constructs", none},
                                                     {"scenicobjects", none},
                                                     {"groups", none}}));
        QCOMPARE(items.statusToJson(true), QJsonObject());
        QCOMPARE(items.statusToJson(false), QJsonObject());
        // Appending null is allowed: it returns null and sends no command, which the count at the
        // end of the test confirms.
        QCOMPARE(items.appendDevice(nullptr), nullptr);
        QCOMPARE(items.appendIo(nullptr), nullptr);
        QCOMPARE(items.appendConstruct(nullptr), nullptr);
        QCOMPARE(items.appendScenicObject(nullptr), nullptr);
        QCOMPARE(items.appendGroup(nullptr), nullptr);
        QCOMPARE(server.count(), 0);
    }

    void appendAnnouncesAndRelays()
    {
        Items items(false, nullptr, nullptr);
        QSignalSpy added(&items, &Items::deviceAdded);
        QSignalSpy server(&items, &Items::serverRemoteCommand);
        QSignalSpy client(&items, &Items::clientRemoteCommand);
        // The container has two signals named log, so the overload has to be picked by its
        // argument types here and in the connection below.
        QSignalSpy textLog(&items, qOverload<QString, QString, QString>(&Items::log));
        MeasurementLog *relayed = nullptr;
        connect(
            &items, qOverload<MeasurementLog *>(&Items::log), this, [&](MeasurementLog *m) { relayed = m; },
            Qt::DirectConnection);

        Device *device = addDevice(items, "Hoist 1", "127.0.0.2");
        QVERIFY(device);
        QCOMPARE(added.count(), 1);
        QCOMPARE(server.last().at(0).toString(), QStringLiteral("device-new"));
        // The command carries the complete JSON of the new device, which is what a receiver needs
        // to build its own copy.
        QCOMPARE(server.last().at(1).toJsonObject(), device->toJson());

        // A member is listed once.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Items: device .* listed already"));
        // The second append of the same pointer returns null and leaves both the list and the
        // number of deviceAdded signals at 1.
        QCOMPARE(items.appendDevice(device), nullptr);
        QCOMPARE(items.devices()->size(), 1);
        QCOMPARE(added.count(), 1);

        // The signals are emitted on the device but observed on the container, which shows that
        // appending a member also connects its commands and both kinds of log to the container.
        emit device->clientRemoteCommand("device-move", QJsonObject{{"uuid", "x"}});
        emit device->log("Device: Hoist 1", "KX-NET", "Move");
        MeasurementLog measurement;
        emit device->log(&measurement);
        QCOMPARE(commandsOf(client), QStringList{"device-move"});
        QCOMPARE(textLog.count(), 1);
        QCOMPARE(textLog.first().at(2).toString(), QStringLiteral("Move"));
        QCOMPARE(relayed, &measurement);

        // The back end follows tracking reports of its IO devices; a mirror
        // connects no tracking handler.
        Items mirror(true, nullptr, nullptr);
        // The tracking report is matched to a scenic object through this uuid, which is stored as
        // text in setting 1.
        const QUuid cell = QUuid::createUuid();
        for (Items *container : {&items, &mirror}) {
            ScenicObject *scenic = addScenic(*container, "Truss");
            scenic->setSetting(1, text(cell), false);
            IO *io = addIo(*container, "IO 1", "mpr-psn");
            emit io->cellTrackingDataUpdate(cell, IO::TrackingData{10, 20, 30, 40, 50, 60});
            // The report's first value is 10. The back end's object takes it over as its x
            // location, while the mirror's object stays at 0.
            QCOMPARE(scenic->locationX(), container == &items ? 10.0 : 0.0);
        }
    }

    void showFileRoundTrip()
    {
        Items source(false, nullptr, nullptr);
        const QUuid library = QUuid::createUuid();
        Device *d1 = addDevice(source, "Hoist 1", "127.0.0.2");
        Device *d2 = addDevice(source, "Hoist 2", "127.0.0.3");
        // Both devices refer to the same library uuid, so the list filled by toJson() has to name
        // it once and not once per device.
        d1->setSetting(Device::Type, text(library), false);
        d2->setSetting(Device::Type, text(library), false);
        d2->setSetting(Device::MaxSpeed, 250.0, false);
        addIo(source, "Tracker", "mpr-psn");
        Construct *a = addConstruct(source, "A");
        Construct *b = addConstruct(source, "B");
        Construct *c = addConstruct(source, "C");
        addConstruct(source, "D");
        // Builds the chain A, B, C from the bottom up and leaves D at the top level, so the file
        // holds a tree three levels deep beside a plain root.
        c->setParent(b, 0, false);
        b->setParent(a, 0, false);
        ScenicObject *s1 = addScenic(source, "S1");
        ScenicObject *s2 = addScenic(source, "S2");
        s2->setParent(s1, 0, false);
        s2->setSetting(2, true, false);
        Group *group = addGroup(source, "Group 1");
        // The devices join the group in the reverse of their list order. The comparison after
        // loading therefore shows that the group keeps its own order.
        group->addDevice(d2, false);
        group->addDevice(d1, false);

        QList<QUuid> used;
        const QJsonObject json = source.toJson(&used);
        QCOMPARE(used, QList<QUuid>{library});

        Items loaded(false, nullptr, nullptr);
        QSignalSpy server(&loaded, &Items::serverRemoteCommand);
        QSignalSpy report(&loaded, &Items::mediaClientReport);
        loaded.fromJson(json);
        // Loading and saving again must give exactly the same JSON, which covers settings, tree
        // places and group members in one comparison.
        QCOMPARE(loaded.toJson(nullptr), json);
        // The loaded container holds its own objects, so source and copy are matched by uuid and
        // never by pointer.
        QCOMPARE(loaded.findConstruct(c->uuid())->parentConstruct(), loaded.findConstruct(b->uuid()));
        QCOMPARE(loaded.findGroup(group->uuid())->devices(),
                 (QList<Device *>{loaded.findDevice(d2->uuid()), loaded.findDevice(d1->uuid())}));
        // IO devices first, then devices before the constructs and groups
        // that resolve them; every member announced once.
        QCOMPARE(endingWith(commandsOf(server), "-new"),
                 (QStringList{"io-new", "device-new", "device-new", "construct-new", "construct-new",
                              "construct-new", "construct-new", "scenicobject-new", "scenicobject-new",
                              "group-new"}));
        // Loading ends in a single report and not one per IO device. The one "mpr-psn" tracker
        // gives the counts 1, 0, 0.
        QCOMPARE(report.count(), 1);
        QCOMPARE(report.first(), (QList<QVariant>{1, 0, 0}));
    }

    void treeLoad_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected"); // name:parent:position, in list order
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<int>("warnings");

        QTest::newRow("child before its parent")
            << QStringList{"A:B:0", "B::0"} << QStringList{"A:B:0", "B::0"} << QStringList{"B"} << 0;
        // Both entries ask for index 0, yet B ends up at position 1: with an empty parent the top
        // level keeps the order in which its members were created.
        QTest::newRow("empty parent keeps the top level")
            << QStringList{"A::0", "B::0"} << QStringList{"A::0", "B::1"} << QStringList{"A", "B"} << 0;
        // B names A as its parent but has no index, so it is not moved and stays a root at
        // position 1. No warning is expected for this.
        QTest::newRow("no index keeps the created place")
            << QStringList{"A:-:-", "B:A:-"} << QStringList{"A::0", "B::1"} << QStringList{"A", "B"} << 0;
        // Children go in one after another at their index: B at 0, then C at 0 moves B to 1, then
        // D at 1 moves B to 2. The order under A is C, D, B.
        QTest::newRow("child order by index")
            << QStringList{"A::0", "B:A:0", "C:A:0", "D:A:1"}
            << QStringList{"A::0", "B:A:2", "C:A:0", "D:A:1"} << QStringList{"A"} << 0;
        // The unknown uuid costs one warning and A stays where it was created, at the top level in
        // front of B.
        QTest::newRow("unknown parent")
            << QStringList{"A:?:0", "B::0"} << QStringList{"A::0", "B::1"} << QStringList{"A", "B"} << 1;
        QTest::newRow("own parent") << QStringList{"A:A:0"} << QStringList{"A::0"} << QStringList{"A"} << 1;
        // A goes under B first. Putting B under A would then close a loop, so that step is refused
        // with one warning and B remains the root.
        QTest::newRow("two-cycle") << QStringList{"A:B:0", "B:A:0"} << QStringList{"A:B:0", "B::0"}
                                   << QStringList{"B"} << 1;
        // A goes under C and B under A. C under B would make C its own ancestor, so C stays at the
        // top level and one warning is given.
        QTest::newRow("three-cycle") << QStringList{"A:C:0", "B:A:0", "C:B:0"}
                                     << QStringList{"A:C:0", "B:A:0", "C::0"} << QStringList{"C"} << 1;
    }

    void treeLoad()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, roots);
        // The warnings are counted per load. Each row is loaded twice, once per tree type, so a
        // row with 1 expects two messages, and they have to be registered before loading because
        // an expected message that does not come fails the test.
        QFETCH(int, warnings);

        // The same rules for both trees.
        for (int i = 0; i < 2 * warnings; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Items: show file:"));
        QStringList constructRoots;
        // Member function pointers select the lists to read, so constructs and scenic objects run
        // through the same code with the same expected strings.
        QCOMPARE(loadTree<Construct>(entries, "constructs", &Items::constructs, &Items::constructRoots,
                                     &constructRoots),
                 expected);
        QCOMPARE(constructRoots, roots);
        QStringList scenicRoots;
        QCOMPARE(loadTree<ScenicObject>(entries, "scenicobjects", &Items::scenicObjects, &Items::scenicRoots,
                                        &scenicRoots),
                 expected);
        QCOMPARE(scenicRoots, roots);
    }

    void damagedShowFile()
    {
        Items items(true, nullptr, nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Items: show file: devices is not an array"));
        // One registration covers one message. The construct warning is expected twice, once for
        // the number 7 and once for the object that has a name but no uuid.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Items: show file: construct entry"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Items: show file: construct entry"));
        // Elements that are no objects read as empty ones; entries without a
        // uuid that names a loaded construct are skipped by the tree pass.
        items.fromJson(
            QJsonObject{{"devices", QJsonObject()},
                        {"constructs", QJsonArray{7, QJsonObject{{"name", "Bare"}, {"index", 0}}}}});
        // An object where an array belongs adds no devices, and loading still goes on to the
        // constructs.
        QCOMPARE(items.devices()->size(), 0);
    }

    void statusTransfer()
    {
        Items back(false, nullptr, nullptr);
        addDevice(back, "Hoist 1", "127.0.0.2");
        Device *d2 = addDevice(back, "Hoist 2", "127.0.0.3");
        addIo(back, "IO 1", "modbus");
        addConstruct(back, "A");
        addGroup(back, "G");
        ScenicObject *scenic = addScenic(back, "S");

        back.statusToJson(false); // the new construct's axes report their first status
        // Reading the changes also uses them up, so a second call with nothing new in between
        // returns an empty object.
        QCOMPARE(back.statusToJson(false), QJsonObject());
        // The full form lists members whether or not they changed, so both devices appear in it.
        const QJsonObject full = back.statusToJson(true);
        // An IO device always reports its connection, a construct its axes.
        QCOMPARE(full.keys(), (QStringList{"constructs", "devices", "groups", "ios", "scenicobjects"}));
        QCOMPARE(full.value("devices").toArray().size(), 2);

        // Emitting statusUpdate is enough to mark a device as changed. The next delta holds d2
        // alone, and the one after that is empty again.
        emit d2->statusUpdate(d2);
        const QJsonObject delta = back.statusToJson(false);
        QCOMPARE(delta.keys(), QStringList{"devices"});
        QCOMPARE(delta.value("devices").toArray().size(), 1);
        QCOMPARE(delta.value("devices")[0].toObject().value("uuid").toString(), text(d2->uuid()));
        QCOMPARE(back.statusToJson(false), QJsonObject());

        scenic->setTrackedPosition(1, 2, 3, 4, 5, 6);
        QCOMPARE(back.statusToJson(false).keys(), QStringList{"scenicobjects"});

        // The mirror has to load the show first, because a status finds its member by uuid and
        // does not create one.
        Items mirror(true, nullptr, nullptr);
        mirror.fromJson(back.toJson(nullptr));
        ScenicObject *copy = mirror.findScenicObject(scenic->uuid());
        QVERIFY(copy);
        mirror.statusFromJson(back.statusToJson(true));
        // The six tracked values are 1 to 6, so each location can be told from the others: the
        // third arrives as z and the sixth as r.
        QCOMPARE(copy->locationZ(), 3.0);
        QCOMPARE(copy->locationR(), 6.0);

        // Elements without an object, a string uuid or a known uuid change
        // nothing.
        mirror.statusFromJson(
            QJsonObject{{"scenicobjects",
                         QJsonArray{5, QJsonObject{{"uuid", 3}, {"position-x", 99.0}},
                                    QJsonObject{{"uuid", text(QUuid::createUuid())}, {"position-x", 99.0}}}},
                        {"devices", "x"}});
        // The damaged entries carry 99. The x location still has the 1 from the full status, so
        // none of them was applied.
        QCOMPARE(copy->locationX(), 1.0);
    }

    void clearRemovesInOrder()
    {
        Items items(false, nullptr, nullptr);
        Device *d1 = addDevice(items, "Hoist 1", "127.0.0.2");
        addDevice(items, "Hoist 2", "127.0.0.3");
        addIo(items, "IO 1", "modbus");
        Construct *parent = addConstruct(items, "A");
        // A construct with a child is included because clear() has to empty the tree as well as
        // the flat list, and to report parent and child once each.
        addConstruct(items, "B")->setParent(parent, 0, false);
        addScenic(items, "S");
        Group *group = addGroup(items, "G");
        group->addDevice(d1, false);
        // The group may already be deleted when the device signals arrive, so it is watched
        // through a pointer that turns null by itself.
        QPointer<Group> groupAlive(group);

        QStringList removed;
        connect(&items, &Items::groupRemoved, this, [&] { removed << "group"; });
        connect(&items, &Items::deviceRemoved, this, [&](const QUuid &uuid) {
            // The group has let go of its devices before any device goes.
            QVERIFY(groupAlive.isNull() || groupAlive->devices().isEmpty());
            // The device can still be looked up while its removal is being signalled, so a
            // receiver may use it at that moment.
            QVERIFY(items.findDevice(uuid));
            removed << "device";
        });
        connect(&items, &Items::ioRemoved, this, [&] { removed << "io"; });
        connect(&items, &Items::constructRemoved, this, [&] { removed << "construct"; });
        connect(&items, &Items::scenicObjectRemoved, this, [&] { removed << "scenic"; });
        // The spy starts after the set-up, so the list below holds the commands of clear() and
        // none from adding members.
        QSignalSpy server(&items, &Items::serverRemoteCommand);

        items.clear();
        QCOMPARE(removed,
                 (QStringList{"group", "device", "device", "io", "construct", "construct", "scenic"}));
        QCOMPARE(endingWith(commandsOf(server), "-remove"),
                 (QStringList{"group-remove", "device-remove", "device-remove", "io-remove",
                              "construct-remove", "construct-remove", "scenicobject-remove"}));
        QVERIFY(items.devices()->isEmpty() && items.ios()->isEmpty() && items.groups()->isEmpty());
        QVERIFY(items.constructs()->isEmpty() && items.constructRoots()->isEmpty());
        QVERIFY(items.scenicObjects()->isEmpty() && items.scenicRoots()->isEmpty());
    }

    void destructionDeletesEveryMember()
    {
        // Created on the heap so that the test decides when the destructor runs and can look at
        // the members afterwards.
        auto *items = new Items(false, nullptr, nullptr);
        // QPointer turns null when its object is deleted, which makes it possible to check the
        // members after the container has gone.
        QList<QPointer<QObject>> members;
        Device *device = addDevice(*items, "Hoist 1", "127.0.0.2");
        members << device << addIo(*items, "IO 1", "mpr-k");
        Construct *parent = addConstruct(*items, "A");
        Construct *child = addConstruct(*items, "B");
        child->setParent(parent, 0, false);
        ScenicObject *s1 = addScenic(*items, "S1");
        ScenicObject *s2 = addScenic(*items, "S2");
        s2->setParent(s1, 0, false);
        Group *group = addGroup(*items, "G");
        group->addDevice(device, false);
        members << parent << child << s1 << s2 << group;
        // A member whose Qt parent is not the container goes as well.
        auto *stray = new Construct(nullptr, "Stray", false, nullptr, items->devices(),
                                    items->constructRoots(), QString());
        // This construct has no Qt parent, so Qt's parent and child cleanup would not delete it.
        // It goes only because the container also deletes what it lists.
        items->appendConstruct(stray);
        members << stray;

        int commands = 0;
        // Connected after the set-up, so the counter sees commands sent during destruction alone.
        // None are expected, unlike with clear().
        connect(items, &Items::serverRemoteCommand, this, [&] { ++commands; });
        delete items;
        // Objects given up through deleteLater() go when their deferred delete event is delivered.
        // No event loop runs here, so the events are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QObject> &member : qAsConst(members))
            QVERIFY(member.isNull());
        QCOMPARE(commands, 0);
    }

    void mediaClientReport()
    {
        Items back(false, nullptr, nullptr);
        Items mirror(true, nullptr, nullptr);
        for (Items *items : {&back, &mirror}) {
            // Two "mpr-psn", one "mpr-k" and one "mpr-dk" give the report 2, 1, 1. "modbus" and
            // "mqtt" are left out of the counts.
            for (const char *protocol : {"mpr-psn", "mpr-psn", "mpr-k", "mpr-dk", "modbus", "mqtt"})
                addIo(*items, "IO", protocol);
        }
        // The spies start after the IO devices were added, so the counts belong to the explicit
        // calls below. The mirror stays silent even though it holds the same IO devices.
        QSignalSpy backReport(&back, &Items::mediaClientReport);
        QSignalSpy mirrorReport(&mirror, &Items::mediaClientReport);
        back.reportMediaClients();
        mirror.reportMediaClients();
        QCOMPARE(backReport.count(), 1);
        QCOMPARE(backReport.first(), (QList<QVariant>{2, 1, 1}));
        QCOMPARE(mirrorReport.count(), 0);
    }

    void engineMutexGuardsListChanges()
    {
        PriorityMutex engineMutex;
        Items items(true, nullptr, nullptr);
        items.setEngineMutex(&engineMutex);

        // A list change waits for an engine tick that holds the mutex.
        QSemaphore tickStarted;
        int devicesSeenByTick = -1;
        // Plays the engine: it takes the mutex, says so, holds it for 100 ms and reads the device
        // count just before letting go.
        std::thread tick([&] {
            PriorityMutexLocker locker(&engineMutex);
            tickStarted.release();
            QThread::msleep(100);
            devicesSeenByTick = items.devices()->size();
        });
        // Waits until the other thread holds the mutex. Without this, addDevice() could run first
        // and the test would show nothing about waiting.
        tickStarted.acquire();
        // Starts as true so that the check further down fails if the handler is never called.
        bool heldDuringSignal = true;
        connect(&items, &Items::deviceAdded, this, [&] { heldDuringSignal = heldElsewhere(&engineMutex); });
        const QUuid deviceUuid = items.addDevice(false)->uuid();
        // The join comes before the read of devicesSeenByTick, so the two threads do not touch it
        // at the same time. The value 0 means the tick still saw the old list, and -1 would mean
        // it never got that far.
        tick.join();
        QCOMPARE(devicesSeenByTick, 0);
        QCOMPARE(items.devices()->size(), 1);
        // Signals and commands go out after the mutex is released.
        QVERIFY(!heldDuringSignal);
        QVERIFY(!heldElsewhere(&engineMutex));

        // clear() and fromJson() run with the caller holding the mutex and
        // do not take it again (a second take would never return).
        const QJsonObject show = items.toJson(nullptr);
        // The caller's side of the contract: the mutex is locked around both calls, and they work
        // on the lists without locking it themselves.
        engineMutex.lock();
        items.clear();
        items.fromJson(show);
        engineMutex.unlock();
        QCOMPARE(items.devices()->size(), 1);
        // The device is found under its former uuid, so saving and loading keep the identity of a
        // member although the object is a new one.
        QVERIFY(items.findDevice(deviceUuid));
        QVERIFY(!heldElsewhere(&engineMutex));
    }

    void showDocumentHandsItsEngineMutex()
    {
        ShowData show(0, QUuid::createUuid());
        // No mutex is handed over in this test. The items of a show document must already use the
        // one that belongs to its engine, and that is what is being checked.
        PriorityMutex *engineMutex = show.engine()->mutex();
        QSemaphore tickStarted;
        int devicesSeenByTick = -1;
        std::thread tick([&] {
            PriorityMutexLocker locker(engineMutex);
            tickStarted.release();
            QThread::msleep(100);
            devicesSeenByTick = show.items()->devices()->size();
        });
        tickStarted.acquire();
        // The device is added through the message path of the show document, which must wait for
        // the tick just as a direct call does.
        show.processMessageFromRemote("device-add", QJsonObject(), QString());
        tick.join();
        QCOMPARE(devicesSeenByTick, 0);
        QCOMPARE(show.items()->devices()->size(), 1);

        // The paths on which the show document holds the mutex itself.
        show.processMessageFromRemote("items-stop-all", QJsonObject(), QString());
        show.clear();
        QVERIFY(show.items()->devices()->isEmpty());
        // After both calls the mutex is free again. A call that tried to take it twice would not
        // have returned to this point.
        QVERIFY(!heldElsewhere(engineMutex));
    }
};

// Runs with a QCoreApplication and no GUI, so the test needs no display. The moc file is included
// below because the test class is declared in this source file.
QTEST_GUILESS_MAIN(ItemsTest)
#include "tst_items.moc"
