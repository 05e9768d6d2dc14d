// The item commands of the container: the router, add, copy, remove,
// reorder and stop all. IO discovery, the default scenery and the tracking
// handler are in items_tracking.cpp.
//
// Router (processMessageFromRemote), remote off throughout:
//   "items-stop-all"                      stopAll
//   "<kind>-add"                          the kind's add (the data is not read)
//   "<kind>-new"                          the kind's factory and append; refused
//                                         when "uuid" already names a member
//   "io-discover-all"                     discoverAll
//   with "uuid" naming a member of the kind:
//     "<kind>-remove", "<kind>-copy"      removal, copy (no copy for groups)
//     "<kind>-reorder"                    reorder when "from" and "to" are numbers
//     "construct-axis-..."                the construct's axis of "type"
//     anything else                       the member's own handler
//   then, for "io-" commands while no discovery runs, reportMediaClients.
// Kinds: "group", "device", "io", "construct", "scenicobject"; other first
// words ("wagon", "wagoncontroller", ...) pass through without effect.

#include "motion/items.h"

#include "core/utils.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/scenicobject.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QStringList>

namespace {

const char *const ItemsCommandsPrefix = "Items:";

// Device and IO numbering start 150 apart in the same range, at a last part of 1 and of 151.
// nextAddress uses these two only when there is no usable last address to continue from.
const QString FirstDeviceAddress = QStringLiteral("192.168.18.1");
const QString FirstIoAddress = QStringLiteral("192.168.18.151");
constexpr quint16 DevicePort = 502;
constexpr int IoPort = 512;

// The key is the one the router looks up as "uuid", so a command built here can be matched to the
// member on the receiving side.
QJsonObject itemsCommandsUuidData(const QUuid &uuid)
{
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(uuid)}};
}

// The name of a new member after the kind's last one; "New <word>" after
// two words whose second is no integer.
QString nextName(const QString *lastName, const QString &word)
{
    // A null lastName stands for an empty list, which is not the same as a last member with an
    // empty name. For the word "Device" the fallback handed on is "New Device".
    return Utils::nextMemberName(lastName, word, QStringLiteral("New ") + word);
}

// The address of a new device after the last one: its fourth part plus one,
// modulo 256 (a fourth part that is no number counts as 0); any address that
// is not four parts, or no last address, gives the first address.
QString nextAddress(const QString *lastAddress, const QString &first)
{
    // Only null is caught here. An empty last address splits into one part and falls back to the
    // first address two lines further down.
    if (!lastAddress)
        return first;
    const QStringList parts = lastAddress->split(QLatin1Char('.'));
    if (parts.size() != 4)
        return first;
    // A last part of 7 gives 8, and 255 gives 256 % 256 = 0. The sum is made in 64 bits, so even
    // the largest int a part can hold does not overflow when one is added.
    const qint64 next = (qint64(parts.at(3).toInt()) + 1) % 256;
    // The first three parts are kept as text and are not checked. The remainder of a negative
    // number is negative in C++, so a last part of -5 gives -4 and 256 is added to make 252.
    return QStringList(parts.mid(0, 3)).join(QLatin1Char('.')) + QLatin1Char('.') +
           QString::number(next < 0 ? next + 256 : next);
}

// Both values must be JSON numbers; the text "2" is refused as well as a missing key. On false
// neither output is written. Whether the positions fit the list is left to reorderIn, which knows
// its size.
bool readPositions(const QJsonObject &data, int *from, int *to)
{
    const QJsonValue f = data.value(QStringLiteral("from"));
    const QJsonValue t = data.value(QStringLiteral("to"));
    if (!f.isDouble() || !t.isDouble())
        return false;
    *from = Utils::truncateToInt(f.toDouble());
    *to = Utils::truncateToInt(t.toDouble());
    return true;
}

