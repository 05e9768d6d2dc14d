/*
 * Keeps a zone's name, client uuids and pointers to its devices, groups and constructs, and
 * carries out or requests changes to them. With remote true a setter only emits
 * clientRemoteCommand; with remote false it changes the data and then emits settingsChanged and
 * serverRemoteCommand. processMessageFromRemote turns a received command back into the same setter
 * with remote false, so command names and keys must agree on both sides. fromJson, copyFrom and
 * the removal slots use the setters with remote false too. The zone does not own its items: a
 * deleted one becomes a null pointer and is left out of results.
 */
#include "show/zone.h"

#include "core/utils.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

namespace {

const char *const ZonePrefix = "Zone:";

const QString ZoneKeyUuid = QStringLiteral("uuid");
const QString KeyName = QStringLiteral("name");
const QString KeyClients = QStringLiteral("clients");
const QString KeyDevices = QStringLiteral("devices");
const QString KeyGroups = QStringLiteral("groups");
const QString KeyConstructs = QStringLiteral("constructs");

// Skips the pointers whose object was deleted: three entries with one deleted give a list of two.
// The stored list keeps its null entries until changeItem next clears them.
template <typename T> QList<T *> livePointers(const QList<QPointer<T>> &list)
{
    QList<T *> result;
    result.reserve(list.size());
    for (const QPointer<T> &item : list) {
        if (item)
            result.append(item.data());
    }
    return result;
}

template <typename T> QJsonArray uuidArray(const QList<QPointer<T>> &list)
{
    QJsonArray array;
    for (const QPointer<T> &item : list) {
        // The uuid is read from the object itself, so a deleted item cannot be written out.
        if (item)
            array.append(Utils::uuidToText(item->uuid()));
    }
    return array;
}

// Every string entry of the array under key, as a uuid; entries that are no
// string or no valid uuid text are skipped with a message.
QList<QUuid> uuidsOf(const QJsonObject &json, const QString &key, const QString &zoneName)
{
    QList<QUuid> uuids;
    const QJsonValue value = json.value(key);
    // A missing key gives an undefined value, which is no array, so it counts as an empty list.
    if (!value.isArray())
        return uuids;
    for (const QJsonValue &entry : value.toArray()) {
        const QUuid uuid = Utils::textToUuid(entry);
        if (uuid.isNull()) {
            qCDebug(lcShow) << ZonePrefix << zoneName << "skips an entry of" << key
                            << "that is no uuid text:" << entry;
            continue;
        }
        uuids.append(uuid);
    }
    return uuids;
}

} // namespace

Zone::Zone(QObject *parent, const QString &name, Items *items, const QUuid &localClientUuid, int mode,
           const QString &uuidText)
    : QObject(parent), m_items(items), m_mode(mode), m_localClientUuid(localClientUuid), m_name(name)
{
    // Empty text means a new zone and gets a fresh uuid. Text that is no uuid gives a null one,
    // which is replaced below, so a zone does not leave the constructor without a uuid.
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
    if (m_uuid.isNull()) {
        qCWarning(lcShow) << ZonePrefix << name << "has no valid uuid" << uuidText
                          << "- a new one is assigned";
        m_uuid = QUuid::createUuid();
    }

    // Only in mode 0 does the zone react by itself when Items reports a removal. In other modes an
    // entry leaves through a remove command or drops out once its object is deleted.
    if (m_mode == 0 && m_items) {
        connect(m_items, &Items::deviceRemoved, this, &Zone::deviceRemoved);
        connect(m_items, &Items::groupRemoved, this, &Zone::groupRemoved);
        connect(m_items, &Items::constructRemoved, this, &Zone::constructRemoved);
    }
}

