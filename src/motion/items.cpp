// The items container: construction, lists, find, append, the show-file and
// status forms, clear and destruction. The item commands are in
// items_commands.cpp and items_tracking.cpp.

#include "motion/items.h"

#include "core/jsontextwriter.h"
#include "core/measurementlog.h"
#include "core/utils.h"
#include "io/iocommon.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/motiongate.h"
#include "motion/scenicobject.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QTimer>

namespace {

const char *const ItemsPrefix = "Items:";

// Linear search, null entries skipped, first match returned. The uuid getter is a parameter
// because IO calls it getUuid while the other kinds call it uuid.
template <typename T, typename UuidOf> T *findIn(const QList<T *> &list, const QUuid &uuid, UuidOf uuidOf)
{
    for (T *member : list) {
        if (member && uuidOf(member) == uuid)
            return member;
    }
    return nullptr;
}

// The two overloads give closesCycle one name for the differently named parent getters of
// constructs and scenic objects.
Construct *treeParent(Construct *c)
{
    return c->parentConstruct();
}

ScenicObject *treeParent(ScenicObject *s)
{
    return s->parentObject();
}

// True when candidate is member or lies below it, so that hanging member
// below candidate would close a cycle. The walk is bounded by the list size
// so that a damaged tree cannot loop for ever.
template <typename T> bool closesCycle(T *member, T *candidate, int bound)
{
    int steps = 0;
    // A sound chain in a list of 3 has at most 3 nodes; the bound lets the walk visit 4 and then
    // gives up with false. Starting at the candidate itself also catches a member that names
    // itself as parent.
    for (T *node = candidate; node && steps <= bound; node = treeParent(node), ++steps) {
        if (node == member)
            return true;
    }
    return false;
}

template <typename T> T *findInTree(const QUuid &uuid, QList<T *> *list)
{
    return T::findByUuid(uuid, list);
}

template <typename T> void removeNulls(QList<T *> &list)
{
    list.removeAll(nullptr);
}

} // namespace

Items::Items(bool clientMode, ShowSettings *showSettings, QObject *parent)
    : QObject(parent), m_clientMode(clientMode), m_showSettings(showSettings),
      m_motionGate(new MotionGate(this))
{
    // Signal to signal: the gate's lines go out directly and do not pass through processLog.
    connect(m_motionGate, &MotionGate::log, this, qOverload<QString, QString, QString>(&Items::log));
    // The member signals may cross threads (queued) and be spied on.
    qRegisterMetaType<Device *>();
    qRegisterMetaType<IO *>();
    qRegisterMetaType<Construct *>();
    qRegisterMetaType<ScenicObject *>();
    qRegisterMetaType<Group *>();
    // Single shot, so each start of the timer leads to one stopDiscovering call.
    m_discoveryTimer = new QTimer(this);
    m_discoveryTimer->setSingleShot(true);
    connect(m_discoveryTimer, &QTimer::timeout, this, &Items::stopDiscovering);
    if (!m_clientMode)
        armDefaultScenery();
}

// Takes the container apart with its signals blocked: first the members are stopped, then groups,
// scenic objects, constructs, devices and IO devices go in turn. Unlike clear it does not use the
// remove operations, so nothing is reported to the front ends through this object.
Items::~Items()
{
    // Members report their own removal through their delete operations; none
    // of it may leave the container while it goes.
    blockSignals(true);
    m_discoveryTimer->stop();
    stopMembers();

    for (Group *group : qAsConst(m_groups)) {
        if (!group)
            continue;
        // Must precede the removals, which shrink the summed load. With three members of 100 kg
        // and an underload of 250, the first removal leaves 200 kg, which an active group could
        // answer with a quick stop.
        group->endSupervision();
        // devices() returns a copy, so removeDevice can shorten the group's own list while this
        // loop runs.
        for (Device *device : group->devices())
            group->removeDevice(device, false);
        group->deleteLater();
    }
    m_groups.clear();
    // The loop walks a copy and the member list is emptied beforehand. If deleting one object
    // leads back into the container, it neither finds a half-deleted member nor changes the list
    // being walked. Constructs, devices and IO devices below follow the same pattern.
    const QList<ScenicObject *> scenicObjects = m_scenicObjects;
    m_scenicObjects.clear();
    for (ScenicObject *object : scenicObjects) {
        if (object)
            object->deleteObject();
    }
    m_scenicRoots.clear();
    const QList<Construct *> constructs = m_constructs;
    m_constructs.clear();
    for (Construct *construct : constructs) {
        if (construct)
            construct->deleteConstruct();
    }
    m_constructRoots.clear();
    const QList<Device *> devices = m_devices;
    m_devices.clear();
    for (Device *device : devices) {
        if (device)
            device->deleteDevice();
    }
    const QList<IO *> ios = m_ios;
    m_ios.clear();
    for (IO *io : ios) {
        if (io)
            io->shutdown();
    }
}

