#include "motion/group.h"

#include "core/utils.h"
#include "motion/device.h"

#include <QJsonArray>

namespace {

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

Group::Group(QObject *parent, const QString &name, bool clientMode, QList<Device *> *devices,
             const QString &uuidText)
    : QObject(parent), m_name(name), m_allDevices(devices)
{
    Q_UNUSED(clientMode)
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
}

Group *Group::fromJson(const QJsonObject &json, bool clientMode, QList<Device *> *devices, QObject *parent)
{
    auto *group = new Group(parent, json.value(QStringLiteral("name")).toString(), clientMode, devices,
                            json.value(QStringLiteral("uuid")).toString());
    const QJsonArray members = json.value(QStringLiteral("devices")).toArray();
    for (const QJsonValue &member : members) {
        if (member.isString())
            group->addDevice(findDevice(Utils::textToUuid(member.toString()), devices), false);
    }
    return group;
}

QJsonObject Group::memberData(Device *device) const
{
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                       {QStringLiteral("device-uuid"), Utils::uuidToText(device->uuid())}};
}

void Group::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    const bool add = command == QLatin1String("group-add-device");
    if (!add && command != QLatin1String("group-remove-device"))
        return;
    const QJsonValue uuid = data.value(QStringLiteral("device-uuid"));
    if (!uuid.isString())
        return;
    Device *device = findDevice(Utils::textToUuid(uuid.toString()), m_allDevices);
    if (add)
        addDevice(device, false);
    else
        removeDevice(device, false);
}

bool Group::addDevice(Device *device, bool remote)
{
    if (!device || m_members.contains(device))
        return false;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("group-add-device"), memberData(device));
        return true;
    }
    m_members.append(device);
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("group-add-device"), memberData(device));
    return true;
}

bool Group::removeDevice(Device *device, bool remote)
{
    if (!device)
        return false;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("group-remove-device"), memberData(device));
        return true;
    }
    if (!m_members.removeOne(device))
        return false;
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("group-remove-device"), memberData(device));
    return true;
}

void Group::setInZone(bool inZone)
{
    if (inZone == m_inZone)
        return;
    m_inZone = inZone;
    emit settingsChanged(this);
}

QJsonObject Group::toJson() const
{
    QJsonArray members;
    for (Device *device : m_members)
        members.append(Utils::uuidToText(device->uuid()));
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                       {QStringLiteral("name"), m_name},
                       {QStringLiteral("devices"), members}};
}

QJsonObject Group::statusToJson(bool all)
{
    Q_UNUSED(all)
    return QJsonObject();
}

void Group::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}