// Carries the same "from" and "to" keys that readPositions expects, so a reorder sent by one side
// can be read by the router of the other.
QJsonObject reorderData(int from, int to, const QUuid &uuid)
{
    return QJsonObject{{QStringLiteral("from"), from},
                       {QStringLiteral("to"), to},
                       {QStringLiteral("uuid"), Utils::uuidToText(uuid)}};
}

} // namespace

// --- router ---------------------------------------------------------------

void Items::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    // Handled before the command is split because "items" is not a member kind and would match
    // none of the branches below.
    if (command == QLatin1String("items-stop-all")) {
        // The show document holds the engine mutex around "items" commands.
        CallerLock held(this);
        stopAll(false);
        return;
    }
    // split keeps empty parts and so gives at least one word, even for an empty command; first()
    // is therefore valid here. Later words have to be checked for before they are read.
    const QStringList words = command.split(QLatin1Char('-'));
    const QString &kind = words.first();
    const QJsonValue uuidValue = data.value(QStringLiteral("uuid"));
    // A "uuid" that is missing or not a string leaves a null uuid. The lookups below test
    // isString() again, so that null uuid is not searched for.
    const QUuid uuid = uuidValue.isString() ? Utils::textToUuid(uuidValue.toString()) : QUuid();
    // Hands its argument back and only adds the warning. In the "-new" conditions it stands before
    // the factory call, so for a duplicate no second object is built.
    const auto refusedAsDuplicate = [&](bool exists) {
        if (exists)
            qCWarning(lcMotion) << ItemsCommandsPrefix << command << "refused:" << uuidValue.toString()
                                << "is in the show already";
        return exists;
    };
    // Shared by the reorder branches. They are used only after readPositions has returned true, so
    // the zeros do not reach a reorder as positions.
    int from = 0;
    int to = 0;

    if (kind == QLatin1String("group")) {
        if (command == QLatin1String("group-add"))
            addGroup(false);
        if (command == QLatin1String("group-new") &&
            !refusedAsDuplicate(uuidValue.isString() && findGroup(uuid)))
            appendGroup(Group::fromJson(data, m_clientMode, &m_devices, this));
        // This is an if of its own, not an else. A "group-new" refused as a duplicate still gets
        // here with the uuid of the existing group and goes on to that group's handler.
        if (Group *group = uuidValue.isString() ? findGroup(uuid) : nullptr) {
            // Nothing after this chain uses the pointer, which matters because removeGroup
            // schedules the group's deletion.
            if (command == QLatin1String("group-remove"))
                removeGroup(group, false);
            else if (command == QLatin1String("group-reorder")) {
                if (readPositions(data, &from, &to))
                    reorderGroup(group, from, to, false);
            } else
                group->processMessageFromRemote(command, data);
        }
    } else if (kind == QLatin1String("device")) {
        if (command == QLatin1String("device-add"))
            addDevice(false);
        if (command == QLatin1String("device-new") &&
            !refusedAsDuplicate(uuidValue.isString() && findDevice(uuid)))
            appendDevice(Device::fromJson(data, m_clientMode, m_showSettings, this));
        if (Device *device = uuidValue.isString() ? findDevice(uuid) : nullptr) {
            if (command == QLatin1String("device-remove"))
                removeDevice(device, false);
            else if (command == QLatin1String("device-copy"))
                copyDevice(device, false);
            else if (command == QLatin1String("device-reorder")) {
                // When the positions cannot be read the command ends here without effect; it does
                // not fall through to the device's own handler.
                if (readPositions(data, &from, &to))
                    reorderDevice(device, from, to, false);
            } else
                device->processMessageFromRemote(command, data);
        }
    } else if (kind == QLatin1String("io")) {
        if (command == QLatin1String("io-add"))
            addIo(false);
        if (command == QLatin1String("io-new") && !refusedAsDuplicate(uuidValue.isString() && findIo(uuid)))
            appendIo(IO::fromJson(data, m_clientMode, this));
        // Needs no "uuid", since it concerns the whole IO list. It sets m_discovering, so the
        // report at the end of this branch is left out for this command.
        if (command == QLatin1String("io-discover-all"))
            discoverAll(false);
        if (IO *io = uuidValue.isString() ? findIo(uuid) : nullptr) {
            if (command == QLatin1String("io-remove"))
                removeIo(io, false);
            else if (command == QLatin1String("io-copy"))
                copyIo(io, false);
            else if (command == QLatin1String("io-reorder")) {
                if (readPositions(data, &from, &to))
                    reorderIo(io, from, to, false);
            } else
                io->processMessageFromRemote(command, data);
        }
        // discoverAll has reported receivers for the length of the discovery, and a report from
        // here would replace that one too early. stopDiscovering sends the regular report when the
        // discovery ends.
        if (!m_discovering)
            reportMediaClients();
    } else if (kind == QLatin1String("construct")) {
        if (command == QLatin1String("construct-add"))
            addConstruct(false);
        if (command == QLatin1String("construct-new") &&
            !refusedAsDuplicate(uuidValue.isString() && findConstruct(uuid)))
            appendConstruct(
                Construct::fromJson(data, m_clientMode, m_showSettings, &m_devices, &m_constructRoots, this));
        if (Construct *construct = uuidValue.isString() ? findConstruct(uuid) : nullptr) {
            if (command == QLatin1String("construct-remove"))
                removeConstruct(construct, false);
            else if (command == QLatin1String("construct-copy"))
                copyConstruct(construct, false);
            else if (command == QLatin1String("construct-reorder")) {
                // A reorder with unreadable positions stops here, as for the other kinds, and does
                // not reach the verb checks below.
                if (readPositions(data, &from, &to))
                    reorderConstruct(construct, from, to, false);
            } else if (words.size() < 2) {
                // The bare command "construct" has no dash and splits into one word, so
                // words.at(1) in the next test would be out of range without this check.
                qCDebug(lcMotion) << ItemsCommandsPrefix << "ignores" << command << "without a verb";
            } else if (words.at(1) == QLatin1String("axis")) {
                const QJsonValue type = data.value(QStringLiteral("type"));
                // Null comes about in two ways: "type" is missing or not a string, or getAxis has
                // no axis for it. Both end in the same debug message, where a "type" that is not a
                // string appears as empty text.
                Axis *axis =
                    type.isString() ? construct->getAxis(Axis::typeFromText(type.toString())) : nullptr;
                if (axis)
                    axis->processMessageFromRemote(command, data);
                else
                    qCDebug(lcMotion) << ItemsCommandsPrefix << "ignores" << command
                                      << "for an unknown axis type" << type.toString();
            } else
                construct->processMessageFromRemote(command, data, &m_constructs);
        }
    } else if (kind == QLatin1String("scenicobject")) {
        if (command == QLatin1String("scenicobject-add"))
            addScenicObject(false);
        if (command == QLatin1String("scenicobject-new") &&
            !refusedAsDuplicate(uuidValue.isString() && findScenicObject(uuid)))
            appendScenicObject(ScenicObject::fromJson(data, m_clientMode, &m_scenicRoots, this));
        if (ScenicObject *object = uuidValue.isString() ? findScenicObject(uuid) : nullptr) {
            if (command == QLatin1String("scenicobject-remove"))
                removeScenicObject(object, false);
            else if (command == QLatin1String("scenicobject-copy"))
                copyScenicObject(object, false);
            else if (command == QLatin1String("scenicobject-reorder")) {
                if (readPositions(data, &from, &to))
                    reorderScenicObject(object, from, to, false);
            } else
                object->processMessageFromRemote(command, data, &m_scenicObjects);
        }
    }
}

