/*
 * Registers dashboard parameters, stores their samples and drives the periodic update of the
 * boards. Samples enter the store in two ways, both under the one lock: callers push them through
 * addValue or addSample, and the worker thread's tick lets running sources feed the store
 * directly. Parameters come in either as ready objects with a single publisher or through counted
 * holds, and the two ways refuse each other's uuids. Changes to the registry emit newParameters,
 * which restarts a single-shot timer that finally emits parametersUpdated.
 */
#include "dashboard/dbvdatamanager.h"

#include "dashboard/dataparameter.h"
#include "dashboard/datasource.h"
#include "dashboard/dbvdatastore.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

DbvDataManager::DbvDataManager(QObject *parent)
    : QObject(parent), m_store(QSharedPointer<DbvDataStore>::create())
{
    m_coalesceTimer = new QTimer(this);
    m_coalesceTimer->setSingleShot(true);
    m_coalesceTimer->setInterval(CoalesceMs);
    connect(m_coalesceTimer, &QTimer::timeout, this, &DbvDataManager::parametersUpdated);
    // Starting a running timer begins its interval again: signals at 0, 300 and 600 ms give one
    // parametersUpdated at about 1100 ms.
    connect(this, &DbvDataManager::newParameters, m_coalesceTimer, qOverload<>(&QTimer::start));

    m_thread = new QThread(this);
    m_thread->setObjectName(QLatin1String(ThreadName));
    // No parent, because an object with a parent cannot be moved to another thread.
    m_updateTimer = new QTimer;
    m_updateTimer->setInterval(UpdateIntervalMs);
    m_updateTimer->setTimerType(Qt::PreciseTimer);
    m_updateTimer->moveToThread(m_thread);
    // Direct: the tick runs in the worker although the manager lives here.
    connect(m_updateTimer, &QTimer::timeout, this, &DbvDataManager::updateData, Qt::DirectConnection);
    // The timer belongs to the worker thread, so it is deleted there as that thread finishes, not
    // by the destructor.
    connect(m_thread, &QThread::finished, m_updateTimer, &QObject::deleteLater);
    connect(m_thread, &QThread::started, m_updateTimer, qOverload<>(&QTimer::start));
    m_thread->start(QThread::InheritPriority);
}

DbvDataManager::~DbvDataManager()
{
    m_thread->quit();
    m_thread->wait();
    // No tick runs any more: the sources are ours alone.
    for (DataSource *source : qAsConst(m_sources)) {
        if (source->status() == DataSource::dssRunning)
            source->stop();
    }
    qDeleteAll(m_sources);
    m_sources.clear();
}

QSharedPointer<IndicatorDataStore> DbvDataManager::createStore()
{
    return QSharedPointer<IndicatorDataStore>(new DbvDataManager);
}

bool DbvDataManager::addParameter(const QSharedPointer<DataParameter> &parameter)
{
    if (!parameter)
        return false;
    {
        QMutexLocker locker(&m_lock);
        const QUuid uuid = parameter->uuid();
        if (m_parameters.contains(uuid))
            return false;
        parameter->setUuid(m_store->addParameter(uuid));
        m_parameters.insert(uuid, parameter);
    }
    emit newParameters();
    return true;
}

void DbvDataManager::removeParameter(const QSharedPointer<DataParameter> &parameter)
{
    if (!parameter)
        return;
    {
        QMutexLocker locker(&m_lock);
        const QUuid uuid = parameter->uuid();
        const auto found = m_parameters.constFind(uuid);
        if (found != m_parameters.constEnd()) {
            if (found.value() == parameter) {
                m_parameters.remove(uuid);
                m_store->removeParameter(uuid);
            } else {
                qCWarning(lcDashboard)
                    << Prefix << "parameter" << uuid << "kept: registered by another publisher";
            }
        }
    }
    emit newParameters();
}

void DbvDataManager::addValue(const QUuid &uuid, double time, const DbvValue &value)
{
    QMutexLocker locker(&m_lock);
    m_store->addValue(uuid, time, value);
}

QSharedPointer<DataParameter> DbvDataManager::parameter(const QUuid &uuid) const
{
    QMutexLocker locker(&m_lock);
    return m_parameters.value(uuid);
}

QHash<QUuid, QSharedPointer<DataParameter>> DbvDataManager::parameters() const
{
    QMutexLocker locker(&m_lock);
    return m_parameters;
}

