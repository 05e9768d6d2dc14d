/*
 * Keeps the zones of a show in order, changes that list on request and derives the in-zone flags
 * of the items from it. A call with remote set only emits a request; processMessageFromRemote
 * carries such a request out by calling the same method with remote false, which changes the list,
 * announces the change and works the flags out again. New, copied, received and loaded zones pass
 * through addZone, so the uuid check and the signal connections are made in one place. Removal,
 * clear() included, passes through removeZone.
 */
#include "show/area.h"

#include "core/utils.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "platform/logcategories.h"
#include "show/zone.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

namespace {

const char *const AreaPrefix = "Area:";

const QString KeyZones = QStringLiteral("zones");
const QString AreaKeyUuid = QStringLiteral("uuid");

QJsonObject areaUuidData(const QUuid &uuid)
{
    return QJsonObject{{AreaKeyUuid, Utils::uuidToText(uuid)}};
}

// "Zone 1" after no zone; after "<word> <n>" "Zone <n+1>"; after "<word>
// <not a number>" "New zone"; after any other number of blank-separated
// pieces "Zone 1".
QString nextZoneName(const QList<Zone *> &zones)
{
    // Only the last zone counts, not the highest number: "Zone 5" followed by "Zone 1" gives "Zone
    // 2". Names may therefore repeat; commands tell zones apart by uuid. The null pointer keeps
    // "no zone yet" distinct from a last zone with an empty name.
    const QString last = zones.isEmpty() ? QString() : zones.last()->name();
    return Utils::nextMemberName(zones.isEmpty() ? nullptr : &last, QStringLiteral("Zone"),
                                 QStringLiteral("New zone"));
}

} // namespace

Area::Area(Logic::Models models, QUuid stationUuid, int clientMode, QObject *parent)
    : QObject(parent), m_items(models.items), m_stationUuid(stationUuid), m_mode(clientMode)
{
}

Zone *Area::zoneByUuid(const QUuid &uuid) const
{
    for (Zone *zone : m_zones) {
        if (zone->uuid() == uuid)
            return zone;
    }
    return nullptr;
}

Zone *Area::newZone(bool remote)
{
    const QString name = nextZoneName(m_zones);
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("zone-add"), QJsonObject{{QStringLiteral("name"), name}});
        return nullptr;
    }
    // The zone is made as a child of this area and then offered to addZone, which returns null and
    // schedules its deletion if the uuid is taken.
    return addZone(new Zone(this, name, m_items, m_stationUuid, m_mode, QString()));
}

Zone *Area::copyZone(Zone *zone, bool remote)
{
    if (!zone) {
        qCWarning(lcShow) << AreaPrefix << "no zone to copy";
        return nullptr;
    }
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("zone-copy"), areaUuidData(zone->uuid()));
        return nullptr;
    }
    // The copy is listed, announced and connected before it is filled, so commands and changes
    // that copyFrom signals are passed on by this area like those of any other zone.
    Zone *copy = newZone(false);
    if (copy)
        copy->copyFrom(zone);
    return copy;
}

void Area::removeZone(Zone *zone, bool remote)
{
    if (!zone) {
        qCWarning(lcShow) << AreaPrefix << "no zone to remove";
        return;
    }
    const QUuid uuid = zone->uuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("zone-remove"), areaUuidData(uuid));
        return;
    }
    if (!m_zones.contains(zone)) {
        qCWarning(lcShow) << AreaPrefix << "zone" << zone->name() << "is not one of this area's; not removed";
        return;
    }
    // Emitted while the zone is still listed and alive, so a directly connected receiver can still
    // find it with zoneByUuid.
    emit zoneRemoved(uuid);
    // Deletion waits for the event loop, so the pointer stays usable for the rest of this method
    // and for callers further up the stack.
    zone->deleteLater();
    m_zones.removeAll(zone);
    // Until its deletion the zone must not follow item removals: it would
    // announce changes of a zone the peers no longer know.
    if (m_items)
        disconnect(m_items, nullptr, zone, nullptr);
    emit serverRemoteCommand(QStringLiteral("zone-remove"), areaUuidData(uuid));
    // Has to follow the removal from m_zones. If this was the last zone listing the station, every
    // item becomes in zone again.
    recomputeInZone();
}

Zone *Area::addZone(Zone *zone)
{
    if (!zone)
        return nullptr;
    // Tested before the uuid, because a listed zone would match itself in zoneByUuid and be
    // deleted while in use.
    if (m_zones.contains(zone)) {
        qCWarning(lcShow) << AreaPrefix << "zone" << zone->name() << "is listed already";
        return nullptr;
    }
    if (zoneByUuid(zone->uuid())) {
        // Two zones under one uuid could not be told apart by any command.
        qCWarning(lcShow) << AreaPrefix << "a zone with the uuid of" << zone->name()
                          << "exists already; not added";
        // The refused zone lives on until the event loop runs; cutting it off from the items keeps
        // it from reacting to them meanwhile.
        if (m_items)
            disconnect(m_items, nullptr, zone, nullptr);
        zone->deleteLater();
        return nullptr;
    }
    m_zones.append(zone);
    emit zoneAdded(zone);
    emit serverRemoteCommand(QStringLiteral("zone-new"), zone->toJson());
    // Connected after "zone-new" has been emitted, so that no command of the zone is passed on
    // ahead of the one that introduces it.
    connect(zone, &Zone::clientRemoteCommand, this, &Area::receiveCommandForClient);
    connect(zone, &Zone::serverRemoteCommand, this, &Area::receiveCommandForServer);
    connect(zone, &Zone::settingsChanged, this, &Area::zoneSettingsChanged);
    // A zone built from JSON filled its lists before this connection.
    recomputeInZone();
    return zone;
}