Zone *Zone::fromJson(const QJsonObject &json, Items *items, const QUuid &localClientUuid, int mode,
                     QObject *parent)
{
    const QJsonValue name = json.value(KeyName);
    const QJsonValue uuid = json.value(ZoneKeyUuid);
    if (!name.isString() || !uuid.isString()) {
        qCWarning(lcShow) << ZonePrefix << "a zone needs a string \"name\" and \"uuid\"; none made";
        return nullptr;
    }
    const QString uuidText = uuid.toString();
    // An empty uuid passes this test, and the constructor then creates one.
    if (!uuidText.isEmpty() && Utils::textToUuid(uuidText).isNull()) {
        // A zone under a made-up uuid could never be addressed by the
        // commands of the peers that know it by its own.
        qCWarning(lcShow) << ZonePrefix << name.toString() << "has no valid uuid" << uuidText
                          << "; none made";
        return nullptr;
    }

    auto *zone = new Zone(parent, name.toString(), items, localClientUuid, mode, uuidText);
    // The setters run with remote false, so they fill the zone directly. The signals they emit
    // reach nobody, as nothing can be connected to the new zone yet.
    for (const QUuid &client : uuidsOf(json, KeyClients, zone->m_name))
        zone->addClient(client, false);
    // Without Items no uuid can be resolved, so the zone gets only its name and clients.
    if (!items)
        return zone;
    // Items must already hold the devices, groups and constructs when a zone is read: an entry
    // that is not found is skipped and not tried again later.
    for (const QUuid &device : uuidsOf(json, KeyDevices, zone->m_name)) {
        if (Device *found = items->findDevice(device))
            zone->addDevice(found, false);
        else
            qCDebug(lcShow) << ZonePrefix << zone->m_name << "skips device" << device
                            << "that the show does not hold";
    }
    for (const QUuid &group : uuidsOf(json, KeyGroups, zone->m_name)) {
        if (Group *found = items->findGroup(group))
            zone->addGroup(found, false);
        else
            qCDebug(lcShow) << ZonePrefix << zone->m_name << "skips group" << group
                            << "that the show does not hold";
    }
    for (const QUuid &construct : uuidsOf(json, KeyConstructs, zone->m_name)) {
        if (Construct *found = items->findConstruct(construct))
            zone->addConstruct(found, false);
        else
            qCDebug(lcShow) << ZonePrefix << zone->m_name << "skips construct" << construct
                            << "that the show does not hold";
    }
    return zone;
}

QJsonObject Zone::toJson() const
{
    QJsonArray clients;
    for (const QUuid &client : m_clients)
        clients.append(Utils::uuidToText(client));
    // Uses the same keys that fromJson reads, so the result can be turned back into a zone with
    // the same uuid.
    return QJsonObject{{KeyClients, clients},
                       {KeyConstructs, uuidArray(m_constructs)},
                       {KeyDevices, uuidArray(m_devices)},
                       {KeyGroups, uuidArray(m_groups)},
                       {KeyName, m_name},
                       {ZoneKeyUuid, Utils::uuidToText(m_uuid)}};
}

// A zone has no status to exchange: the object is empty whatever all says, and statusFromJson
// ignores its input.
QJsonObject Zone::statusToJson(bool all) const
{
    Q_UNUSED(all)
    return QJsonObject();
}

void Zone::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}

QList<Device *> Zone::devices() const
{
    return livePointers(m_devices);
}

QList<Group *> Zone::groups() const
{
    return livePointers(m_groups);
}

QList<Construct *> Zone::constructs() const
{
    return livePointers(m_constructs);
}

QJsonObject Zone::commandData(const QString &key, const QJsonValue &value) const
{
    // Each command names its zone under "uuid" and carries one more field, such as {"uuid": ...,
    // "name": "Hall"}. The second key must therefore differ from "uuid", as "device-uuid" does.
    return QJsonObject{{ZoneKeyUuid, Utils::uuidToText(m_uuid)}, {key, value}};
}

void Zone::announce(const QString &command, const QJsonObject &data)
{
    // Callers change the data first, so a listener that reads the zone on settingsChanged sees the
    // new state. Local listeners are told before the command goes out.
    emit settingsChanged(this);
    emit serverRemoteCommand(command, data);
}

// Returns true when the change was handed over as a request; the caller must then stop and leave
// its data alone.
bool Zone::askBackEnd(const QString &command, const QJsonObject &data, bool remote)
{
    if (remote)
        emit clientRemoteCommand(command, data);
    return remote;
}