// --- stop all -------------------------------------------------------------

void Items::stopAll(bool remote)
{
    // The sending side stops nothing itself. The receiving router calls this method again with
    // remote off, and that call does the stopping.
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("items-stop-all"), QJsonObject());
        return;
    }
    // The cues these stops interrupt report them as this.
    const QString why = QStringLiteral("stop all");
    // The loop runs over a copy of the list, so a stop that leads to a change of m_devices does
    // not disturb the iteration. Devices are stopped first, constructs after them.
    const QList<Device *> devices = m_devices;
    for (Device *device : devices) {
        if (device)
            device->stop(QUuid(), false, false, why);
    }
    const QList<Construct *> constructs = m_constructs;
    for (Construct *construct : constructs) {
        if (construct)
            construct->stop(false, why);
    }
}

// --- add ------------------------------------------------------------------

Device *Items::addDevice(bool remote)
{
    // "Last" means the end of the list as it is ordered now. After a reorder the next device
    // continues the name and address of whichever device was moved to the end.
    Device *last = m_devices.isEmpty() ? nullptr : m_devices.constLast();
    const QString lastName = last ? last->getSetting(Device::Name).toString() : QString();
    const QString lastIp = last ? last->getSetting(Device::Ip).toString() : QString();
    const QString name = nextName(last ? &lastName : nullptr, QStringLiteral("Device"));
    // The device is made on the other side, so there is no object to return yet; callers must
    // expect null. The address is not worked out here either, because the receiving side takes it
    // from its own list.
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("device-add"), QJsonObject{{QStringLiteral("name"), name}});
        return nullptr;
    }
    // A last device at the end part 20 gives the new one 21. With an empty list the pointer is
    // null and the first device address is used.
    const QString ip = nextAddress(last ? &lastIp : nullptr, FirstDeviceAddress);
    return appendDevice(new Device(this, name, m_clientMode, m_showSettings, ip, DevicePort, QString()));
}

