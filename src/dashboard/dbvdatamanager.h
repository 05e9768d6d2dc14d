#pragma once

#include "logic/indicatordatastore.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QUuid>
#include <QVector>

#include <deque>

class DataParameter;
class QThread;
class QTimer;

// The dashboards' data manager of one show document: the registry of
// published parameters by uuid, a bounded sample history per parameter, and
// a worker thread whose 100 ms tick tells the boards that new data is there.
// A burst of parameter changes (newParameters) is announced once, as
// parametersUpdated 500 ms after the last of them.
//
// First form: what the indicators need (registry, samples, tick, coalescing
// and the reads the tests use); the dashboard model grows it with data
// sources and the boards.
//
// Thread: the manager and its coalescing timer live in the creator's thread
// (the show document's); updateData runs in the worker thread. Every public
// operation but parameterSettingChanged takes m_lock for its whole duration,
// and none calls another locked one. newParameters and dataUpdated are
// emitted under the lock: receivers must not call back into the manager in
// the emitting thread.
class DbvDataManager final : public QObject, public IndicatorDataStore
{
    Q_OBJECT
public:
    // Samples kept per parameter.
    static constexpr int BufferSize = 1024;
    static constexpr int UpdateIntervalMs = 100;
    static constexpr int CoalesceMs = 500;
    // The worker thread's name, as the system lists it.
    static constexpr const char *ThreadName = "DbvDataManager";

    struct Sample
    {
        double sequence = 0; // running number of the buffer, from 1024
        double time = 0;     // seconds (read modulo 86400)
        quint64 value = 0;   // payload low 32 bits, kind high 32 bits
    };

    // Starts the worker thread at once.
    explicit DbvDataManager(QObject *parent = nullptr);
    // Ends the worker thread (a tick in progress completes first).
    ~DbvDataManager() override;

    // The factory the show document offers as the program's default.
    static QSharedPointer<IndicatorDataStore> createStore();

    // False for a null pointer or a registered uuid; otherwise registers it
    // with an empty buffer and emits newParameters.
    bool addParameter(const QSharedPointer<DataParameter> &parameter);
    // Drops the uuid's buffer and entry (registered or not) and emits
    // newParameters; nothing for a null pointer.
    void removeParameter(const QSharedPointer<DataParameter> &parameter);
    // Appends (next sequence, time, value), keeping the newest BufferSize;
    // ignored for an unregistered uuid.
    void addValue(const QUuid &uuid, double time, quint64 value);

    // Reads; copies that stay valid after the lock is released.
    QSharedPointer<DataParameter> parameter(const QUuid &uuid) const;
    QHash<QUuid, QSharedPointer<DataParameter>> parameters() const;
    // The newest sample; all zero for no sample or an unknown uuid.
    Sample lastSample(const QUuid &uuid) const;
    // Oldest first; empty for an unknown uuid.
    QVector<Sample> history(const QUuid &uuid) const;

    // IndicatorDataStore
    bool registerParameter(const QUuid &uuid, const QString &label, const QString &unit,
                           const QString &description) override;
    void updateParameter(const QUuid &uuid, const QString &label, const QString &unit,
                         const QString &description) override;
    void unregisterParameter(const QUuid &uuid) override;
    void addSample(const QUuid &uuid, double time, quint64 value) override;
    void announceSettingChange() override { parameterSettingChanged(); }

signals:
    void parametersUpdated();
    void dataUpdated(QDateTime time);
    void newParameters();
    void updateDashboard();

public slots:
    // One tick: runs in the worker thread.
    void updateData();
    // Emits newParameters (no lock).
    void parameterSettingChanged();

private:
    struct Buffer
    {
        std::deque<Sample> samples;
        quint32 nextSequence = BufferSize;
    };

    mutable QMutex m_lock;
    QHash<QUuid, Buffer> m_buffers;                           // under m_lock
    QHash<QUuid, QSharedPointer<DataParameter>> m_parameters; // under m_lock
    QTimer *m_coalesceTimer = nullptr;                        // creator's thread
    QThread *m_thread = nullptr;                              // child; runs m_updateTimer
    QTimer *m_updateTimer = nullptr;                          // lives in m_thread
};
