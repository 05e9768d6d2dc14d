/*
 * Tests Area and Zone against a small show built by the Show struct, which logs the commands of
 * the area and the items in one list. With remote true a call only sends a client command; with
 * false it applies the change and announces it as a server command. Most tests clear the log, act
 * directly or through processMessageFromRemote, then compare log, JSON and in-zone flags. While no
 * zone lists the station, everything is in zone; otherwise just the items of the zones that list
 * it are. Back end and mirror differ in who reports removed items.
 */
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "show/area.h"
#include "show/showdata.h"
#include "show/zone.h"

#include <QPointer>

#include <memory>

namespace {

// The areas built directly in these tests belong to Station, so its zones decide the in-zone
// flags. OtherStation is a client whose zones must leave those flags alone.
const QUuid Station = QUuid(QStringLiteral("{5b7f3c2e-0000-4000-8000-00000000aaaa}"));
const QUuid OtherStation = QUuid(QStringLiteral("{5b7f3c2e-0000-4000-8000-00000000bbbb}"));

QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

// One command as it left an object: "client zone-add" or "server zone-new".
struct Sent
{
    // Stored with the sender in front, as in "area client zone-add"; lines() takes that first word
    // off again unless it is asked for all senders.
    QString line;
    QJsonObject data;
};

// A show's items and area as the show document builds them: four devices,
// two groups and two constructs, all in the items container.
struct Show
{
    // A mode of 0 makes a back end and 1 a mirror. The items take it as a bool and the area as the
    // number, so both have to come from the same argument. The counts can be 0 for tests that need
    // no items.
    explicit Show(int mode, int devices = 4, int groups = 2, int constructs = 2)
        : items(new Items(mode == 1, &settings, nullptr))
    {
        // The area finds items by uuid through these models, so the items container must exist and
        // be entered before the area is built.
        Logic::Models models;
        models.items = items.get();
        area.reset(new Area(models, Station, mode, nullptr));
        // Filled before record() is called below, so nothing raised while the show is being built
        // reaches the log.
        for (int i = 0; i < devices; ++i)
            d << addDevice(mode);
        for (int i = 0; i < groups; ++i)
            g << items->appendGroup(new Group(items.get(), QStringLiteral("Group %1").arg(i + 1), mode == 1,
                                              items->devices(), QString()));
        for (int i = 0; i < constructs; ++i)
            c << items->appendConstruct(new Construct(items.get(), QStringLiteral("Construct %1").arg(i + 1),
                                                      mode == 1, &settings, items->devices(),
                                                      items->constructRoots(), QString()));
        // Area and items announce on separate signals; one log keeps their order.
        record(area.get(), QStringLiteral("area"));
        record(items.get(), QStringLiteral("items"));
    }
    // Deleting both senders here, in the body, also ends their connections while the log that the
    // lambdas write to still exists.
    ~Show()
    {
        area.reset(); // the zones go before the items they point to
        items.reset();
    }

    Device *addDevice(int mode)
    {
        // Counted from the present size: after four devices the next is "Device 5" at 127.0.0.5.
        // The new device is not put into d, so inZone() covers it only if the caller appends it
        // there.
        const int n = items->devices()->size() + 1;
        return items->appendDevice(new Device(items.get(), QStringLiteral("Device %1").arg(n), mode == 1,
                                              &settings, QStringLiteral("127.0.0.%1").arg(n), 502,
                                              QString()));
    }

    // A template because Area and Items share the signal names but are separate types. The lambdas
    // have no context object, so they run directly during the emit, which keeps the log in the
    // order of emission, and stay connected as long as the sender lives.
    template <typename T> void record(T *sender, const QString &who)
    {
        QObject::connect(sender, &T::clientRemoteCommand, [this, who](QString command, QJsonObject data) {
            sent.append({who + QStringLiteral(" client ") + command, data});
        });
        QObject::connect(sender, &T::serverRemoteCommand, [this, who](QString command, QJsonObject data) {
            sent.append({who + QStringLiteral(" server ") + command, data});
        });
    }
    QStringList lines(const QString &who = QStringLiteral("area")) const
    {
        QStringList result;
        for (const Sent &s : sent) {
            // The blank after the name is part of the match. For "area" the first five characters
            // go, so "area server zone-new" becomes "server zone-new". With an empty name the
            // lines stay whole, which is how the order between area and items can be compared.
            if (who.isEmpty() || s.line.startsWith(who + QLatin1Char(' ')))
                result << (who.isEmpty() ? s.line : s.line.mid(who.size() + 1));
        }
        return result;
    }