// Only the pointer is kept and the destructor does not delete it, so the mutex stays the caller's.
void Items::setEngineMutex(PriorityMutex *mutex)
{
    m_engineMutex = mutex;
}

// The lock is held for the whole of change and is released when the guard leaves scope, also when
// change throws. An empty function must not be passed: calling it throws std::bad_function_call.
void Items::changeMemberList(const std::function<void()> &change)
{
    ListLock lock(this);
    change();
}

// --- find -----------------------------------------------------------------

Device *Items::findDevice(const QUuid &uuid) const
{
    return findIn(m_devices, uuid, [](Device *d) { return d->uuid(); });
}

IO *Items::findIo(const QUuid &uuid) const
{
    return findIn(m_ios, uuid, [](IO *io) { return io->getUuid(); });
}

Construct *Items::findConstruct(const QUuid &uuid) const
{
    return findIn(m_constructs, uuid, [](Construct *c) { return c->uuid(); });
}

ScenicObject *Items::findScenicObject(const QUuid &uuid) const
{
    return findIn(m_scenicObjects, uuid, [](ScenicObject *s) { return s->uuid(); });
}

Group *Items::findGroup(const QUuid &uuid) const
{
    return findIn(m_groups, uuid, [](Group *g) { return g->uuid(); });
}

// --- append ---------------------------------------------------------------

void Items::setEchoRelay(const std::function<bool()> &relayHasReceivers)
{
    // The callback tells echoWanted whether anyone listens behind the relay. Without one, a direct
    // connection alone decides.
    m_relayHasReceivers = relayHasReceivers;
}

// Spares the append operations from building a member's JSON that nobody receives. With a callback
// set, one direct connection is taken to be the relay's own and does not count by itself. So 1
// connection and a callback returning false give false, while 2 connections give true without
// asking the callback.
bool Items::echoWanted() const
{
    const int direct = receivers(SIGNAL(serverRemoteCommand(QString, QJsonObject)));
    if (!m_relayHasReceivers)
        return direct > 0;
    return direct > 1 || m_relayHasReceivers();
}

// Lists a device, announces it and then wires it up. Null comes back for a null device as well as
// for a listed one, so the result of Device::fromJson can be passed in unchecked. The other append
// operations work in the same order.
Device *Items::appendDevice(Device *device)
{
    if (!device)
        return nullptr;
    {
        ListLock lock(this);
        // A second listing would also connect the signals a second time, and each command would
        // then be relayed twice.
        if (m_devices.contains(device)) {
            qCWarning(lcMotion) << ItemsPrefix << "device" << device->uuid() << "is listed already";
            return nullptr;
        }
        m_devices.append(device);
    }
    // Emitted after the inner block has released its lock, so slots do not run under the lock
    // taken here.
    emit deviceAdded(device);
    if (echoWanted())
        emit serverRemoteCommand(QStringLiteral("device-new"), device->toJson(nullptr));
    // Connected only after "device-new" has gone out, so no command relayed from the device can
    // reach a front end ahead of the message that introduces it.
    connect(device, &Device::clientRemoteCommand, this, &Items::receiveCommandForClient);
    connect(device, &Device::serverRemoteCommand, this, &Items::receiveCommandForServer);
    connect(device, qOverload<QString, QString, QString>(&Device::log), this,
            qOverload<QString, QString, QString>(&Items::processLog));
    // A direct connection runs the relay in the emitting thread before the emit returns. A queued
    // one would deliver the bare MeasurementLog pointer later, when the object may be gone.
    connect(device, qOverload<MeasurementLog *>(&Device::log), this,
            qOverload<MeasurementLog *>(&Items::processLog), Qt::DirectConnection);
    return device;
}