IO *Items::addIo(bool remote)
{
    IO *last = m_ios.isEmpty() ? nullptr : m_ios.constLast();
    // For an IO, information index 0 is read as the name and index 2 as the address; the two
    // continue separately from the same last member.
    const QString lastName = last ? last->getInformation(0).toString() : QString();
    const QString lastIp = last ? last->getInformation(2).toString() : QString();
    const QString name = nextName(last ? &lastName : nullptr, QStringLiteral("IO"));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-add"), QJsonObject{{QStringLiteral("name"), name}});
        return nullptr;
    }
    // Continues from the last IO only. The device list is not consulted, so the two kinds count
    // independently.
    const QString ip = nextAddress(last ? &lastIp : nullptr, FirstIoAddress);
    return appendIo(new IO(this, name, m_clientMode, ip, IoPort, QString()));
}

Construct *Items::addConstruct(bool remote)
{
    Construct *last = m_constructs.isEmpty() ? nullptr : m_constructs.constLast();
    const QString lastName = last ? last->getSetting(0).toString() : QString();
    // Constructs are numbered under the word "Object", not "Construct", so the fallback name is
    // "New Object".
    const QString name = nextName(last ? &lastName : nullptr, QStringLiteral("Object"));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-add"),
                                 QJsonObject{{QStringLiteral("name"), name}});
        return nullptr;
    }
    // The construct is given the addresses of the container's device and root lists, not copies of
    // them. removeConstruct has to clear the root list for the same reason.
    return appendConstruct(
        new Construct(this, name, m_clientMode, m_showSettings, &m_devices, &m_constructRoots, QString()));
}

ScenicObject *Items::addScenicObject(bool remote)
{
    ScenicObject *last = m_scenicObjects.isEmpty() ? nullptr : m_scenicObjects.constLast();
    const QString lastName = last ? last->getSetting(0).toString() : QString();
    const QString name = nextName(last ? &lastName : nullptr, QStringLiteral("ScenicObject"));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("scenicobject-add"),
                                 QJsonObject{{QStringLiteral("name"), name}});
        return nullptr;
    }
    // Scenic objects get the scenic root list but no device list. createDefaultScenery also comes
    // through here and then overwrites the name.
    return appendScenicObject(new ScenicObject(this, name, m_clientMode, &m_scenicRoots, QString()));
}