DbvSample DbvDataManager::lastSample(const QUuid &uuid) const
{
    QMutexLocker locker(&m_lock);
    return m_store->lastSample(uuid);
}

DbvDataBuffer DbvDataManager::history(const QUuid &uuid) const
{
    QMutexLocker locker(&m_lock);
    return m_store->history(uuid);
}

bool DbvDataManager::addDataSource(const QString &name, DataSource *source)
{
    if (!source)
        return false;
    QMutexLocker locker(&m_lock);
    if (m_sources.contains(name)) {
        // Unlocked first, so neither the logging nor the source's destructor runs under the lock.
        locker.unlock();
        qCWarning(lcDashboard) << Prefix << "data source" << name << "refused: the name is in use";
        delete source;
        return false;
    }
    // The destructor deletes the sources itself; a QObject parent left in place would delete them
    // as well.
    source->setParent(nullptr);
    source->setManager(this);
    m_sources.insert(name, source);
    return true;
}

QStringList DbvDataManager::dataSourceNames() const
{
    QMutexLocker locker(&m_lock);
    return m_sources.keys();
}

bool DbvDataManager::registerParameter(const QUuid &uuid, const QString &label, const QString &unit,
                                       const QString &description)
{
    {
        QMutexLocker locker(&m_lock);
        // operator[] inserts a count of 0 for a new uuid, so the refusal below has to take that
        // entry out again.
        int &holders = m_holders[uuid];
        // An entry without a hold was published through addParameter; taking a hold on it would
        // let the last unregister remove that publisher's parameter.
        if (holders == 0 && m_parameters.contains(uuid)) {
            m_holders.remove(uuid);
            locker.unlock();
            qCWarning(lcDashboard) << Prefix << "parameter" << uuid
                                   << "is registered already by another publisher";
            return false;
        }
        // Only the first hold creates the entry: a later one must not call the store's
        // addParameter, which would replace the history with an empty buffer.
        if (holders == 0) {
            QSharedPointer<DataParameter> parameter = QSharedPointer<DataParameter>::create();
            parameter->setUuid(m_store->addParameter(uuid));
            m_parameters.insert(uuid, parameter);
        }
        ++holders;
        // The newest holder's texts (a reloaded show's indicator) win.
        const QSharedPointer<DataParameter> parameter = m_parameters.value(uuid);
        parameter->setLabel(label);
        parameter->setUnit(unit);
        parameter->setDescription(description);
    }
    emit newParameters();
    return true;
}

void DbvDataManager::updateParameter(const QUuid &uuid, const QString &label, const QString &unit,
                                     const QString &description)
{
    // Changes the texts without a signal; announceSettingChange is the separate call that tells
    // the boards.
    QMutexLocker locker(&m_lock);
    const QSharedPointer<DataParameter> parameter = m_parameters.value(uuid);
    if (!parameter)
        return;
    parameter->setLabel(label);
    parameter->setUnit(unit);
    parameter->setDescription(description);
}

void DbvDataManager::unregisterParameter(const QUuid &uuid)
{
    {
        QMutexLocker locker(&m_lock);
        const auto found = m_holders.find(uuid);
        if (found == m_holders.end())
            return; // no hold taken through this interface
        // On a reload the count goes 1, 2, 1 and the history stays; only the step to 0 removes
        // parameter and samples.
        if (--found.value() > 0)
            return;
        m_holders.erase(found);
        m_parameters.remove(uuid);
        m_store->removeParameter(uuid);
    }
    emit newParameters();
}

void DbvDataManager::addSample(const QUuid &uuid, double time, quint64 value)
{
    // The tagged number is unpacked before addValue takes the lock.
    addValue(uuid, time, DbvValue::fromTagged(value));
}

void DbvDataManager::updateData()
{
    {
        QMutexLocker locker(&m_lock);
        for (DataSource *source : qAsConst(m_sources)) {
            // Runs with the lock held, so a source's feed must not call manager methods that take
            // it: the mutex is not recursive and would deadlock.
            if (source->status() == DataSource::dssRunning)
                source->feed(m_store.data());
        }
    }
    // Emitted on each tick, with or without running sources, so samples pushed through addValue
    // are announced here too.
    emit dataUpdated(QDateTime::currentDateTimeUtc());
}

void DbvDataManager::parameterSettingChanged()
{
    emit newParameters();
}
