#include "dashboard/dbvdatamanager.h"

#include "dashboard/dataparameter.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

DbvDataManager::DbvDataManager(QObject *parent) : QObject(parent)
{
    m_coalesceTimer = new QTimer(this);
    m_coalesceTimer->setSingleShot(true);
    m_coalesceTimer->setInterval(CoalesceMs);
    connect(m_coalesceTimer, &QTimer::timeout, this, &DbvDataManager::parametersUpdated);
    connect(this, &DbvDataManager::newParameters, m_coalesceTimer, qOverload<>(&QTimer::start));

    m_thread = new QThread(this);
    m_thread->setObjectName(QLatin1String(ThreadName));
    m_updateTimer = new QTimer;
    m_updateTimer->setInterval(UpdateIntervalMs);
    m_updateTimer->setTimerType(Qt::PreciseTimer);
    m_updateTimer->moveToThread(m_thread);
    // Direct: the tick runs in the worker although the manager lives here.
    connect(m_updateTimer, &QTimer::timeout, this, &DbvDataManager::updateData, Qt::DirectConnection);
    connect(m_thread, &QThread::finished, m_updateTimer, &QObject::deleteLater);
    connect(m_thread, &QThread::started, m_updateTimer, qOverload<>(&QTimer::start));
    m_thread->start(QThread::InheritPriority);
}

DbvDataManager::~DbvDataManager()
{
    m_thread->quit();
    m_thread->wait();
}

QSharedPointer<IndicatorDataStore> DbvDataManager::createStore()
{
    return QSharedPointer<IndicatorDataStore>(new DbvDataManager);
}

bool DbvDataManager::addParameter(const QSharedPointer<DataParameter> &parameter)
{
    if (!parameter)
        return false;
    QMutexLocker locker(&m_lock);
    const QUuid uuid = parameter->uuid();
    if (m_parameters.contains(uuid))
        return false;
    m_buffers.insert(uuid, Buffer());
    m_parameters.insert(uuid, parameter);
    emit newParameters();
    return true;
}

void DbvDataManager::removeParameter(const QSharedPointer<DataParameter> &parameter)
{
    if (!parameter)
        return;
    QMutexLocker locker(&m_lock);
    m_buffers.remove(parameter->uuid());
    m_parameters.remove(parameter->uuid());
    emit newParameters();
}

void DbvDataManager::addValue(const QUuid &uuid, double time, quint64 value)
{
    QMutexLocker locker(&m_lock);
    auto found = m_buffers.find(uuid);
    if (found == m_buffers.end())
        return;
    Buffer &buffer = found.value();
    buffer.samples.push_back(Sample{double(buffer.nextSequence), time, value});
    ++buffer.nextSequence;
    while (buffer.samples.size() > size_t(BufferSize))
        buffer.samples.pop_front();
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

DbvDataManager::Sample DbvDataManager::lastSample(const QUuid &uuid) const
{
    QMutexLocker locker(&m_lock);
    auto found = m_buffers.constFind(uuid);
    if (found == m_buffers.constEnd() || found->samples.empty())
        return Sample();
    return found->samples.back();
}

QVector<DbvDataManager::Sample> DbvDataManager::history(const QUuid &uuid) const
{
    QMutexLocker locker(&m_lock);
    QVector<Sample> samples;
    auto found = m_buffers.constFind(uuid);
    if (found != m_buffers.constEnd())
        samples = QVector<Sample>(found->samples.begin(), found->samples.end());
    return samples;
}

bool DbvDataManager::registerParameter(const QUuid &uuid, const QString &label, const QString &unit,
                                       const QString &description)
{
    QSharedPointer<DataParameter> parameter = QSharedPointer<DataParameter>::create();
    parameter->setUuid(uuid);
    parameter->setLabel(label);
    parameter->setUnit(unit);
    parameter->setDescription(description);
    const bool added = addParameter(parameter);
    if (!added)
        qWarning() << "@DbvDataManager parameter" << uuid << "is registered already";
    return added;
}

void DbvDataManager::updateParameter(const QUuid &uuid, const QString &label, const QString &unit,
                                     const QString &description)
{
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
    QMutexLocker locker(&m_lock);
    m_buffers.remove(uuid);
    m_parameters.remove(uuid);
    emit newParameters();
}

void DbvDataManager::addSample(const QUuid &uuid, double time, quint64 value)
{
    addValue(uuid, time, value);
}

void DbvDataManager::updateData()
{
    QMutexLocker locker(&m_lock);
    // No data sources yet: the tick only tells the boards.
    emit dataUpdated(QDateTime::currentDateTimeUtc());
}

void DbvDataManager::parameterSettingChanged()
{
    emit newParameters();
}
