// The group's model: settings, membership, commands and the settings and
// status JSON. The supervision is in group_supervision.cpp.
//
// Commands (each payload also carries the group's "uuid"):
//   "group-set-name"              "name"           string
//   "group-set-tolerance"         "tolerance"      number
//   "group-set-overload"          "overload"       number
//   "group-set-underload"         "underload"      number
//   "group-set-block-value"       "block-value"    number
//   "group-set-block-offset"      "block-offset"   number
//   "group-set-active"            "active"         bool
//   "group-set-block-mode-active" "block-active"   bool
//   "group-set-allow-movement"    "allow-movement" bool
//   "group-add-device"            "device-uuid"    uuid text
//   "group-remove-device"         "device-uuid"    uuid text

#include "motion/group.h"

#include "core/utils.h"
#include "motion/device.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>

#include <cmath>

namespace {

const char *const GroupPrefix = "Group:";

// A missing key yields an undefined value, for which isDouble() is false, so absent, mistyped and
// non-finite numbers are all refused by this one test.
bool groupFiniteNumber(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

// Linear search that returns the first match. Null entries are stepped over, and a null list gives
// the same answer as an unknown uuid: null, which callers have to expect.
Device *findDevice(const QUuid &uuid, QList<Device *> *devices)
{
    if (!devices)
        return nullptr;
    for (Device *device : qAsConst(*devices)) {
        if (device && device->uuid() == uuid)
            return device;
    }
    return nullptr;
}

} // namespace

// An empty uuidText gives the group a fresh uuid. Only the back end makes the two connections:
// there a settings change runs refreshData, and a status change sets the mark that statusToJson
// reads. A mirror computes nothing itself and takes its status from statusFromJson.
Group::Group(QObject *parent, const QString &name, bool clientMode, QList<Device *> *devices,
             const QString &uuidText)
    : QObject(parent), m_allDevices(devices), m_name(name), m_clientMode(clientMode)
{
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
    // Derived back from m_uuid instead of keeping uuidText, so payloads and JSON carry the
    // spelling of uuidToText whatever form was passed in.
    m_uuidText = Utils::uuidToText(m_uuid);
    if (!m_clientMode) {
        connect(this, &Group::settingsChanged, this, &Group::refreshData);
        connect(this, &Group::statusChanged, this, [this] { m_statusChanged = true; });
    }
}

// Builds a group from the object toJson writes. The keys checked first are required and their
// absence gives null; the block and allow-movement keys are optional and leave the constructed
// defaults when absent or of another type. The result is a child of parent.
Group *Group::fromJson(const QJsonObject &json, bool clientMode, QList<Device *> *devices, QObject *parent)
{
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    const QJsonValue tolerance = json.value(QStringLiteral("tolerance"));
    const QJsonValue overload = json.value(QStringLiteral("overload"));
    const QJsonValue underload = json.value(QStringLiteral("underload"));
    const QJsonValue active = json.value(QStringLiteral("active"));
    const QJsonValue members = json.value(QStringLiteral("devices"));
    // Checked before anything is created, so a refused entry leaves no half-built group behind
    // under parent.
    if (!name.isString() || !uuid.isString() || !groupFiniteNumber(tolerance) ||
        !groupFiniteNumber(overload) || !groupFiniteNumber(underload) || !active.isBool() ||
        !members.isArray()) {
        qCWarning(lcMotion)
            << GroupPrefix << "entry" << uuid.toString()
            << "lacks a required key (name, uuid, tolerance, overload, underload, active, devices) "
               "of its type and is not loaded";
        return nullptr;
    }
    auto *group = new Group(parent, name.toString(), clientMode, devices, uuid.toString());
    // With remote false each setter stores at once and emits settingsChanged. On the back end
    // refreshData therefore runs several times while the group is still partly loaded, at first
    // without members, and must cope with that.
    group->setTolerance(tolerance.toDouble(), false);
    group->setOverload(overload.toDouble(), false);
    group->setUnderload(underload.toDouble(), false);
    group->setActive(active.toBool(), false);
    for (const QJsonValue &member : members.toArray()) {
        // An entry that is not text or matches no device costs just that member, with a warning;
        // the group still loads. A repeated uuid is dropped silently by addDevice.
        Device *device =
            member.isString() ? findDevice(Utils::textToUuid(member.toString()), devices) : nullptr;
        if (device)
            group->addDevice(device, false);
        else
            qCWarning(lcMotion) << GroupPrefix << name.toString()
                                << "skips a member that names no device:" << member;
    }
    const QJsonValue blockValue = json.value(QStringLiteral("block-value"));
    if (groupFiniteNumber(blockValue))
        group->setBlockValue(blockValue.toDouble(), false);
    const QJsonValue blockActive = json.value(QStringLiteral("block-active"));
    if (blockActive.isBool())
        group->setBlockActive(blockActive.toBool(), false);
    const QJsonValue blockOffset = json.value(QStringLiteral("block-offset"));
    if (groupFiniteNumber(blockOffset))
        group->setBlockOffset(blockOffset.toDouble(), false);
    const QJsonValue allowMovement = json.value(QStringLiteral("allow-movement"));
    if (allowMovement.isBool())
        group->setAllowMovement(allowMovement.toBool(), false);
    return group;
}

// Each name is followed by a space, the last one too: members "Left" and "Right" give "Left Right
// ", and a group without members gives an empty string.
QString Group::deviceNames() const
{
    QString names;
    for (Device *device : m_members)
        names += device->getSetting(Device::Name).toString() + QLatin1Char(' ');
    return names;
}

// --- setters --------------------------------------------------------------

QJsonObject Group::payload(const QString &key, const QJsonValue &value) const
{
    return QJsonObject{{QStringLiteral("uuid"), m_uuidText}, {key, value}};
}

// Shared path of the setters. With remote true nothing changes here: the request goes out as
// clientRemoteCommand, and the value is stored where processMessageFromRemote calls the same
// setter with remote false. For example setTolerance(5, true) emits "group-set-tolerance" with
// "tolerance" 5 and leaves m_tolerance as it was. With remote false the value is stored and
// announced even if it equals the old one. T must convert to QJsonValue.
template <typename T>
void Group::applySetting(T &field, const T &value, const char *command, const char *key, bool remote)
{
    const QJsonObject data = payload(QLatin1String(key), QJsonValue(value));
    if (remote) {
        emit clientRemoteCommand(QLatin1String(command), data);
        return;
    }
    // Stored before settingsChanged, because refreshData is connected to that signal and has to
    // see the new value.
    field = value;
    emit settingsChanged(this);
    emit serverRemoteCommand(QLatin1String(command), data);
}

void Group::setName(const QString &name, bool remote)
{
    applySetting(m_name, name, "group-set-name", "name", remote);
}

void Group::setTolerance(double tolerance, bool remote)
{
    applySetting(m_tolerance, tolerance, "group-set-tolerance", "tolerance", remote);
}

void Group::setOverload(double overload, bool remote)
{
    applySetting(m_overload, overload, "group-set-overload", "overload", remote);
}

void Group::setUnderload(double underload, bool remote)
{
    applySetting(m_underload, underload, "group-set-underload", "underload", remote);
}

void Group::setBlockValue(double blockValue, bool remote)
{
    applySetting(m_blockValue, blockValue, "group-set-block-value", "block-value", remote);
}

void Group::setBlockOffset(double blockOffset, bool remote)
{
    applySetting(m_blockOffset, blockOffset, "group-set-block-offset", "block-offset", remote);
}

void Group::setActive(bool active, bool remote)
{
    applySetting(m_active, active, "group-set-active", "active", remote);
}

void Group::setBlockActive(bool blockActive, bool remote)
{
    applySetting(m_blockActive, blockActive, "group-set-block-mode-active", "block-active", remote);
}

void Group::setAllowMovement(bool allowMovement, bool remote)
{
    applySetting(m_allowMovement, allowMovement, "group-set-allow-movement", "allow-movement", remote);
}

// Differs from the other setters: it emits no command, the flag is in neither JSON object, and an
// unchanged value is dropped so that settingsChanged, and refreshData behind it, do not run for
// nothing.
void Group::setInZone(bool inZone)
{
    if (inZone == m_inZone)
        return;
    m_inZone = inZone;
    emit settingsChanged(this);
}

// Detaches the group from its devices and from refreshData while keeping the members and settings.
// Setters still store and emit afterwards, but no longer trigger a refresh.
void Group::endSupervision()
{
    // Keeps addDevice from following a device that joins later, which would reconnect what is cut
    // here.
    m_ended = true;
    disconnect(this, &Group::settingsChanged, this, &Group::refreshData);
    for (Device *device : qAsConst(m_members))
        unfollow(device);
}

// --- membership -----------------------------------------------------------

bool Group::addDevice(Device *device, bool remote)
{
    // Refusing duplicates keeps one set of connections per member; a second follow would deliver
    // each device signal twice. Refusing null lets the loops over m_members use their pointers
    // unchecked.
    if (!device || m_members.contains(device))
        return false;
    const QJsonObject data = payload(QStringLiteral("device-uuid"), Utils::uuidToText(device->uuid()));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("group-add-device"), data);
        // True here means that the request was sent, not that the device has joined.
        return true;
    }
    m_members.append(device);
    // Followed before settingsChanged goes out, so the refresh it triggers already finds the
    // device listed and connected. A mirror never follows devices.
    if (!m_clientMode && !m_ended)
        follow(device);
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("group-add-device"), data);
    return true;
}