    // "$zone", "$d0", "$g1", "$c0", "$station" in string values become the
    // uuid texts of those objects.
    QJsonObject resolve(const QJsonObject &data, Zone *zone) const
    {
        QJsonObject result;
        for (auto it = data.begin(); it != data.end(); ++it) {
            const QString value = it.value().toString();
            // Numbers, missing types and plain texts pass through unchanged, so the rows with
            // malformed data reach the area just as written.
            if (!it.value().isString() || !value.startsWith(QLatin1Char('$'))) {
                result.insert(it.key(), it.value());
                continue;
            }
            // "$d1" gives index 1. For "$zone" and "$station" the rest is no number and gives 0,
            // which those branches do not use. An index must exist in its list, and a lone "$" is
            // not allowed, since the second character is read below.
            const int index = value.mid(2).toInt();
            QUuid uuid;
            if (value == QLatin1String("$zone"))
                uuid = zone->uuid();
            else if (value == QLatin1String("$station"))
                uuid = Station;
            else if (value.at(1) == QLatin1Char('d'))
                uuid = d.at(index)->uuid();
            else if (value.at(1) == QLatin1Char('g'))
                uuid = g.at(index)->uuid();
            else if (value.at(1) == QLatin1Char('c'))
                uuid = c.at(index)->uuid();
            result.insert(it.key(), text(uuid));
        }
        return result;
    }

    // Which items are in zone, as "d0 d1 g0 c1".
    QString inZone() const
    {
        // Devices come first, then groups, then constructs, each by rising index, so the result
        // can be compared with a fixed text whatever order the zone lists them in. With nothing in
        // zone the text is empty.
        QStringList names;
        for (int i = 0; i < d.size(); ++i)
            if (d.at(i)->isInZone())
                names << QStringLiteral("d%1").arg(i);
        for (int i = 0; i < g.size(); ++i)
            if (g.at(i)->isInZone())
                names << QStringLiteral("g%1").arg(i);
        for (int i = 0; i < c.size(); ++i)
            if (c.at(i)->isInZone())
                names << QStringLiteral("c%1").arg(i);
        return names.join(QLatin1Char(' '));
    }

    // Declared before the items, which receive its address in the constructor's initialiser list,
    // and so also destroyed after them.
    ShowSettings settings;
    std::unique_ptr<Items> items;
    std::unique_ptr<Area> area;
    // These lists do not own the items. An entry stays after its item is removed from the show, so
    // indexes keep their meaning, but the pointer must not be followed once the deferred delete
    // has run.
    QList<Device *> d;
    QList<Group *> g;
    QList<Construct *> c;
    QList<Sent> sent;
};

// Fits a Show with the default counts of four devices, two groups and two constructs; other counts
// need another text.
const QString AllInZone = QStringLiteral("d0 d1 d2 d3 g0 g1 c0 c1");

void processDeferredDeletes()
{
    // No event loop runs during a test function, so an object given to deleteLater() stays alive
    // until its event is sent here. The null receiver means the pending deletes of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Zones and the area: naming, JSON, mutators and commands, the in-zone
// flags and the following of item removals on the back end.
class ZonesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Back-end devices without drive link or simulator: no sockets.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
        // QSignalSpy can only record the argument of zoneAdded if the pointer type is known to the
        // meta-type system.
        qRegisterMetaType<Zone *>();
    }

    void newZoneIsNamedAfterTheLastZone_data()
    {
        QTest::addColumn<bool>("hasZone");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("expected");
        // The flag tells an area without zones from a zone with an empty name; both have an empty
        // lastName, and both lead to "Zone 1".
        QTest::newRow("empty area") << false << ""
                                    << "Zone 1";
        // The plain case: two words, the second a number, so 7 + 1 gives "Zone 8".
        QTest::newRow("Zone 7") << true << "Zone 7"
                                << "Zone 8";
        // Only the number is carried on: 4 + 1 gives 5, and the first word is "Zone" whatever the
        // last name began with.
        QTest::newRow("first word not compared") << true << "Stage 4"
                                                 << "Zone 5";
        QTest::newRow("negative") << true << "Zone -3"
                                  << "Zone -2";
        // Two words without a number do not restart the count at 1 but give the fixed name "New
        // zone".
        QTest::newRow("no number") << true << "New zone"
                                   << "New zone";
        QTest::newRow("one word") << true << "Stage"
                                  << "Zone 1";
        QTest::newRow("three words") << true << "Upper fly floor"
                                     << "Zone 1";
        // The blank at the end counts against the two-word form, so this restarts at 1 instead of
        // giving "Zone 8".
        QTest::newRow("trailing blank") << true << "Zone 7 "
                                        << "Zone 1";
        QTest::newRow("empty name") << true << ""
                                    << "Zone 1";
        // One more than the largest 32-bit int. Adding in int would overflow, so this row holds
        // the rule to a wider type.
        QTest::newRow("int limit") << true << "Zone 2147483647"
                                   << "Zone 2147483648";
    }
    void newZoneIsNamedAfterTheLastZone()
    {
        QFETCH(bool, hasZone);
        QFETCH(QString, lastName);
        QFETCH(QString, expected);
        // Naming looks at zones only, so the show needs no items.
        Show show(0, 0, 0, 0);
        if (hasZone)
            show.area->newZone(false)->setName(lastName, false);
        // Drops the commands of the set-up above, so the log starts with the request under test.
        show.sent.clear();

        // Remote: only asks, with the name the sender worked out.
        QCOMPARE(show.area->newZone(true), nullptr);
        QCOMPARE(show.lines(), QStringList{QStringLiteral("client zone-add")});
        QCOMPARE(show.sent.last().data, (QJsonObject{{QStringLiteral("name"), expected}}));

        // The back end names the zone by its own rule, whatever "name" says.
        QSignalSpy added(show.area.get(), &Area::zoneAdded);
        show.sent.clear();
        show.area->processMessageFromRemote(QStringLiteral("zone-add"),
                                            QJsonObject{{QStringLiteral("name"), QStringLiteral("Mine")}});
        QCOMPARE(added.count(), 1);
        // New zones go to the end of the list, and that last zone is also the one whose name the
        // next zone is derived from.
        Zone *zone = show.area->zones().last();
        QCOMPARE(added.at(0).at(0).value<Zone *>(), zone);
        QCOMPARE(zone->name(), expected);
        QVERIFY(!zone->uuid().isNull());
        QCOMPARE(show.lines(), QStringList{QStringLiteral("server zone-new")});
        // The announcement carries the complete zone with its uuid, so a receiver can build the
        // same zone and address it in later commands.
        QCOMPARE(show.sent.last().data, zone->toJson());
    }

