#include "motion/library/configlib.h"

#include "core/utils.h"

#include <QDebug>
#include <QJsonValue>

#include <cmath>

namespace {
// Indexed like ConfigLib::getSetting 0 to 18.
const char *const kConfigLibKeys[ConfigLib::NumberCount] = {
    "maxspeed",   "maxaccel",     "maxweight",    "minspeed",     "minaccel",     "minweight", "estopdecel",
    "errordecel", "deadmandecel", "manualspeed",  "manualaccel",  "manualdecel",  "premove",   "postmove",
    "loadscale",  "loadtare",     "encoderscale", "staticwindow", "dynamicwindow"};
} // namespace

ConfigLib::ConfigLib(const QString &uuidText, const QString &name, QObject *parent)
    : OneLib(OneLib::ConfigLib, uuidText, name, parent)
{
}

QString ConfigLib::settingKey(int index)
{
    if (index >= 0 && index < NumberCount)
        return QString::fromLatin1(kConfigLibKeys[index]);
    return index == UnitsIndex ? QStringLiteral("units") : QString();
}

QVariant ConfigLib::getSetting(int index) const
{
    if (index >= 0 && index < NumberCount)
        return m_numbers[index];
    if (index == UnitsIndex)
        return Utils::unitName(m_unit);
    return QVariant();
}

bool ConfigLib::setSetting(int index, const QVariant &value)
{
    if (index == UnitsIndex) {
        const int unit = Utils::unitFromName(value.toString());
        m_unitPresent = true;
        if (unit == m_unit)
            return true;
        m_unit = unit;
        reportChange();
        return true;
    }
    if (index < 0 || index >= NumberCount)
        return false;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    m_present[index] = true;
    if (number == m_numbers[index])
        return true;
    m_numbers[index] = number;
    reportChange();
    return true;
}

void ConfigLib::copyFrom(const OneLib *source)
{
    OneLib::copyFrom(source);
    const auto *config = qobject_cast<const ConfigLib *>(source);
    if (!config)
        return;
    bool changed = config->m_unit != m_unit;
    for (int i = 0; i < NumberCount; ++i) {
        changed = changed || m_numbers[i] != config->m_numbers[i];
        m_numbers[i] = config->m_numbers[i];
        m_present[i] = config->m_present[i];
    }
    m_unit = config->m_unit;
    m_unitPresent = config->m_unitPresent;
    if (changed)
        reportChange();
}

bool ConfigLib::importPersonality(ConfigLib *entry, const QString &path)
{
    Q_UNUSED(entry)
    qDebug() << "ConfigLib: motor personality import is not available; nothing read from" << path;
    return false;
}

QJsonObject ConfigLib::toJson() const
{
    QJsonObject json = OneLib::toJson();
    for (int i = 0; i < NumberCount; ++i) {
        if (m_present[i])
            json.insert(settingKey(i), m_numbers[i]);
    }
    if (m_unitPresent)
        json.insert(settingKey(UnitsIndex), Utils::unitName(m_unit));
    return json;
}

bool ConfigLib::fromJson(const QJsonObject &json)
{
    if (!OneLib::fromJson(json))
        return false;
    bool changed = false;
    for (int i = 0; i < NumberCount; ++i) {
        const QJsonValue value = json.value(settingKey(i));
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            continue;
        m_present[i] = true;
        changed = changed || m_numbers[i] != value.toDouble();
        m_numbers[i] = value.toDouble();
    }
    const QJsonValue units = json.value(settingKey(UnitsIndex));
    if (units.isString()) {
        m_unitPresent = true;
        const int unit = Utils::unitFromName(units.toString());
        changed = changed || unit != m_unit;
        m_unit = unit;
    }
    if (changed)
        reportChange();
    return true;
}