IO *Items::appendIo(IO *io)
{
    if (!io)
        return nullptr;
    {
        ListLock lock(this);
        if (m_ios.contains(io)) {
            qCWarning(lcMotion) << ItemsPrefix << "IO device" << io->getUuid() << "is listed already";
            return nullptr;
        }
        m_ios.append(io);
    }
    emit ioAdded(io);
    if (echoWanted())
        emit serverRemoteCommand(QStringLiteral("io-new"), io->toJson());
    connect(io, &IO::clientRemoteCommand, this, &Items::receiveCommandForClient);
    connect(io, &IO::serverRemoteCommand, this, &Items::receiveCommandForServer);
    connect(io, &IO::log, this, qOverload<QString, QString, QString>(&Items::processLog));
    // Tracking data moves scenic objects on the back end only; a client-mode container does not
    // make this connection.
    if (!m_clientMode)
        connect(io, &IO::cellTrackingDataUpdate, this, &Items::moveScenicObjectsFromTracking);
    return io;
}

Construct *Items::appendConstruct(Construct *construct)
{
    if (!construct)
        return nullptr;
    {
        ListLock lock(this);
        if (m_constructs.contains(construct)) {
            qCWarning(lcMotion) << ItemsPrefix << "construct" << construct->uuid() << "is listed already";
            return nullptr;
        }
        m_constructs.append(construct);
    }
    emit constructAdded(construct);
    if (echoWanted())
        emit serverRemoteCommand(QStringLiteral("construct-new"), construct->toJson(nullptr));
    connect(construct, &Construct::clientRemoteCommand, this, &Items::receiveCommandForClient);
    connect(construct, &Construct::serverRemoteCommand, this, &Items::receiveCommandForServer);
    connect(construct, qOverload<QString, QString, QString>(&Construct::log), this,
            qOverload<QString, QString, QString>(&Items::processLog));
    // Direct for the same reason as in appendDevice: the pointer is handled while the emitter is
    // still in its emit.
    connect(construct, qOverload<MeasurementLog *>(&Construct::log), this,
            qOverload<MeasurementLog *>(&Items::processLog), Qt::DirectConnection);
    return construct;
}

ScenicObject *Items::appendScenicObject(ScenicObject *scenicObject)
{
    if (!scenicObject)
        return nullptr;
    {
        ListLock lock(this);
        if (m_scenicObjects.contains(scenicObject)) {
            qCWarning(lcMotion) << ItemsPrefix << "scenic object" << scenicObject->uuid()
                                << "is listed already";
            return nullptr;
        }
        m_scenicObjects.append(scenicObject);
    }
    emit scenicObjectAdded(scenicObject);
    if (echoWanted())
        emit serverRemoteCommand(QStringLiteral("scenicobject-new"), scenicObject->toJson(nullptr));
    connect(scenicObject, &ScenicObject::clientRemoteCommand, this, &Items::receiveCommandForClient);
    connect(scenicObject, &ScenicObject::serverRemoteCommand, this, &Items::receiveCommandForServer);
    return scenicObject;
}

Group *Items::appendGroup(Group *group)
{
    if (!group)
        return nullptr;
    {
        ListLock lock(this);
        if (m_groups.contains(group)) {
            qCWarning(lcMotion) << ItemsPrefix << "group" << group->uuid() << "is listed already";
            return nullptr;
        }
        m_groups.append(group);
    }
    emit groupAdded(group);
    if (echoWanted())
        emit serverRemoteCommand(QStringLiteral("group-new"), group->toJson());
    connect(group, &Group::clientRemoteCommand, this, &Items::receiveCommandForClient);
    connect(group, &Group::serverRemoteCommand, this, &Items::receiveCommandForServer);
    connect(group, &Group::log, this, qOverload<QString, QString, QString>(&Items::processLog));
    return group;
}