// setName("Hall", true) emits clientRemoteCommand and leaves m_name as it is. setName("Hall",
// false) stores the name and announces it, even if it is the same as before.
void Zone::setName(const QString &name, bool remote)
{
    const QString command = QStringLiteral("zone-set-name");
    const QJsonObject data = commandData(KeyName, name);
    if (askBackEnd(command, data, remote))
        return;
    m_name = name;
    announce(command, data);
}

void Zone::addClient(const QUuid &client, bool remote)
{
    const QString command = QStringLiteral("zone-add-client");
    const QJsonObject data = commandData(QStringLiteral("client-uuid"), Utils::uuidToText(client));
    if (askBackEnd(command, data, remote))
        return;
    // The uuid is stored as given, with no lookup; uuidsOf and processMessageFromRemote filter out
    // null ones before they call this.
    m_clients.append(client);
    announce(command, data);
}

void Zone::removeClient(const QUuid &client, bool remote)
{
    const QString command = QStringLiteral("zone-remove-client");
    const QJsonObject data = commandData(QStringLiteral("client-uuid"), Utils::uuidToText(client));
    if (askBackEnd(command, data, remote))
        return;
    // Announced even if the client was not in the list.
    m_clients.removeAll(client);
    announce(command, data);
}

// Shared by the add and remove methods of all three item kinds. The item must not be null even for
// a request, because the command carries its uuid.
template <typename T>
void Zone::changeItem(QList<QPointer<T>> &list, T *item, bool add, const char *command, const char *key,
                      bool remote)
{
    if (!item) {
        qCWarning(lcShow) << ZonePrefix << m_name << "ignores" << command << "without an item";
        return;
    }
    const QString commandText = QString::fromLatin1(command);
    const QJsonObject data = commandData(QString::fromLatin1(key), Utils::uuidToText(item->uuid()));
    if (askBackEnd(commandText, data, remote))
        return;
    // Clears the entries of deleted items, which all compare equal to a null pointer. This cleanup
    // alone is not announced.
    list.removeAll(QPointer<T>());
    // Adding an item the list already holds ends without a signal, so an item appears once at
    // most. A removal is announced even if the item was not in the list.
    if (!add)
        list.removeAll(QPointer<T>(item));
    else if (list.contains(QPointer<T>(item)))
        return;
    else
        list.append(QPointer<T>(item));
    announce(commandText, data);
}

void Zone::addDevice(Device *device, bool remote)
{
    // Both texts must match those that processMessageFromRemote compares with; only their spelling
    // ties the two together.
    changeItem(m_devices, device, true, "zone-add-device", "device-uuid", remote);
}

void Zone::removeDevice(Device *device, bool remote)
{
    changeItem(m_devices, device, false, "zone-remove-device", "device-uuid", remote);
}

void Zone::addGroup(Group *group, bool remote)
{
    changeItem(m_groups, group, true, "zone-add-group", "group-uuid", remote);
}

void Zone::removeGroup(Group *group, bool remote)
{
    changeItem(m_groups, group, false, "zone-remove-group", "group-uuid", remote);
}

void Zone::addConstruct(Construct *construct, bool remote)
{
    changeItem(m_constructs, construct, true, "zone-add-construct", "construct-uuid", remote);
}

void Zone::removeConstruct(Construct *construct, bool remote)
{
    changeItem(m_constructs, construct, false, "zone-remove-construct", "construct-uuid", remote);
}

// Adds the source's members to those this zone already has; name and uuid stay its own. Each
// addition is announced separately, so two clients and three devices new to this zone make five
// commands.
void Zone::copyFrom(const Zone *source)
{
    if (!source)
        return;
    // Copies first: the source may be this zone.
    const QList<QUuid> clients = source->m_clients;
    const QList<Device *> devices = source->devices();
    const QList<Group *> groups = source->groups();
    const QList<Construct *> constructs = source->constructs();
    for (const QUuid &client : clients)
        addClient(client, false);
    for (Device *device : devices)
        addDevice(device, false);
    for (Group *group : groups)
        addGroup(group, false);
    for (Construct *construct : constructs)
        addConstruct(construct, false);
}