// Membership is tested only on the local path: with remote true the request is sent, and true
// returned, even for a device that is not a member.
bool Group::removeDevice(Device *device, bool remote)
{
    if (!device)
        return false;
    const QJsonObject data = payload(QStringLiteral("device-uuid"), Utils::uuidToText(device->uuid()));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("group-remove-device"), data);
        return true;
    }
    if (!m_members.removeOne(device))
        return false;
    // On a mirror, or after endSupervision, there is no connection left to cut and this does
    // nothing.
    unfollow(device);
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("group-remove-device"), data);
    return true;
}

// An alarm update is tied to two members of the group, and Qt calls them in the order of
// connection: statusAlarmsChanged first, then positionChanged.
void Group::follow(Device *device)
{
    connect(device, &Device::positionChanged, this, &Group::positionChanged);
    connect(device, &Device::loadChanged, this, &Group::loadChanged);
    connect(device, &Device::statusAlarmsUpdate, this, &Group::statusAlarmsChanged);
    connect(device, &Device::statusAlarmsUpdate, this, &Group::positionChanged);
}

// The null signal and null method are wildcards: every connection from this device to this group
// goes, including any made outside follow.
void Group::unfollow(Device *device)
{
    disconnect(device, nullptr, this, nullptr);
}

// --- commands -------------------------------------------------------------