    void zoneJsonRoundTrip()
    {
        Show show(0);
        Zone *zone = show.area->newZone(false);
        zone->setName(QStringLiteral("Stage left"), false);
        zone->addClient(Station, false);
        zone->addClient(OtherStation, false);
        // Station is added a second time on purpose: clients are not made unique, so the JSON has
        // to hold three entries.
        zone->addClient(Station, false);
        // d[2] goes in before d[0], so the expected array shows that a zone keeps the order of
        // adding and not the order of the show.
        zone->addDevice(show.d[2], false);
        zone->addDevice(show.d[0], false);
        zone->addGroup(show.g[1], false);
        zone->addConstruct(show.c[0], false);
        zone->addConstruct(show.c[1], false);

        const QJsonObject json = zone->toJson();
        const QJsonObject expected{
            {QStringLiteral("clients"), QJsonArray{text(Station), text(OtherStation), text(Station)}},
            {QStringLiteral("constructs"), QJsonArray{text(show.c[0]->uuid()), text(show.c[1]->uuid())}},
            {QStringLiteral("devices"), QJsonArray{text(show.d[2]->uuid()), text(show.d[0]->uuid())}},
            {QStringLiteral("groups"), QJsonArray{text(show.g[1]->uuid())}},
            {QStringLiteral("name"), QStringLiteral("Stage left")},
            {QStringLiteral("uuid"), text(zone->uuid())}};
        QCOMPARE(json, expected);
        // Even a full status is empty for zones and area: their content travels through toJson()
        // and the commands.
        QCOMPARE(zone->statusToJson(true), QJsonObject());
        QCOMPARE(show.area->statusToJson(true), QJsonObject());

        // The whole area into a second area of the same items (a mirror).
        const QJsonObject area = show.area->toJson();
        QCOMPARE(area, (QJsonObject{{QStringLiteral("zones"), QJsonArray{json}}}));
        // Both areas look items up in the same container, so the mirror's uuids resolve to the
        // very same Device objects and the lists can be compared by pointer.
        Logic::Models models;
        models.items = show.items.get();
        Area mirror(models, Station, 1, nullptr);
        mirror.fromJson(area);
        QCOMPARE(mirror.toJson(), area);
        QCOMPARE(mirror.zones().first()->devices(), (QList<Device *>{show.d[2], show.d[0]}));
        // fromJson adds to the zones there; a zone already there is refused.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Area: .*exists already")));
        // QTest fails a function whose ignored message never arrives, so this checks that the
        // refusal is reported as well as that the list does not grow.
        mirror.fromJson(area);
        QCOMPARE(mirror.zones().size(), 1);

        // Entries that are no string or name nothing of the show are skipped.
        QJsonObject loose = json;
        loose.insert(QStringLiteral("uuid"), text(QUuid::createUuid()));
        // Four entries, one usable: an uuid of no item, a number, the uuid of d[1] and a text that
        // is no uuid. The good one must survive its bad neighbours, so one bad entry does not
        // spoil the list.
        loose.insert(QStringLiteral("devices"),
                     QJsonArray{text(QUuid::createUuid()), 7, text(show.d[1]->uuid()), QStringLiteral("%%")});
        loose.insert(QStringLiteral("clients"), QJsonArray{text(Station), true});
        // A value of the wrong type counts as an empty list. "constructs" is left as it was, so
        // both constructs must still come through.
        loose.insert(QStringLiteral("groups"), QStringLiteral("not an array"));
        // Built without a parent, so the test owns the zone. Declared after show, it is destroyed
        // before the items it points to.
        std::unique_ptr<Zone> fromLoose(Zone::fromJson(loose, show.items.get(), Station, 0, nullptr));
        QVERIFY(fromLoose);
        QCOMPARE(fromLoose->devices(), QList<Device *>{show.d[1]});
        QCOMPARE(fromLoose->clients(), QList<QUuid>{Station});
        QCOMPARE(fromLoose->groups(), QList<Group *>());
        QCOMPARE(fromLoose->constructs(), (QList<Construct *>{show.c[0], show.c[1]}));

        // No zone without a string name and a usable uuid.
        const QList<QJsonObject> broken{
            QJsonObject{{QStringLiteral("name"), QStringLiteral("A")}},
            QJsonObject{{QStringLiteral("uuid"), text(QUuid::createUuid())}},
            QJsonObject{{QStringLiteral("name"), 5}, {QStringLiteral("uuid"), text(QUuid::createUuid())}},
            QJsonObject{{QStringLiteral("name"), QStringLiteral("A")},
                        {QStringLiteral("uuid"), QStringLiteral("x")}}};
        for (const QJsonObject &bad : broken) {
            // Registered inside the loop because each call covers a single message, and each
            // broken object has to give its own.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Zone: ")));
            QCOMPARE(Zone::fromJson(bad, show.items.get(), Station, 0, nullptr), nullptr);
        }
    }