// Carries out a received command by calling the matching setter with remote false. The "uuid" in
// dataObject is not compared with this zone's, so the caller must already have picked the right
// zone. Bad input is logged and changes nothing.
void Zone::processMessageFromRemote(const QString &command, const QJsonObject &dataObject)
{
    // Leaves text untouched and returns false when the field is missing or no string.
    const auto field = [&](const char *key, QString *text) {
        const QJsonValue value = dataObject.value(QString::fromLatin1(key));
        if (!value.isString()) {
            qCDebug(lcShow) << ZonePrefix << m_name << "ignores" << command << "without a string" << key;
            return false;
        }
        *text = value.toString();
        return true;
    };
    const auto unknown = [&](const char *kind, const QString &text) {
        qCDebug(lcShow) << ZonePrefix << m_name << "ignores" << command << "for a" << kind
                        << "the show does not hold:" << text;
    };

    QString text;
    if (command == QLatin1String("zone-set-name")) {
        // An empty string is accepted as a name.
        if (field("name", &text))
            setName(text, false);
    } else if (command == QLatin1String("zone-add-client") ||
               command == QLatin1String("zone-remove-client")) {
        if (!field("client-uuid", &text))
            return;
        const QUuid client = Utils::textToUuid(text);
        // Clients are not looked up anywhere, so bad uuid text has to be stopped here; for
        // devices, groups and constructs a failed lookup does that.
        if (client.isNull()) {
            qCDebug(lcShow) << ZonePrefix << m_name << "ignores" << command << "with no uuid text:" << text;
            return;
        }
        if (command == QLatin1String("zone-add-client"))
            addClient(client, false);
        else
            removeClient(client, false);
    } else if (command == QLatin1String("zone-add-device") ||
               command == QLatin1String("zone-remove-device")) {
        if (!field("device-uuid", &text))
            return;
        // Without Items the device counts as unknown, just like a uuid that is not found.
        Device *device = m_items ? m_items->findDevice(Utils::textToUuid(text)) : nullptr;
        if (!device)
            unknown("device", text);
        else if (command == QLatin1String("zone-add-device"))
            addDevice(device, false);
        else
            removeDevice(device, false);
    } else if (command == QLatin1String("zone-add-group") || command == QLatin1String("zone-remove-group")) {
        if (!field("group-uuid", &text))
            return;
        Group *group = m_items ? m_items->findGroup(Utils::textToUuid(text)) : nullptr;
        if (!group)
            unknown("group", text);
        else if (command == QLatin1String("zone-add-group"))
            addGroup(group, false);
        else
            removeGroup(group, false);
    } else if (command == QLatin1String("zone-add-construct") ||
               command == QLatin1String("zone-remove-construct")) {
        if (!field("construct-uuid", &text))
            return;
        // This also applies to a remove command: if the show no longer holds the construct, the
        // command is ignored, and the entry drops out of the results once the object is deleted.
        Construct *construct = m_items ? m_items->findConstruct(Utils::textToUuid(text)) : nullptr;
        if (!construct)
            unknown("construct", text);
        else if (command == QLatin1String("zone-add-construct"))
            addConstruct(construct, false);
        else
            removeConstruct(construct, false);
    } else {
        qCDebug(lcShow) << ZonePrefix << m_name << "ignores unknown command" << command;
    }
}

void Zone::groupRemoved(const QUuid &uuid)
{
    // Works only if Items still finds the group while it emits the signal. Otherwise nothing is
    // announced, and the entry turns null when the group is deleted.
    if (Group *group = m_items ? m_items->findGroup(uuid) : nullptr)
        removeGroup(group, false);
}

void Zone::deviceRemoved(const QUuid &uuid)
{
    if (Device *device = m_items ? m_items->findDevice(uuid) : nullptr)
        removeDevice(device, false);
}

void Zone::constructRemoved(const QUuid &uuid)
{
    if (Construct *construct = m_items ? m_items->findConstruct(uuid) : nullptr)
        removeConstruct(construct, false);
}