void Area::clear()
{
    // Ends because the last entry is listed and not null, so removeZone cannot refuse it and the
    // list shrinks by one each round.
    while (!m_zones.isEmpty())
        removeZone(m_zones.last(), false);
    // Needed for an area that had no zones: the loop then did nothing, and the flags are still
    // brought up to date.
    recomputeInZone();
}

QJsonObject Area::toJson() const
{
    QJsonArray zones;
    for (const Zone *zone : m_zones)
        zones.append(zone->toJson());
    return QJsonObject{{KeyZones, zones}};
}

void Area::fromJson(const QJsonObject &area)
{
    const QJsonValue zones = area.value(KeyZones);
    if (!zones.isArray())
        return;
    // Each entry is announced as it is taken in; one whose uuid is already listed is dropped by
    // addZone, and the rest still load.
    for (const QJsonValue &entry : zones.toArray())
        addZone(Zone::fromJson(entry.toObject(), m_items, m_stationUuid, m_mode, this));
}

QJsonObject Area::statusToJson(bool all) const
{
    QJsonArray zones;
    for (const Zone *zone : m_zones) {
        const QJsonObject status = zone->statusToJson(all);
        if (!status.isEmpty())
            zones.append(status);
    }
    if (zones.isEmpty())
        return QJsonObject();
    return QJsonObject{{KeyZones, zones}};
}

void Area::statusFromJson(const QJsonObject &status)
{
    const QJsonValue zones = status.value(KeyZones);
    if (!zones.isArray())
        return;
    for (const QJsonValue &entry : zones.toArray()) {
        const QJsonObject object = entry.toObject();
        const QJsonValue uuid = object.value(AreaKeyUuid);
        if (!uuid.isString())
            continue;
        // Entries are matched by uuid, not by position, so a list in another order works and an
        // unknown zone is passed over.
        if (Zone *zone = zoneByUuid(Utils::textToUuid(uuid)))
            zone->statusFromJson(object);
    }
}

void Area::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    // Compares the whole first word: "zone-copy" passes, "zones-copy" does not.
    if (command.section(QLatin1Char('-'), 0, 0) != QLatin1String("zone"))
        return;
    // "zone-add" and "zone-new" come before the uuid lookup, since the zone they speak of is not
    // in the list yet. The calls below pass remote as false; true would send the command out again
    // as a request instead of applying it.
    if (command == QLatin1String("zone-add")) {
        newZone(false);
        return;
    }
    if (command == QLatin1String("zone-new")) {
        addZone(Zone::fromJson(data, m_items, m_stationUuid, m_mode, this));
        return;
    }
    const QJsonValue uuid = data.value(AreaKeyUuid);
    Zone *zone = uuid.isString() ? zoneByUuid(Utils::textToUuid(uuid)) : nullptr;
    if (!zone) {
        qCDebug(lcShow) << AreaPrefix << "ignores" << command << "for no zone of the show:" << uuid;
        return;
    }
    if (command == QLatin1String("zone-remove"))
        removeZone(zone, false);
    else if (command == QLatin1String("zone-copy"))
        copyZone(zone, false);
    else
        zone->processMessageFromRemote(command, data);
}

void Area::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(command, jsonObject);
}

void Area::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}

void Area::zoneSettingsChanged()
{
    recomputeInZone();
}

void Area::recomputeInZone()
{
    if (!m_items)
        return;
    // Kept apart from the lists, because a zone may list the station and hold no items. The lists
    // are then empty as well, but every flag must become false, not true.
    bool stationListed = false;
    QList<Device *> devices;
    QList<Group *> groups;
    QList<Construct *> constructs;
    for (const Zone *zone : m_zones) {
        if (!zone->containsClient(zone->localClientUuid()))
            continue;
        stationListed = true;
        // Joins the items of all zones listing the station. An item in two of them appears twice,
        // which does no harm as the lists are only searched. With device A in a listing zone and B
        // in another zone, A is in zone and B is not.
        devices += zone->devices();
        groups += zone->groups();
        constructs += zone->constructs();
    }

    // Copies: a flag's settingsChanged reaches other code, which must not
    // pull a list from under this walk.
    const QList<Device *> allDevices = *m_items->devices();
    const QList<Group *> allGroups = *m_items->groups();
    const QList<Construct *> allConstructs = *m_items->constructs();
    for (Device *device : allDevices) {
        if (device)
            device->setInZone(!stationListed || devices.contains(device));
    }
    for (Group *group : allGroups) {
        if (group)
            group->setInZone(!stationListed || groups.contains(group));
    }
    for (Construct *construct : allConstructs) {
        if (construct)
            construct->setInZone(!stationListed || constructs.contains(construct));
    }
}