// Unlike the other add methods this one returns nothing, so a caller cannot go on to configure the
// new group; groups have no copy method that would need it.
void Items::addGroup(bool remote)
{
    Group *last = m_groups.isEmpty() ? nullptr : m_groups.constLast();
    const QString lastName = last ? last->name() : QString();
    const QString name = nextName(last ? &lastName : nullptr, QStringLiteral("Group"));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("group-add"), QJsonObject{{QStringLiteral("name"), name}});
        return;
    }
    appendGroup(new Group(this, name, m_clientMode, &m_devices, QString()));
}

// --- copy -----------------------------------------------------------------

Device *Items::copyDevice(Device *source, bool remote)
{
    // Checked before the remote branch, because that branch already reads the source's uuid.
    if (!source)
        return nullptr;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("device-copy"), itemsCommandsUuidData(source->uuid()));
        return nullptr;
    }
    // The copy is first a normal new device with its own name and address, already appended to the
    // list. The source's settings are laid over it afterwards, so whoever hears of the append sees
    // it before they are copied.
    Device *copy = addDevice(false);
    if (copy)
        copy->copySettingsFrom(source);
    return copy;
}

IO *Items::copyIo(IO *source, bool remote)
{
    if (!source)
        return nullptr;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-copy"), itemsCommandsUuidData(source->getUuid()));
        return nullptr;
    }
    // As with devices, the IO joins the list with its default values before the settings of the
    // source are applied.
    IO *copy = addIo(false);
    if (copy)
        copy->copySettings(source);
    return copy;
}

Construct *Items::copyConstruct(Construct *source, bool remote)
{
    if (!source)
        return nullptr;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-copy"), itemsCommandsUuidData(source->uuid()));
        return nullptr;
    }
    // The new construct is appended at the end of the list, not next to its source; a reorder is
    // needed to move it there.
    Construct *copy = addConstruct(false);
    if (copy)
        copy->copySettingsFrom(source);
    return copy;
}

ScenicObject *Items::copyScenicObject(ScenicObject *source, bool remote)
{
    if (!source)
        return nullptr;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("scenicobject-copy"), itemsCommandsUuidData(source->uuid()));
        return nullptr;
    }
    // With remote off addScenicObject returns what appendScenicObject hands back, so the result is
    // tested before settings are copied into it.
    ScenicObject *copy = addScenicObject(false);
    if (copy)
        copy->copySettingsFrom(source);
    return copy;
}

// --- remove ---------------------------------------------------------------
// Each local removal: the removed signal while the member is still listed;
// the member out of its list (under the engine mutex); its delete operation;
// the "-remove" command last.

void Items::removeDevice(Device *device, bool remote)
{
    if (!device)
        return;
    // Taken by value now, because the signal and the final command need it and the command is sent
    // after deleteDevice.
    const QUuid uuid = device->uuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("device-remove"), itemsCommandsUuidData(uuid));
        return;
    }
    // Refusing here, before the signal, means that a second removal of the same device announces
    // nothing and sends no command.
    if (!m_devices.contains(device)) {
        qCWarning(lcMotion) << ItemsCommandsPrefix << "device" << uuid
                            << "is not in the show and is not removed";
        return;
    }
    emit deviceRemoved(uuid);
    // First no link drives it any more; unbinding waits for a running link
    // update, so no tick reaches the device afterwards.
    for (int i = 0; i < m_constructs.size(); ++i) {
        if (Construct *construct = m_constructs.at(i))
            construct->unbindDevice(device);
    }
    {
        // The braces keep the lock to the list change alone; the axis and group calls below run
        // after it has been released.
        ListLock lock(this);
        m_devices.removeAll(device);
    }
    // No axis keeps a device that is going: each returns to its simulator.
    // By index: the list is not copied (see the engine mutex rule), and its
    // bounds are read anew after each axis has reported the change.
    for (int i = 0; i < m_constructs.size(); ++i) {
        Construct *construct = m_constructs.at(i);
        for (int type = Axis::X; type <= Axis::Circuit; ++type) {
            Axis *axis = construct ? construct->getAxis(type) : nullptr;
            // Only axes driven by this very device are reset. Axes of the same construct that use
            // another device, or none, keep their drive.
            if (axis && axis->directDrive() == device)
                axis->setDirectDrive(nullptr, false);
        }
    }

    // Groups must let go of the device before deleteDevice below, or they would still list it
    // while it is being deleted.
    const QList<Group *> groups = m_groups;
    for (Group *group : groups) {
        if (group)
            group->removeDevice(device, false);
    }
    device->deleteDevice();
    emit serverRemoteCommand(QStringLiteral("device-remove"), itemsCommandsUuidData(uuid));
}