void Group::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    // One table row: the command, the payload key its value is under, and the setter. All setters
    // in a table share a signature, so one loop serves them, and a new command of the same kind
    // needs just a row.
    struct NumberCommand
    {
        const char *command;
        const char *key;
        void (Group::*set)(double, bool);
    };
    struct FlagCommand
    {
        const char *command;
        const char *key;
        void (Group::*set)(bool, bool);
    };
    static const NumberCommand Numbers[] = {
        {"group-set-tolerance", "tolerance", &Group::setTolerance},
        {"group-set-overload", "overload", &Group::setOverload},
        {"group-set-underload", "underload", &Group::setUnderload},
        {"group-set-block-value", "block-value", &Group::setBlockValue},
        {"group-set-block-offset", "block-offset", &Group::setBlockOffset}};
    static const FlagCommand Flags[] = {
        {"group-set-active", "active", &Group::setActive},
        {"group-set-block-mode-active", "block-active", &Group::setBlockActive},
        {"group-set-allow-movement", "allow-movement", &Group::setAllowMovement}};

    if (command == QLatin1String("group-set-name")) {
        const QJsonValue value = data.value(QStringLiteral("name"));
        if (value.isString())
            setName(value.toString(), false);
        // Returns for a bad payload as well, so a recognised command never falls through to the
        // later comparisons.
        return;
    }
    for (const NumberCommand &c : Numbers) {
        if (command != QLatin1String(c.command))
            continue;
        const QJsonValue value = data.value(QLatin1String(c.key));
        // The text "5" is not a number and leaves the setting as it was, with a warning. Passing
        // false for remote matters: true would send the command out again instead of storing the
        // value.
        if (groupFiniteNumber(value))
            (this->*c.set)(value.toDouble(), false);
        else
            qCWarning(lcMotion) << GroupPrefix << m_name << "ignores" << command << "without a finite"
                                << c.key;
        return;
    }
    for (const FlagCommand &c : Flags) {
        if (command != QLatin1String(c.command))
            continue;
        const QJsonValue value = data.value(QLatin1String(c.key));
        // Takes real JSON booleans only; 1 or "true" is ignored without a warning.
        if (value.isBool())
            (this->*c.set)(value.toBool(), false);
        return;
    }
    const bool add = command == QLatin1String("group-add-device");
    // What is left must be a membership command; an unknown command ends here silently.
    if (!add && command != QLatin1String("group-remove-device"))
        return;
    const QJsonValue uuid = data.value(QStringLiteral("device-uuid"));
    if (!uuid.isString())
        return;
    // May be null for an unknown uuid; addDevice and removeDevice both return false on null, so no
    // check is needed here.
    Device *device = findDevice(Utils::textToUuid(uuid.toString()), m_allDevices);
    if (add)
        addDevice(device, false);
    else
        removeDevice(device, false);
}

