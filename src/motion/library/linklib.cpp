#include "motion/library/linklib.h"

#include "core/utils.h"
#include "motion/link.h"

#include <cmath>

LinkLib::LinkLib(QObject *parent, const QString &uuidText) : QObject(parent)
{
    m_uuid = uuidText.isEmpty() ? QUuid() : Utils::textToUuid(uuidText);
    if (m_uuid.isNull())
        m_uuid = QUuid::createUuid();
}

LinkLib::~LinkLib() = default;

QString LinkLib::linkTypeKey(int type)
{
    return Link::typeToText(type);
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

void LinkLib::setLinkType(int type)
{
    m_linkType = type >= Link::WireLink && type <= Link::DirectCircuit ? type : Link::WireLink;
}

double LinkLib::getSetting(int index) const
{
    return index >= 0 && index < SettingCount ? m_values[index] : 0.0;
}

bool LinkLib::setSetting(int index, double value)
{
    if (index < 0 || index >= SettingCount || !std::isfinite(value))
        return false;
    m_values[index] = value;
    return true;
}