// --- show-file form -------------------------------------------------------

QJsonObject Items::toJson(QList<QUuid> *usedLibraries) const
{
    // Null entries are left out, and an empty list still gives an empty array, unlike in the
    // status forms. QJsonObject keeps its keys sorted, so the order of the sections here says
    // nothing about loading; fromJson sets that order itself.
    QJsonArray devices;
    for (Device *device : m_devices) {
        if (device)
            devices.append(device->toJson(usedLibraries));
    }
    QJsonArray ios;
    for (IO *io : m_ios) {
        if (io)
            ios.append(io->toJson());
    }
    QJsonArray constructs;
    for (Construct *construct : m_constructs) {
        if (construct)
            constructs.append(construct->toJson(usedLibraries));
    }
    QJsonArray scenicObjects;
    for (ScenicObject *object : m_scenicObjects) {
        if (object)
            scenicObjects.append(object->toJson(usedLibraries));
    }
    QJsonArray groups;
    for (Group *group : m_groups) {
        if (group)
            groups.append(group->toJson());
    }
    return QJsonObject{{QStringLiteral("devices"), devices},
                       {QStringLiteral("ios"), ios},
                       {QStringLiteral("constructs"), constructs},
                       {QStringLiteral("scenicobjects"), scenicObjects},
                       {QStringLiteral("groups"), groups}};
}

// Adds the stored members to those already listed; it clears nothing first. Devices must be loaded
// before constructs and groups, since both are given m_devices to look their devices up in. An
// entry that yields no object is dropped by the append operation and the rest still load.
void Items::fromJson(const QJsonObject &json)
{
    CallerLock held(this);
    // A missing key is passed over silently, while a value of another type is logged. Either way
    // the result is false and only that section is skipped. The shared array then keeps the
    // previous section's content, so it may be used only after true.
    const auto arrayOf = [&json](const char *key, QJsonArray *array) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isUndefined())
            return false;
        if (!value.isArray()) {
            qCWarning(lcMotion) << ItemsPrefix << "show file:" << key << "is not an array and is skipped";
            return false;
        }
        *array = value.toArray();
        return true;
    };

    QJsonArray array;
    if (arrayOf("ios", &array)) {
        for (const QJsonValue &element : qAsConst(array))
            appendIo(IO::fromJson(element.toObject(), m_clientMode, this));
        // Called once after the whole array, so the report carries the final counts and not one
        // step for each IO device.
        reportMediaClients();
    }
    // Stored shows rely on the limit repair of a broadcast: a loaded device or
    // axis is repaired at once, and each inverted pair it resets is logged
    // (once listed, so that the line reaches the show's log).
    if (arrayOf("devices", &array)) {
        for (const QJsonValue &element : qAsConst(array)) {
            if (Device *device =
                    appendDevice(Device::fromJson(element.toObject(), m_clientMode, m_showSettings, this))) {
                device->normaliseLoadedLimits();
                if (!m_clientMode)
                    device->sendSimulatorSettings(); // the simulator takes the repaired limits
            }
        }
    }
    if (arrayOf("constructs", &array)) {
        for (const QJsonValue &element : qAsConst(array)) {
            if (Construct *construct = appendConstruct(Construct::fromJson(
                    element.toObject(), m_clientMode, m_showSettings, &m_devices, &m_constructRoots, this))) {
                for (Axis *axis : construct->axes())
                    axis->validateLoadedSettings();
            }
        }
        // A second pass over the same array, because a child may be stored ahead of its parent. If
        // entry 0 names the member of entry 3 as its parent, that parent exists only once the
        // first loop is done.
        attachTree(array, m_constructs, "construct");
    }
    if (arrayOf("scenicobjects", &array)) {
        for (const QJsonValue &element : qAsConst(array))
            appendScenicObject(
                ScenicObject::fromJson(element.toObject(), m_clientMode, &m_scenicRoots, this));
        attachTree(array, m_scenicObjects, "scenic object");
    }
    if (arrayOf("groups", &array)) {
        for (const QJsonValue &element : qAsConst(array))
            appendGroup(Group::fromJson(element.toObject(), m_clientMode, &m_devices, this));
    }
}