// --- JSON -----------------------------------------------------------------

QJsonObject Group::toJson() const
{
    // Members are saved as uuid text, in list order, and fromJson resolves them against the device
    // list, so the devices must exist before their groups are loaded.
    QJsonArray members;
    for (Device *device : m_members)
        members.append(Utils::uuidToText(device->uuid()));
    return QJsonObject{{QStringLiteral("name"), m_name},
                       {QStringLiteral("uuid"), m_uuidText},
                       {QStringLiteral("tolerance"), m_tolerance},
                       {QStringLiteral("overload"), m_overload},
                       {QStringLiteral("underload"), m_underload},
                       {QStringLiteral("active"), m_active},
                       {QStringLiteral("devices"), members},
                       {QStringLiteral("block-value"), m_blockValue},
                       {QStringLiteral("block-active"), m_blockActive},
                       {QStringLiteral("block-offset"), m_blockOffset},
                       {QStringLiteral("allow-movement"), m_allowMovement}};
}

// A call with all true leaves the mark alone, so a full snapshot does not swallow the next
// incremental report. After a change, calls with true, false, false give the object, the object,
// then {}.
QJsonObject Group::statusToJson(bool all)
{
    const bool changed = m_statusChanged;
    if (!all)
        m_statusChanged = false;
    if (!changed && !all)
        return QJsonObject();
    // The key "status" carries the m_info text and "info" the name of the level. statusFromJson
    // reads the same pairing, so both have to change together.
    return QJsonObject{
        {QStringLiteral("uuid"), m_uuidText}, {QStringLiteral("position"), m_position},
        {QStringLiteral("delta"), m_delta},   {QStringLiteral("load"), m_load},
        {QStringLiteral("status"), m_info},   {QStringLiteral("info"), Utils::statusName(m_statusLevel)}};
}

// Takes over what the object holds and emits statusChanged at most once, however many fields
// differ. Missing or mistyped keys leave their fields as they are.
void Group::statusFromJson(const QJsonObject &status)
{
    bool changed = false;
    const auto number = [&](const char *key, int &field) {
        const QJsonValue value = status.value(QLatin1String(key));
        if (!value.isDouble())
            return;
        // Compared after conversion to int, so a difference lost in the conversion does not count
        // as a change.
        const int truncated = Utils::truncateToInt(value.toDouble());
        if (truncated != field) {
            field = truncated;
            changed = true;
        }
    };
    number("delta", m_delta);
    number("position", m_position);
    number("load", m_load);
    const QJsonValue info = status.value(QStringLiteral("status"));
    if (info.isString() && info.toString() != m_info) {
        m_info = info.toString();
        changed = true;
    }
    const QJsonValue levelName = status.value(QStringLiteral("info"));
    if (levelName.isString()) {
        const int level = Utils::statusFromName(levelName.toString());
        if (level != m_statusLevel) {
            m_statusLevel = level;
            emit statusChanged(this);
            // The other fields are already stored, so this one signal covers them too; going on
            // would emit a second.
            return;
        }
    }
    if (changed)
        emit statusChanged(this);
}
