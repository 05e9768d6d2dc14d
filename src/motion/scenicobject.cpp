#include "motion/scenicobject.h"

#include "core/utils.h"

ScenicObject::ScenicObject(QObject *parent, const QString &name, bool clientMode,
                           QList<ScenicObject *> *roots, const QString &uuidText)
    : QObject(parent), m_name(name), m_roots(roots)
{
    Q_UNUSED(clientMode)
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
    if (m_roots)
        m_roots->append(this);
}

ScenicObject *ScenicObject::fromJson(const QJsonObject &json, bool clientMode, QList<ScenicObject *> *roots,
                                     QObject *parent)
{
    return new ScenicObject(parent, json.value(QStringLiteral("name")).toString(), clientMode, roots,
                            json.value(QStringLiteral("uuid")).toString());
}

ScenicObject *ScenicObject::findByUuid(const QUuid &uuid, QList<ScenicObject *> *list)
{
    if (!list)
        return nullptr;
    for (ScenicObject *object : *list) {
        if (object && object->uuid() == uuid)
            return object;
    }
    return nullptr;
}

QVariant ScenicObject::getSetting(int index) const
{
    switch (index) {
    case 0:
        return m_name;
    case 1:
        return m_topic;
    case 2:
        return m_topicFlipYz;
    default:
        return QVariant();
    }
}

void ScenicObject::setSetting(int index, const QVariant &value, bool remote)
{
    Q_UNUSED(remote)
    if (index == 0)
        m_name = value.toString();
    else if (index == 1)
        m_topic = value.toString();
    else if (index == 2)
        m_topicFlipYz = value.toBool();
}

void ScenicObject::copySettingsFrom(ScenicObject *source)
{
    Q_UNUSED(source)
}

void ScenicObject::deleteObject()
{
    if (m_roots)
        m_roots->removeAll(this);
    deleteLater();
}

void ScenicObject::processMessageFromRemote(const QString &command, const QJsonObject &data,
                                            QList<ScenicObject *> *scenicObjects)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
    Q_UNUSED(scenicObjects)
}

void ScenicObject::setParent(ScenicObject *parent, int index, bool remote)
{
    Q_UNUSED(parent)
    Q_UNUSED(index)
    Q_UNUSED(remote)
}

void ScenicObject::setTrackedPosition(double x, double y, double z, double pitch, double tilt, double rotate)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    Q_UNUSED(z)
    Q_UNUSED(pitch)
    Q_UNUSED(tilt)
    Q_UNUSED(rotate)
}

QJsonObject ScenicObject::toJson(QList<QUuid> *usedLibraries) const
{
    Q_UNUSED(usedLibraries)
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                       {QStringLiteral("name"), m_name},
                       {QStringLiteral("topic"), m_topic},
                       {QStringLiteral("topic-flip-yz"), m_topicFlipYz}};
}

QJsonObject ScenicObject::statusToJson(bool all)
{
    Q_UNUSED(all)
    return QJsonObject();
}

void ScenicObject::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}