// Puts loaded members into their stored places in the tree, in array order. A broken reference
// costs one member its place but does not end the pass.
template <typename T> void Items::attachTree(const QJsonArray &array, QList<T *> &list, const char *kind)
{
    for (const QJsonValue &value : array) {
        const QJsonObject element = value.toObject();
        const QJsonValue uuid = element.value(QStringLiteral("uuid"));
        T *member = uuid.isString() ? findInTree(Utils::textToUuid(uuid.toString()), &list) : nullptr;
        if (!member) {
            qCWarning(lcMotion) << ItemsPrefix << "show file:" << kind << "entry" << uuid.toString()
                                << "names no loaded member; its place in the tree is skipped";
            continue;
        }
        const QJsonValue parentUuid = element.value(QStringLiteral("parent_uuid"));
        const QJsonValue index = element.value(QStringLiteral("index"));
        // Without a parent text and a numeric index the member stays where loading put it, and no
        // message is written.
        if (!parentUuid.isString() || !index.isDouble())
            continue;
        T *parent = nullptr;
        // An empty parent text means the top level. The parent stays null, yet setParent is still
        // called below so that the index takes effect.
        if (!parentUuid.toString().isEmpty()) {
            parent = findInTree(Utils::textToUuid(parentUuid.toString()), &list);
            if (!parent) {
                qCWarning(lcMotion) << ItemsPrefix << "show file:" << kind << member->uuid()
                                    << "names an unknown parent; it stays at the top level";
            } else if (closesCycle(member, parent, list.size())) {
                // Tested against the tree as built so far. If A has been hung below B and B's
                // entry then names A, the walk from A reaches B, so B stays at the top level and
                // the first link stands.
                qCWarning(lcMotion) << ItemsPrefix << "show file:" << kind << member->uuid()
                                    << "names itself or a descendant as parent; it stays at the top level";
                parent = nullptr;
            }
        }
        member->setParent(parent, Utils::truncateToInt(index.toDouble()), false);
    }
}

// --- status ---------------------------------------------------------------

namespace {

// Inserts the key only when some member had something to say. With all clear this is more than a
// read: a group, for one, clears its changed flag when asked, so a result that is thrown away
// loses that change.
template <typename T> void writeStatus(QJsonObject &json, const char *key, const QList<T *> &list, bool all)
{
    QJsonArray array;
    for (T *member : list) {
        if (!member)
            continue;
        const QJsonObject status = member->statusToJson(all);
        if (!status.isEmpty())
            array.append(status);
    }
    if (!array.isEmpty())
        json.insert(QLatin1String(key), array);
}

// Applies each status to the member that find returns for its uuid. A malformed element or an
// unknown uuid is skipped without a message, and the elements after it are still applied.
template <typename Find> void readStatus(const QJsonObject &json, const char *key, Find find)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isArray())
        return;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject status = element.toObject();
        const QJsonValue uuid = status.value(QStringLiteral("uuid"));
        if (!uuid.isString())
            continue;
        if (auto *member = find(Utils::textToUuid(uuid.toString())))
            member->statusFromJson(status);
    }
}

} // namespace

// With all clear, a second call right after the first leaves out groups that have not changed in
// between.
QJsonObject Items::statusToJson(bool all)
{
    QJsonObject json;
    writeStatus(json, "devices", m_devices, all);
    writeStatus(json, "ios", m_ios, all);
    writeStatus(json, "constructs", m_constructs, all);
    writeStatus(json, "scenicobjects", m_scenicObjects, all);
    writeStatus(json, "groups", m_groups, all);
    return json;
}

