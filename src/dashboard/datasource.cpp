/*
 * Tracks a source's run status and holds the newest sample per parameter under a lock until the
 * store is fed.
 */
#include "dashboard/datasource.h"

#include "dashboard/dbvdatastore.h"

#include <QMutexLocker>

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::~DataSource() = default;

void DataSource::start()
{
    if (startSource())
        setStatus(dssRunning);
    else
        stop();
}

void DataSource::stop()
{
    setStatus(stopSource() ? dssIdle : dssError);
}

void DataSource::setStatus(DataSourceStatus status)
{
    // The swap returns the old value in one atomic step, so concurrent calls with the same status
    // emit once.
    if (m_status.fetchAndStoreOrdered(status) != status)
        emit statusChanged();
}

void DataSource::setPendingSample(const QUuid &uuid, const DbvSample &sample)
{
    QMutexLocker locker(&m_lock);
    // Replaces an older sample of the same uuid.
    m_pending.insert(uuid, sample);
}

void DataSource::removePendingSample(const QUuid &uuid)
{
    QMutexLocker locker(&m_lock);
    m_pending.remove(uuid);
}

void DataSource::feed(DbvDataStore *store)
{
    QMutexLocker locker(&m_lock);
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        store->addValue(it.key(), it.value().time, it.value().value);
}
