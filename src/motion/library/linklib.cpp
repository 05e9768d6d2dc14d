/*
 * Holds one link's numeric settings, its type and its uuid, and carries them to and from JSON.
 * fromJson and copyFrom both write through setSetting and setLinkType, so range checks and the
 * settingsChanged signal sit in those two setters. Names and order of the settings come from Link.
 */
#include "motion/library/linklib.h"

#include "core/utils.h"
#include "motion/link.h"

#include <QJsonValue>

#include <cmath>

LinkLib::LinkLib(QObject *parent, const QString &uuidText) : QObject(parent)
{
    m_uuid = uuidText.isEmpty() ? QUuid() : Utils::textToUuid(uuidText);
    // Also reached when the given text names no uuid, so a link never has the null uuid.
    if (m_uuid.isNull())
        m_uuid = QUuid::createUuid();
}

LinkLib::~LinkLib() = default;

QString LinkLib::linkTypeKey(int type)
{
    return Link::typeToText(type);
}

int LinkLib::linkTypeFromKey(const QString &key)
{
    return Link::typeFromText(key);
}

QString LinkLib::linkTypeLabel(int type)
{
    return Link::typeToLabel(type);
}

int LinkLib::linkTypeFromIndex(int index)
{
    return Link::typeFromIndex(index);
}

LinkLib *LinkLib::findByUuid(const QUuid &uuid, const QList<LinkLib *> &links)
{
    for (LinkLib *link : links) {
        if (link && link->m_uuid == uuid)
            return link;
    }
    return nullptr;
}

QJsonObject LinkLib::toJson(const LinkLib *linkLib, bool withoutUuid)
{
    QJsonObject json;
    if (!linkLib)
        return json;
    if (!withoutUuid)
        json.insert(QStringLiteral("link_uuid"), Utils::uuidToText(linkLib->m_uuid));
    for (int i = 0; i < SettingCount; ++i)
        json.insert(Link::parameterName(i), linkLib->m_values[i]);
    json.insert(QStringLiteral("directMotion"), linkTypeKey(linkLib->m_linkType));
    return json;
}

// The uuid must be present as a string but is not taken over; the link keeps its own.
bool LinkLib::fromJson(const QJsonObject &json)
{
    if (!json.value(QStringLiteral("link_uuid")).isString() ||
        !json.value(QStringLiteral("directMotion")).isString())
        return false;
    // Values are gathered and checked before the first is stored, so a refused object leaves the
    // link unchanged.
    double values[SettingCount];
    for (int i = 0; i < SettingCount; ++i) {
        const QJsonValue value = json.value(Link::parameterName(i));
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            return false;
        values[i] = value.toDouble();
    }
    for (int i = 0; i < SettingCount; ++i)
        setSetting(i, values[i]);
    setLinkType(linkTypeFromKey(json.value(QStringLiteral("directMotion")).toString()));
    return true;
}

LinkLib *LinkLib::copyFrom(const LinkLib *source)
{
    if (!source)
        return this;
    // The uuid stays out of the copy, so both links remain distinct for findByUuid.
    for (int i = 0; i < SettingCount; ++i)
        setSetting(i, source->m_values[i]);
    setLinkType(source->m_linkType);
    return this;
}

void LinkLib::setLinkType(int type)
{
    // Any type outside the range from WireLink to DirectCircuit becomes WireLink. The signal
    // follows even when the type is unchanged, so fromJson and copyFrom emit at least once.
    m_linkType = type >= Link::WireLink && type <= Link::DirectCircuit ? type : Link::WireLink;
    emit settingsChanged(this);
}

double LinkLib::getSetting(int index) const
{
    return index >= 0 && index < SettingCount ? m_values[index] : 0.0;
}

bool LinkLib::setSetting(int index, double value)
{
    if (index < 0 || index >= SettingCount || !std::isfinite(value))
        return false;
    // An equal value still returns true but emits nothing; false means a bad index or a value that
    // is not finite.
    if (value != m_values[index]) {
        m_values[index] = value;
        emit settingsChanged(this);
    }
    return true;
}
