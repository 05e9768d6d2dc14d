#include "motion/group.h"

#include "core/utils.h"

Group::Group(QObject *parent, const QString &name, bool clientMode, QList<Device *> *devices,
             const QString &uuidText)
    : QObject(parent), m_name(name)
{
    Q_UNUSED(clientMode)
    Q_UNUSED(devices)
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
}

Group *Group::fromJson(const QJsonObject &json, bool clientMode, QList<Device *> *devices, QObject *parent)
{
    return new Group(parent, json.value(QStringLiteral("name")).toString(), clientMode, devices,
                     json.value(QStringLiteral("uuid")).toString());
}

void Group::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void Group::removeDevice(Device *device, bool remote)
{
    Q_UNUSED(device)
    Q_UNUSED(remote)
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
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}, {QStringLiteral("name"), m_name}};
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