namespace {
// One element's status text after the others of its list; an element that
// wrote nothing leaves its separator: taken back.
template <typename T> void appendStatusElement(T *element, bool all, QByteArray &list)
{
    if (!element)
        return;
    // The length is noted before the comma. With 40 bytes in the list the comma makes 41, and an
    // element that reports nothing brings it back to 40. The cut also removes anything the element
    // wrote before returning false.
    const int before = list.size();
    if (before > 0)
        list.append(',');
    if (!element->appendStatusText(all, list))
        list.truncate(before);
}
} // namespace

// Writes one slice of the devices and returns the index at which the next slice starts; slices
// gathered into the same array are joined by commas. With 25 devices, from 20 and count 10 write
// devices 20 to 24 and return 25. A start beyond the end, such as 30, writes nothing and returns
// 30.
int Items::appendDeviceStatusText(int from, int count, bool all, QByteArray &devices)
{
    // Added as qint64 because a start plus a very large count could overflow int. Negative
    // arguments count as 0.
    const int to = int(qMin<qint64>(m_devices.size(), qint64(qMax(from, 0)) + qMax(count, 0)));
    for (int i = qMax(from, 0); i < to; ++i)
        appendStatusElement(m_devices.at(i), all, devices);
    return qMax(to, qMax(from, 0));
}

// Appends the status object as compact text to out, or returns false and leaves out untouched when
// no member reports anything. Devices and IO devices write their own text; the other kinds go
// through a JSON object, and the two sources are merged by key.
bool Items::appendStatusText(bool all, QByteArray &out, const QByteArray *devicesGathered)
{
    // Gathered text is used even when it is empty. Asking the devices again could give a different
    // answer once a delta has been taken from them.
    QByteArray devices;
    if (devicesGathered)
        devices = *devicesGathered;
    else
        appendDeviceStatusText(0, m_devices.size(), all, devices);
    // The IO devices straight as text too: a delta lists every changed cell.
    QByteArray ios;
    for (IO *io : qAsConst(m_ios))
        appendStatusElement(io, all, ios);
    QJsonObject others;
    writeStatus(others, "constructs", m_constructs, all);
    writeStatus(others, "scenicobjects", m_scenicObjects, all);
    writeStatus(others, "groups", m_groups, all);
    if (devices.isEmpty() && ios.isEmpty() && others.isEmpty())
        return false;
    // Key order as the object keeps it: the parts written as text among the
    // others (both lists sorted by key).
    struct TextPart
    {
        QString key;
        const QByteArray *elements;
    };
    const TextPart textParts[] = {{QStringLiteral("devices"), &devices}, {QStringLiteral("ios"), &ios}};
    // The first part written takes the opening brace as its separator and later ones a comma. The
    // early return above guarantees at least one part, so the closing brace has its partner.
    char separator = '{';
    size_t nextText = 0;
    // Writes the pending text parts whose key sorts before the given one; null stands for the end
    // and releases the rest. With constructs and groups present, "constructs" releases nothing,
    // "groups" releases devices, and the final call releases ios, giving constructs, devices,
    // groups, ios.
    const auto writeTextPartsBefore = [&](const QString *key) {
        for (; nextText < sizeof(textParts) / sizeof(textParts[0]); ++nextText) {
            const TextPart &part = textParts[nextText];
            if (key && !(part.key < *key))
                return;
            // An empty part is passed over but still counted in nextText, so its key does not
            // appear in the text.
            if (part.elements->isEmpty())
                continue;
            out.append(separator);
            separator = ',';
            JsonTextWriter::appendString(part.key, out);
            out.append(":[").append(*part.elements).append(']');
        }
    };
    for (auto it = others.constBegin(); it != others.constEnd(); ++it) {
        const QString key = it.key();
        writeTextPartsBefore(&key);
        out.append(separator);
        separator = ',';
        JsonTextWriter::appendString(key, out);
        out.append(':');
        JsonTextWriter::appendCompact(it.value().toArray(), out);
    }
    writeTextPartsBefore(nullptr);
    out.append('}');
    return true;
}