    void mutators_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("field");
        // The objects do not exist yet when the rows are made, so "$d1" and the like stand in
        // until mutators() has a show to resolve them with.
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("setName") << "setName"
                                 << "zone-set-name"
                                 << "name" << QJsonValue("Pit");
        QTest::newRow("addClient") << "addClient"
                                   << "zone-add-client"
                                   << "client-uuid" << QJsonValue(text(OtherStation));
        QTest::newRow("removeClient") << "removeClient"
                                      << "zone-remove-client"
                                      << "client-uuid" << QJsonValue(text(Station));
        // Rows that add use index 1, which the prepared zone does not list, and rows that remove
        // use index 0, which it does. So each item row really changes the zone.
        QTest::newRow("addDevice") << "addDevice"
                                   << "zone-add-device"
                                   << "device-uuid" << QJsonValue("$d1");
        QTest::newRow("removeDevice") << "removeDevice"
                                      << "zone-remove-device"
                                      << "device-uuid" << QJsonValue("$d0");
        QTest::newRow("addGroup") << "addGroup"
                                  << "zone-add-group"
                                  << "group-uuid" << QJsonValue("$g1");
        QTest::newRow("removeGroup") << "removeGroup"
                                     << "zone-remove-group"
                                     << "group-uuid" << QJsonValue("$g0");
        QTest::newRow("addConstruct") << "addConstruct"
                                      << "zone-add-construct"
                                      << "construct-uuid" << QJsonValue("$c1");
        QTest::newRow("removeConstruct") << "removeConstruct"
                                         << "zone-remove-construct"
                                         << "construct-uuid" << QJsonValue("$c0");
    }
    void mutators()
    {
        QFETCH(QString, operation);
        QFETCH(QString, command);
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        Show show(0);
        Zone *zone = show.area->newZone(false);
        zone->addClient(Station, false);
        zone->addDevice(show.d[0], false);
        zone->addGroup(show.g[0], false);
        zone->addConstruct(show.c[0], false);
        // The zone lists the station and the first item of each kind, so the flags start at "d0 g0
        // c0" and a change in either direction shows.
        const QString before = show.inZone();
        QCOMPARE(before, QStringLiteral("d0 g0 c0"));

        // The client branches use the constants that their rows carry as text. The index matters
        // for items only: "$d1" gives 1, while for a name such as "Pit" the rest is no number and
        // the resulting 0 goes unused.
        const auto apply = [&](bool remote) {
            const int i = value.toString().mid(2).toInt();
            if (operation == QLatin1String("setName"))
                zone->setName(value.toString(), remote);
            else if (operation == QLatin1String("addClient"))
                zone->addClient(OtherStation, remote);
            else if (operation == QLatin1String("removeClient"))
                zone->removeClient(Station, remote);
            else if (operation == QLatin1String("addDevice"))
                zone->addDevice(show.d[i], remote);
            else if (operation == QLatin1String("removeDevice"))
                zone->removeDevice(show.d[i], remote);
            else if (operation == QLatin1String("addGroup"))
                zone->addGroup(show.g[i], remote);
            else if (operation == QLatin1String("removeGroup"))
                zone->removeGroup(show.g[i], remote);
            else if (operation == QLatin1String("addConstruct"))
                zone->addConstruct(show.c[i], remote);
            else if (operation == QLatin1String("removeConstruct"))
                zone->removeConstruct(show.c[i], remote);
        };
        // One expected object serves both directions, since request and announcement carry the
        // same zone uuid and field.
        const QJsonObject data = show.resolve(
            QJsonObject{{QStringLiteral("uuid"), QStringLiteral("$zone")}, {field, value}}, zone);
        // Created after the set-up, so the count covers only the calls under test.
        QSignalSpy changed(zone, &Zone::settingsChanged);

        // Remote: the request goes out, nothing changes.
        const QJsonObject json = zone->toJson();
        show.sent.clear();
        apply(true);
        QCOMPARE(show.lines(), QStringList{QStringLiteral("client ") + command});
        QCOMPARE(show.sent.last().data, data);
        QCOMPARE(zone->toJson(), json);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(show.inZone(), before);

        // Local: applied, settingsChanged (which works out the flags), then announced.
        show.sent.clear();
        // The marker is logged under "area", so lines() returns it as "changed" among the
        // commands. Its place before the server command proves that the signal comes first.
        connect(zone, &Zone::settingsChanged, this, [&] {
            show.sent.append({QStringLiteral("area changed"), {}});
        });
        apply(false);
        QCOMPARE(show.lines(), (QStringList{QStringLiteral("changed"), QStringLiteral("server ") + command}));
        QCOMPARE(show.sent.last().data, data);
        // Without this a row whose change did nothing could pass, as removals of unlisted items
        // are announced too.
        QVERIFY(zone->toJson() != json);
        // Removing the station's only client entry is the special case: no zone lists the station
        // any more, so everything is in zone. A new name or a further client leaves the flags as
        // they were.
        const QMap<QString, QString> flags{
            {"setName", "d0 g0 c0"},      {"addClient", "d0 g0 c0"},       {"removeClient", AllInZone},
            {"addDevice", "d0 d1 g0 c0"}, {"removeDevice", "g0 c0"},       {"addGroup", "d0 g0 g1 c0"},
            {"removeGroup", "d0 c0"},     {"addConstruct", "d0 g0 c0 c1"}, {"removeConstruct", "d0 g0"}};
        QCOMPARE(show.inZone(), flags.value(operation));
    }

    void listedAndUnlistedItems()
    {
        Show show(0);
        Zone *zone = show.area->newZone(false);
        zone->addClient(Station, false);
        zone->addDevice(show.d[0], false);
        QCOMPARE(show.inZone(), QStringLiteral("d0"));

        // A listed item again: no signal, no command.
        QSignalSpy changed(zone, &Zone::settingsChanged);
        show.sent.clear();
        zone->addDevice(show.d[0], false);
        // The first addition of this group is a real change, so log and spy are cleared again
        // before the repeat that must stay silent.
        zone->addGroup(show.g[0], false);
        show.sent.clear();
        changed.clear();
        zone->addGroup(show.g[0], false);
        QCOMPARE(changed.count(), 0);
        QVERIFY(show.sent.isEmpty());
        QCOMPARE(zone->devices(), QList<Device *>{show.d[0]});

        // An unlisted item removed: still announced, flags worked out again.
        zone->removeDevice(show.d[0], false);
        QCOMPARE(show.inZone(), QStringLiteral("g0"));
        show.d[0]->setInZone(true); // out of step on purpose
        show.sent.clear();
        // The device list stays as it is, but the flag set by hand has to be put right: without
        // the new calculation inZone() would give "d0 g0".
        zone->removeDevice(show.d[0], false);
        QCOMPARE(show.lines(), QStringList{QStringLiteral("server zone-remove-device")});
        QCOMPARE(show.inZone(), QStringLiteral("g0"));

        // A client twice is listed twice, and one removal takes both.
        zone->addClient(OtherStation, false);
        // Items are kept unique in a zone, clients are not: this second call makes a third entry
        // in the list.
        zone->addClient(OtherStation, false);
        QCOMPARE(zone->clients(), (QList<QUuid>{Station, OtherStation, OtherStation}));
        zone->removeClient(OtherStation, false);
        QCOMPARE(zone->clients(), QList<QUuid>{Station});

        // No item: refused with a message, nothing sent.
        show.sent.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Zone: ")));
        // The log stays empty, so a null item is turned away before anything is announced.
        zone->addDevice(nullptr, false);
        QVERIFY(show.sent.isEmpty());
    }

    void commandsAreAppliedAndAnnounced()
    {
        Show show(0);
        Area *area = show.area.get();
        area->processMessageFromRemote(QStringLiteral("zone-add"), {});
        Zone *zone = area->zones().first();
        // Plays one command as if a client had sent it and returns only what the area sent in
        // answer. The placeholders are resolved first, and "$zone" reads the zone's uuid, so the
        // zone must still be alive at each call.
        const auto run = [&](const QString &command, const QJsonObject &data) {
            show.sent.clear();
            area->processMessageFromRemote(command, show.resolve(data, zone));
            return show.lines();
        };
        const QString uuid = QStringLiteral("uuid");
        const QString zoneRef = QStringLiteral("$zone");

        // The name matters further down: the copy's number is derived from it, 4 + 1 giving "Zone
        // 5".
        QCOMPARE(run("zone-set-name", {{uuid, zoneRef}, {"name", "Stage 4"}}),
                 QStringList{"server zone-set-name"});
        QCOMPARE(zone->name(), QStringLiteral("Stage 4"));
        QCOMPARE(run("zone-add-client", {{uuid, zoneRef}, {"client-uuid", "$station"}}),
                 QStringList{"server zone-add-client"});
        // The same client once more is accepted and announced again, so the zone ends up with two
        // equal entries, and the copy has to take over both.
        QCOMPARE(run("zone-add-client", {{uuid, zoneRef}, {"client-uuid", "$station"}}),
                 QStringList{"server zone-add-client"});
        QCOMPARE(run("zone-add-device", {{uuid, zoneRef}, {"device-uuid", "$d2"}}),
                 QStringList{"server zone-add-device"});
        QCOMPARE(run("zone-add-group", {{uuid, zoneRef}, {"group-uuid", "$g1"}}),
                 QStringList{"server zone-add-group"});
        QCOMPARE(run("zone-add-construct", {{uuid, zoneRef}, {"construct-uuid", "$c0"}}),
                 QStringList{"server zone-add-construct"});
        // g0 was never added. The removal is announced all the same, and g1 must stay listed.
        QCOMPARE(run("zone-remove-group", {{uuid, zoneRef}, {"group-uuid", "$g0"}}),
                 QStringList{"server zone-remove-group"});
        QCOMPARE(zone->clients(), (QList<QUuid>{Station, Station}));
        QCOMPARE(show.inZone(), QStringLiteral("d2 g1 c0"));

        // A copy takes the next name, not the source's, and every entry,
        // each addition announced on its own.
        QCOMPARE(
            run("zone-copy", {{uuid, zoneRef}}),
            (QStringList{"server zone-new", "server zone-add-client", "server zone-add-client",
                         "server zone-add-device", "server zone-add-group", "server zone-add-construct"}));
        QCOMPARE(area->zones().size(), 2);
        Zone *copy = area->zones().last();
        QCOMPARE(copy->name(), QStringLiteral("Zone 5"));
        QVERIFY(copy->uuid() != zone->uuid());
        // Name and uuid are the two fields that must differ. With the source's values written over
        // them, one comparison covers all the lists, including their order and the doubled client.
        QJsonObject copied = copy->toJson();
        copied.insert(QStringLiteral("name"), zone->name());
        copied.insert(uuid, text(zone->uuid()));
        QCOMPARE(copied, zone->toJson());
        // The name is already final in the first announcement, so no zone-set-name has to follow.
        QCOMPARE(show.sent.first().data.value(QStringLiteral("name")).toString(), QStringLiteral("Zone 5"));
        // The remote form returns no zone and sends just the source's uuid; the receiver makes the
        // copy and picks its name.
        QCOMPARE(area->copyZone(zone, true), nullptr);
        QCOMPARE(show.lines().last(), QStringLiteral("client zone-copy"));
        QCOMPARE(show.sent.last().data, (QJsonObject{{uuid, text(zone->uuid())}}));
        QCOMPARE(area->zones().size(), 2);

        // A zone announced twice is taken in once.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Area: .*exists already")));
        // The uuid is already in the area, so the zone is refused with a warning and, as the empty
        // log shows, not announced again.
        QCOMPARE(run("zone-new", copy->toJson()), QStringList());
        QCOMPARE(area->zones().size(), 2);

        // Removal: zoneRemoved, out of the list at once, deleted later.
        QSignalSpy removed(area, &Area::zoneRemoved);
        // The QPointer becomes null when the object is destroyed, which tells a zone that is only
        // out of the list from one that is deleted.
        QPointer<Zone> gone = zone;
        const QUuid goneUuid = zone->uuid();
        QCOMPARE(run("zone-remove", {{uuid, zoneRef}}), QStringList{"server zone-remove"});
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toUuid(), goneUuid);
        QCOMPARE(show.sent.last().data, (QJsonObject{{uuid, text(goneUuid)}}));
        QCOMPARE(area->zones(), QList<Zone *>{copy});
        QVERIFY(gone);
        // Up to here the zone was still a live object, so receivers of zoneRemoved could use it;
        // from here on the zone pointer must not be followed, not even through run().
        processDeferredDeletes();
        QVERIFY(!gone);

        // Remote removal only asks.
        show.sent.clear();
        area->removeZone(copy, true);
        QCOMPARE(show.lines(), QStringList{"client zone-remove"});
        QCOMPARE(area->zones().size(), 1);
    }

    void malformedCommandsChangeNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("data");
        // Tells whether the row must give a warning. Here only zone-new without an uuid does; the
        // other rows are dropped silently.
        QTest::addColumn<bool>("warns");
        const QString u = QStringLiteral("uuid");
        const QString z = QStringLiteral("$zone");
        // A fresh uuid is well formed but names nothing in the show, so these rows get past the
        // parsing and fail at the lookup.
        const QString unknown = text(QUuid::createUuid());
        QTest::newRow("no zone uuid") << "zone-set-name" << QJsonObject{{"name", "X"}} << false;
        QTest::newRow("zone uuid not a string")
            << "zone-set-name" << QJsonObject{{u, 1}, {"name", "X"}} << false;
        QTest::newRow("unknown zone") << "zone-remove" << QJsonObject{{u, unknown}} << false;
        QTest::newRow("name not a string") << "zone-set-name" << QJsonObject{{u, z}, {"name", 3}} << false;
        QTest::newRow("unknown device")
            << "zone-add-device" << QJsonObject{{u, z}, {"device-uuid", unknown}} << false;
        // The uuid exists, but it belongs to a group. Looking it up as a device must find nothing.
        QTest::newRow("group as device")
            << "zone-add-device" << QJsonObject{{u, z}, {"device-uuid", "$g0"}} << false;
        QTest::newRow("device uuid not a string")
            << "zone-add-device" << QJsonObject{{u, z}, {"device-uuid", 5}} << false;
        QTest::newRow("unknown group")
            << "zone-add-group" << QJsonObject{{u, z}, {"group-uuid", unknown}} << false;
        QTest::newRow("unknown construct")
            << "zone-remove-construct" << QJsonObject{{u, z}, {"construct-uuid", unknown}} << false;
        QTest::newRow("client not a uuid")
            << "zone-add-client" << QJsonObject{{u, z}, {"client-uuid", "??"}} << false;
        QTest::newRow("client missing") << "zone-add-client" << QJsonObject{{u, z}} << false;
        // Command names are compared exactly, so a capital letter makes this an unknown command.
        QTest::newRow("letter case") << "Zone-set-name" << QJsonObject{{u, z}, {"name", "X"}} << false;
        QTest::newRow("other first word") << "zones-set-name" << QJsonObject{{u, z}, {"name", "X"}} << false;
        QTest::newRow("unknown verb") << "zone-set-colour" << QJsonObject{{u, z}, {"name", "X"}} << false;
        QTest::newRow("new without uuid") << "zone-new" << QJsonObject{{"name", "X"}} << true;
    }
    void malformedCommandsChangeNothing()
    {
        QFETCH(QString, command);
        QFETCH(QJsonObject, data);
        QFETCH(bool, warns);
        Show show(0);
        Zone *zone = show.area->newZone(false);
        zone->addClient(Station, false);
        zone->addDevice(show.d[0], false);
        // The zone has a client and a device, so both a wrong addition and a wrong removal would
        // show in the JSON or the flags.
        const QJsonObject before = show.area->toJson();
        const QString flags = show.inZone();
        show.sent.clear();
        // Registered only where a warning is due, because an expected message that does not come
        // fails the test.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Zone: ")));
        show.area->processMessageFromRemote(command, show.resolve(data, zone));
        QVERIFY(show.sent.isEmpty());
        QCOMPARE(show.area->toJson(), before);
        QCOMPARE(show.inZone(), flags);
    }

    void inZoneIsTheUnionOfTheStationsZones()
    {
        Show show(0);
        Area *area = show.area.get();
        // An area without zones restricts nothing, so all eight items are in zone.
        QCOMPARE(show.inZone(), AllInZone);

        // Zones, but none lists this station: everything in zone.
        Zone *other = area->newZone(false);
        other->addClient(OtherStation, false);
        other->addDevice(show.d[0], false);
        other->addConstruct(show.c[1], false);
        QCOMPARE(show.inZone(), AllInZone);

        // One zone lists the station: its items only, whatever the others list.
        Zone *first = area->newZone(false);
        // The items go in before the client. As long as the zone does not list the station its
        // content has no effect, and the flags change only with addClient below.
        first->addDevice(show.d[1], false);
        first->addGroup(show.g[0], false);
        QCOMPARE(show.inZone(), AllInZone);
        first->addClient(Station, false);
        QCOMPARE(show.inZone(), QStringLiteral("d1 g0"));

        // Two zones: the union.
        Zone *second = area->newZone(false);
        second->addDevice(show.d[2], false);
        // d[1] is now in both zones. When the second one drops out further down, the first must
        // keep it in zone.
        second->addDevice(show.d[1], false);
        second->addConstruct(show.c[0], false);
        second->addClient(Station, false);
        QCOMPARE(show.inZone(), QStringLiteral("d1 d2 g0 c0"));

        // A flag change tells the item's views (settingsChanged), once.
        QSignalSpy deviceChanged(show.d[2], &Device::settingsChanged);
        // d[2] was listed only by this zone, so its flag falls and gives one signal; d[1] stays in
        // zone through the first one.
        second->removeClient(Station, false);
        QCOMPARE(show.inZone(), QStringLiteral("d1 g0"));
        QCOMPARE(deviceChanged.count(), 1);
        // A new name has the flags worked out again, but none of them changes, so the device must
        // not signal a second time.
        other->setName(QStringLiteral("Renamed"), false);
        QCOMPARE(deviceChanged.count(), 1);
    }

    void inZoneFollowsLoadsRemovalsClearsAndItems()
    {
        Show show(0);
        Area *area = show.area.get();
        Zone *zone = area->newZone(false);
        zone->addClient(Station, false);
        zone->addDevice(show.d[1], false);
        zone->addGroup(show.g[1], false);
        // Kept in two forms: the area's JSON for a load and the zone's own for a zone-new command.
        // Both ways must give the same flags.
        const QJsonObject saved = area->toJson();
        const QJsonObject zoneJson = zone->toJson();
        // With its zones gone the area restricts nothing, so all flags go back to true. The zone
        // pointer is not used again after this.
        area->clear();
        QCOMPARE(show.inZone(), AllInZone);

        // A load works the flags out at once.
        area->fromJson(saved);
        QCOMPARE(show.inZone(), QStringLiteral("d1 g1"));
        area->clear();
        QCOMPARE(area->zones().size(), 0);
        QCOMPARE(show.inZone(), AllInZone);
        // The back end takes in a zone sent as zone-new like a loaded one, and works the flags out
        // without a separate call.
        area->processMessageFromRemote(QStringLiteral("zone-new"), zoneJson);
        QCOMPARE(show.inZone(), QStringLiteral("d1 g1"));

        // An item added to the show starts in zone until the owner of the
        // items asks for the flags again.
        Device *added = show.addDevice(0);
        QVERIFY(added->isInZone());
        area->recomputeInZone();
        QVERIFY(!added->isInZone());
        // inZone() reads only the four devices of d, so the added one had to be checked separately
        // above.
        QCOMPARE(show.inZone(), QStringLiteral("d1 g1"));

        // Removing the zone that restricted the station frees everything.
        area->removeZone(area->zones().first(), false);
        QCOMPARE(show.inZone(), AllInZone);
        QVERIFY(added->isInZone());
    }

    void showDocumentRecomputesWhenItemsAreAdded()
    {
        // In a whole show the document wires item additions to the zones.
        const QUuid station = QUuid::createUuid();
        ShowData show(0, station);
        Zone *zone = show.area()->newZone(false);
        zone->addClient(station, false);
        // The station's zone still lists nothing. That restricts it to nothing, unlike having no
        // zone at all, so the new device is out of zone as soon as it is added, without a call to
        // recomputeInZone() here.
        Device *listed = show.items()->addDevice(false);
        QVERIFY(!listed->isInZone());
        zone->addDevice(listed, false);
        QVERIFY(listed->isInZone());
        Device *added = show.items()->addDevice(false);
        QVERIFY(!added->isInZone());
        // Groups follow the same wiring: the new one is in no zone, so its flag is already false.
        show.items()->addGroup(false);
        QVERIFY(!show.items()->groups()->last()->isInZone());
    }

    void backEndFollowsItemRemovals()
    {
        Show show(0);
        Zone *listing = show.area->newZone(false);
        listing->addClient(Station, false);
        listing->addDevice(show.d[0], false);
        listing->addDevice(show.d[1], false);
        listing->addGroup(show.g[0], false);
        listing->addConstruct(show.c[0], false);
        // This zone never lists the items removed below. It announces each removal all the same,
        // since removing an unlisted item is announced too, hence two area commands per item.
        Zone *empty = show.area->newZone(false);
        show.sent.clear();

        // Every zone announces the removal, before the item's own command.
        show.items->removeDevice(show.d[0], false);
        const QString zoneRemove = QStringLiteral("area server zone-remove-device");
        QCOMPARE(show.lines(QString()),
                 (QStringList{zoneRemove, zoneRemove, QStringLiteral("items server device-remove")}));
        // The zones answer in the order of the area's list: the listing zone first, then the empty
        // one.
        QCOMPARE(show.sent.at(0).data.value(QStringLiteral("uuid")).toString(), text(listing->uuid()));
        QCOMPARE(show.sent.at(1).data.value(QStringLiteral("uuid")).toString(), text(empty->uuid()));
        QCOMPARE(listing->devices(), QList<Device *>{show.d[1]});

        // Groups and constructs must follow the pattern of the devices: two commands from the
        // zones, then the one from the items.
        show.sent.clear();
        show.items->removeGroup(show.g[0], false);
        show.items->removeConstruct(show.c[0], false);
        QCOMPARE(show.lines(QString()),
                 (QStringList{"area server zone-remove-group", "area server zone-remove-group",
                              "items server group-remove", "area server zone-remove-construct",
                              "area server zone-remove-construct", "items server construct-remove"}));
        QCOMPARE(listing->groups(), QList<Group *>());
        QCOMPARE(listing->constructs(), QList<Construct *>());
        // The zone still lists the station and d[1], so losing three items does not lift the
        // restriction: d[2] stays out and d[1] stays in.
        QVERIFY(!show.d[2]->isInZone());
        QVERIFY(show.d[1]->isInZone());

        // The slot itself: an uuid that names no item does nothing.
        show.sent.clear();
        // Called directly with an uuid of no item. Unlike the removal of an item that exists, this
        // must not even be announced.
        listing->deviceRemoved(QUuid::createUuid());
        QVERIFY(show.sent.isEmpty());
        // Carries out the deletes of the removed items while the zones still exist.
        processDeferredDeletes();
    }

    void mirrorLeavesRemovalsToTheBackEnd()
    {
        // In mode 1 the area keeps silent when an item goes, because the announcement is the back
        // end's task; on a back end the same removal would give a zone-remove-device.
        Show show(1);
        Zone *zone = show.area->newZone(false);
        zone->addDevice(show.d[0], false);
        zone->addDevice(show.d[1], false);
        show.sent.clear();
        show.items->removeDevice(show.d[0], false);
        QCOMPARE(show.lines(QStringLiteral("area")), QStringList());

        // The device goes with the next event loop; the zone then no longer
        // hands it out, nor writes it.
        const QString removedUuid = text(show.d[0]->uuid());
        processDeferredDeletes();
        QCOMPARE(zone->devices(), QList<Device *>{show.d[1]});
        QCOMPARE(zone->toJson().value(QStringLiteral("devices")).toArray(),
                 QJsonArray{text(show.d[1]->uuid())});
        QVERIFY(!zone->toJson().value(QStringLiteral("devices")).toArray().contains(removedUuid));
        // Works the flags out once more with the device already destroyed, so the calculation has
        // to cope with a zone that once listed it.
        show.area->recomputeInZone();
    }
};

// Runs the tests with a QCoreApplication, so they need no display, and deferred deletes can still
// be sent.
QTEST_GUILESS_MAIN(ZonesTest)
#include "tst_zones.moc"
