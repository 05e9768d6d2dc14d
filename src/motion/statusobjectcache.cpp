/*
 * Updates a kept JSON object in place, with a copy of each number beside it to skip writes of
 * unchanged ones.
 */
#include "motion/statusobjectcache.h"

#include <QtGlobal>

#include <cstring>

void StatusObjectCache::keep(const QJsonObject &json, unsigned groups)
{
    m_json = json;
    m_groups = groups;
    m_valid = true;
}

void StatusObjectCache::clear()
{
    // The number slots stay as they are, so they need priming again after the next keep.
    m_json = QJsonObject();
    m_valid = false;
}

bool StatusObjectCache::numberChanged(int slot, double value)
{
    Q_ASSERT(slot >= 0 && slot < MaxNumbers);
    if (std::memcmp(&m_numbers[slot], &value, sizeof value) == 0)
        return false;
    m_numbers[slot] = value;
    return true;
}

void StatusObjectCache::setNumber(int slot, QLatin1String key, double value)
{
    if (numberChanged(slot, value))
        m_json[key] = value;
}

void StatusObjectCache::setValue(QLatin1String key, const QJsonValue &value)
{
    m_json[key] = value;
}

void StatusObjectCache::release(QLatin1String key)
{
    // The key is looked up first because operator[] would insert a missing one.
    if (m_valid && m_json.constFind(key) != m_json.constEnd())
        m_json[key] = QJsonValue();
}