// Each kind is read on its own, and an absent key leaves its members as they are. That is what
// lets a delta carry only the kinds that changed.
void Items::statusFromJson(const QJsonObject &status)
{
    readStatus(status, "devices", [this](const QUuid &uuid) { return findDevice(uuid); });
    readStatus(status, "ios", [this](const QUuid &uuid) { return findIo(uuid); });
    readStatus(status, "constructs", [this](const QUuid &uuid) { return findConstruct(uuid); });
    readStatus(status, "scenicobjects", [this](const QUuid &uuid) { return findScenicObject(uuid); });
    readStatus(status, "groups", [this](const QUuid &uuid) { return findGroup(uuid); });
}

// --- clear ----------------------------------------------------------------

void Items::stopMembers()
{
    // Only halts activity and leaves the lists unchanged. Both clear and the destructor call it
    // before taking out the first member, so device drivers are told to stop while the whole
    // structure still stands.
    for (Device *device : qAsConst(m_devices)) {
        if (device)
            device->stopDrivers();
    }
    for (IO *io : qAsConst(m_ios)) {
        if (io)
            io->closeConnections();
    }
    for (Construct *construct : qAsConst(m_constructs)) {
        if (construct)
            construct->stopSimulation();
    }
}

// Empties the container through the ordinary remove operations, with its signals live, so that it
// can be used again afterwards. Groups go before devices because a group holds plain pointers to
// devices it does not own.
void Items::clear()
{
    CallerLock held(this);
    stopMembers();
    // The loops below look only at the last entry. A null there that a remove operation did not
    // take out would keep its loop running for ever.
    removeNulls(m_groups);
    removeNulls(m_devices);
    removeNulls(m_ios);
    removeNulls(m_constructs);
    removeNulls(m_scenicObjects);
    // Each removal takes its member out of the list, so every loop ends.
    while (!m_groups.isEmpty())
        removeGroup(m_groups.last(), false);
    while (!m_devices.isEmpty())
        removeDevice(m_devices.last(), false);
    while (!m_ios.isEmpty())
        removeIo(m_ios.last(), false);
    while (!m_constructs.isEmpty())
        removeConstruct(m_constructs.last(), false);
    while (!m_scenicObjects.isEmpty())
        removeScenicObject(m_scenicObjects.last(), false);
}

// --- IO helpers -----------------------------------------------------------

void Items::collectIoCells(int formatMask, QHash<QString, QUuid> *cells) const
{
    // The same hash is handed to each IO device in list order; this method does not empty it
    // first.
    if (!cells)
        return;
    for (IO *io : m_ios) {
        if (io)
            io->getCellNames(formatMask, cells);
    }
}

// Counts the IO devices of three protocols afresh from the list, on the back end only. Two MprPsn
// devices and one MprDk device give the report (2, 0, 1). It is emitted even when the counts are
// all 0.
void Items::reportMediaClients()
{
    if (m_clientMode)
        return;
    int psn = 0;
    int k = 0;
    int dk = 0;
    for (IO *io : qAsConst(m_ios)) {
        if (!io)
            continue;
        switch (IOCommon::protocolFromString(io->getInformation(4).toString())) {
        case IOCommon::MprPsn:
            ++psn;
            break;
        case IOCommon::MprK:
            ++k;
            break;
        case IOCommon::MprDk:
            ++dk;
            break;
        default:
            break;
        }
    }
    emit mediaClientReport(psn, k, dk);
}

// --- relays ---------------------------------------------------------------

void Items::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    // The members' commands leave through one signal of the container, so a listener connects once
    // and need not follow members as they come and go.
    emit clientRemoteCommand(command, jsonObject);
}

void Items::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}

void Items::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}

void Items::processLog(MeasurementLog *measurement)
{
    // Devices and constructs are connected directly, so this runs in whichever thread they emit
    // from. It passes the pointer on without keeping it and touches no list.
    emit log(measurement);
}