void Items::removeIo(IO *io, bool remote)
{
    if (!io)
        return;
    // The uuid is read while the IO is still in use, since the last command below goes out after
    // shutdown.
    const QUuid uuid = io->getUuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-remove"), itemsCommandsUuidData(uuid));
        return;
    }
    if (!m_ios.contains(io)) {
        qCWarning(lcMotion) << ItemsCommandsPrefix << "IO device" << uuid
                            << "is not in the show and is not removed";
        return;
    }
    emit ioRemoved(uuid);
    {
        ListLock lock(this);
        // Once this is done the IO is out of the list, so the report the router makes after an
        // "io-remove" is made from the remaining ones.
        m_ios.removeAll(io);
    }
    io->shutdown();
    emit serverRemoteCommand(QStringLiteral("io-remove"), itemsCommandsUuidData(uuid));
}

void Items::removeConstruct(Construct *construct, bool remote)
{
    if (!construct)
        return;
    const QUuid uuid = construct->uuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-remove"), itemsCommandsUuidData(uuid));
        return;
    }
    if (!m_constructs.contains(construct)) {
        qCWarning(lcMotion) << ItemsCommandsPrefix << "construct" << uuid
                            << "is not in the show and is not removed";
        return;
    }
    emit constructRemoved(uuid);
    {
        // Only m_constructs changes under this lock. The construct's place in the tree is dealt
        // with afterwards by deleteConstruct and the root list.
        ListLock lock(this);
        m_constructs.removeAll(construct);
    }
    // Its children move to the top level here.
    construct->deleteConstruct();
    // Must follow deleteConstruct, which moves the children up. A root with children A and B
    // leaves A and B as roots. For a construct that was not a root removeAll finds nothing and
    // changes nothing.
    m_constructRoots.removeAll(construct);
    emit serverRemoteCommand(QStringLiteral("construct-remove"), itemsCommandsUuidData(uuid));
}

void Items::removeScenicObject(ScenicObject *scenicObject, bool remote)
{
    if (!scenicObject)
        return;
    const QUuid uuid = scenicObject->uuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("scenicobject-remove"), itemsCommandsUuidData(uuid));
        return;
    }
    if (!m_scenicObjects.contains(scenicObject)) {
        qCWarning(lcMotion) << ItemsCommandsPrefix << "scenic object" << uuid
                            << "is not in the show and is not removed";
        return;
    }
    emit scenicObjectRemoved(uuid);
    {
        ListLock lock(this);
        m_scenicObjects.removeAll(scenicObject);
    }
    scenicObject->deleteObject();
    // Compares pointers only and does not reach into the object, so it may come after
    // deleteObject.
    m_scenicRoots.removeAll(scenicObject);
    emit serverRemoteCommand(QStringLiteral("scenicobject-remove"), itemsCommandsUuidData(uuid));
    // Armed after each removal, not just the last one. When the timer fires createDefaultScenery
    // returns at once if any scenic object is listed, so removing one of three adds nothing. A
    // container in client mode arms no timer.
    if (!m_clientMode)
        armDefaultScenery();
}

