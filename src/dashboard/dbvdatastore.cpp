/*
 * Maps each registered uuid to its sample buffer; adding starts an empty history, and samples for
 * a uuid that was never added or has been removed are dropped.
 */
#include "dashboard/dbvdatastore.h"

QUuid DbvDataStore::addParameter(const QUuid &uuid)
{
    m_buffers.insert(uuid, DbvDataBuffer());
    return uuid;
}

void DbvDataStore::removeParameter(const QUuid &uuid)
{
    m_buffers.remove(uuid);
}

void DbvDataStore::addValue(const QUuid &uuid, double time, const DbvSampleValue &value)
{
    const auto found = m_buffers.find(uuid);
    if (found != m_buffers.end())
        found->append(time, value);
}

DbvSample DbvDataStore::lastSample(const QUuid &uuid) const
{
    const auto found = m_buffers.constFind(uuid);
    if (found == m_buffers.constEnd())
        return DbvSample{0.0, 0.0, DbvSampleValue(0, DbvSampleValue::UInt32)};
    // Checked before last(), which needs at least one sample in the buffer.
    if (found->isEmpty())
        return DbvSample();
    return found->last();
}

DbvDataBuffer DbvDataStore::history(const QUuid &uuid) const
{
    return m_buffers.value(uuid);
}