void Items::removeGroup(Group *group, bool remote)
{
    if (!group)
        return;
    const QUuid uuid = group->uuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("group-remove"), itemsCommandsUuidData(uuid));
        return;
    }
    if (!m_groups.contains(group)) {
        qCWarning(lcMotion) << ItemsCommandsPrefix << "group" << uuid
                            << "is not in the show and is not removed";
        return;
    }
    emit groupRemoved(uuid);
    {
        ListLock lock(this);
        // Takes the group out of the container's list only; its devices stay members of m_devices
        // and remain in the show.
        m_groups.removeAll(group);
    }
    // A removed group must no longer supervise (and so stop) its devices,
    // nor stop them while it lets go of them one by one.
    group->endSupervision();
    for (Device *device : group->devices())
        group->removeDevice(device, false);
    // Deletion waits for the event loop, so the group object stays valid for code further up the
    // call stack, such as the router that found it.
    group->deleteLater();
    emit serverRemoteCommand(QStringLiteral("group-remove"), itemsCommandsUuidData(uuid));
}

// --- reorder --------------------------------------------------------------

template <typename T>
void Items::reorderIn(QList<T *> &list, T *member, const QUuid &uuid, int from, int to, bool remote,
                      const QString &command, void (Items::*reordered)(T *, int, int))
{
    // Built before the branch so that the request to the other side and the announcement after a
    // local move carry the same content.
    const QJsonObject data = reorderData(from, to, uuid);
    if (remote) {
        emit clientRemoteCommand(command, data);
        return;
    }
    // QList::move needs both indexes inside the list. An empty list refuses every pair, since even
    // 0 is not below its size of 0.
    if (from < 0 || from >= list.size() || to < 0 || to >= list.size()) {
        qCWarning(lcMotion) << ItemsCommandsPrefix << command << "ignored: positions" << from << to
                            << "outside a list of" << list.size();
        return;
    }
    {
        ListLock lock(this);
        // The entry ends up at index "to", counted after it has been taken out: moving 0 to 2 in A
        // B C D gives B C A D. Equal positions leave the order as it is, yet the signal and the
        // command still go out.
        list.move(from, to);
    }
    // The signal comes in as a member pointer, which lets one template serve the five kinds. It is
    // emitted after the lock scope has closed and before the command goes out.
    emit(this->*reordered)(member, from, to);
    emit serverRemoteCommand(command, data);
}

void Items::reorderDevice(Device *device, int from, int to, bool remote)
{
    // The null test is needed here because the uuid is read before reorderIn runs. The command
    // name must match the one the router compares with.
    reorderIn(m_devices, device, device ? device->uuid() : QUuid(), from, to, remote,
              QStringLiteral("device-reorder"), &Items::deviceReordered);
}

void Items::reorderIo(IO *io, int from, int to, bool remote)
{
    reorderIn(m_ios, io, io ? io->getUuid() : QUuid(), from, to, remote, QStringLiteral("io-reorder"),
              &Items::ioReordered);
}

void Items::reorderConstruct(Construct *construct, int from, int to, bool remote)
{
    // Rearranges m_constructs only; the root list is kept separately and reorderIn does not touch
    // it.
    reorderIn(m_constructs, construct, construct ? construct->uuid() : QUuid(), from, to, remote,
              QStringLiteral("construct-reorder"), &Items::constructReordered);
}

void Items::reorderScenicObject(ScenicObject *scenicObject, int from, int to, bool remote)
{
    reorderIn(m_scenicObjects, scenicObject, scenicObject ? scenicObject->uuid() : QUuid(), from, to, remote,
              QStringLiteral("scenicobject-reorder"), &Items::scenicObjectReordered);
}

void Items::reorderGroup(Group *group, int from, int to, bool remote)
{
    // Changes the order of the groups among themselves, not the devices inside a group.
    reorderIn(m_groups, group, group ? group->uuid() : QUuid(), from, to, remote,
              QStringLiteral("group-reorder"), &Items::groupReordered);
}
