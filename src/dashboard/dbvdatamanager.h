#pragma once

#include "dashboard/dbvdatabuffer.h"
#include "dashboard/dbvsample.h"
#include "logic/indicatordatastore.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QUuid>

class DataParameter;
class DataSource;
class DbvDataStore;
class QThread;
class QTimer;

// The dashboards' data manager of one show document: the registry of
// published parameters by uuid, their sample histories (a DbvDataStore, at
// most DbvDataBuffer::Window samples each), the data sources it drains,
// and a worker thread whose 100 ms tick feeds the running sources' pending
// samples into the store and then tells the boards that new data is there
// (dataUpdated, with the current UTC time). A burst of parameter changes
// (newParameters) is announced once, as parametersUpdated 500 ms after the
// last of them.
//
// The indicators reach it only through IndicatorDataStore, which counts
// holders per uuid: a show reload creates the new indicators before the
// old ones (deleted later) let go, and the parameter goes only with its
// last holder.
//
// Thread: the manager and its coalescing timer live in the creator's thread
// (the show document's); updateData runs in the worker thread; the other
// operations in their callers' threads. One non-recursive lock guards the
// registry, the holder counts and the store in every operation but
// parameterSettingChanged, and the source map during a tick; a source's
// own lock is taken after it. Signals are emitted after the lock is
// released, so a receiver may call back into the manager.
class DbvDataManager final : public QObject, public IndicatorDataStore
{
    Q_OBJECT
public:
    static constexpr int UpdateIntervalMs = 100;
    static constexpr int CoalesceMs = 500;
    // The worker thread's name, as the system lists it.
    static constexpr const char *ThreadName = "DbvDataManager";
    // The diagnostics' prefix.
    static constexpr const char *Prefix = "@DbvDataManager";

    // Starts the worker thread at once.
    explicit DbvDataManager(QObject *parent = nullptr);
    // Ends the worker thread (a tick in progress completes first), stops
    // the running sources and deletes every source.
    ~DbvDataManager() override;

    // The factory the show document offers as the program's default.
    static QSharedPointer<IndicatorDataStore> createStore();

    // False for a null pointer or a registered uuid; otherwise registers it
    // with an empty history and emits newParameters.
    bool addParameter(const QSharedPointer<DataParameter> &parameter);
    // Nothing for a null pointer. Removes the entry and its history only
    // when the registered pointer is this one (another publisher's entry of
    // the same uuid stays, with a diagnostic); emits newParameters.
    void removeParameter(const QSharedPointer<DataParameter> &parameter);
    // Appends to the parameter's history; ignored for an unregistered uuid.
    void addValue(const QUuid &uuid, double time, const DbvValue &value);

    // Reads; copies that stay valid after the lock is released.
    QSharedPointer<DataParameter> parameter(const QUuid &uuid) const;
    QHash<QUuid, QSharedPointer<DataParameter>> parameters() const;
    // The newest sample; DbvDataStore::lastSample's empty samples otherwise.
    DbvSample lastSample(const QUuid &uuid) const;
    // Oldest first (shared copy); empty for an unknown uuid.
    DbvDataBuffer history(const QUuid &uuid) const;

    // Takes ownership of a source under a name of its own (false, and the
    // source deleted, for a null source or a name in use); sources are
    // drained in name order while their status is dssRunning. Call in the
    // manager's thread.
    bool addDataSource(const QString &name, DataSource *source);
    QStringList dataSourceNames() const;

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
    // Emitted by nothing in the system; boards replot on it.
    void updateDashboard();

public slots:
    // One tick: runs in the worker thread.
    void updateData();
    // Emits newParameters (no lock).
    void parameterSettingChanged();

private:
    QSharedPointer<DbvDataStore> m_store;                     // under m_lock
    QHash<QUuid, QSharedPointer<DataParameter>> m_parameters; // under m_lock
    QHash<QUuid, int> m_holders;                              // under m_lock: IndicatorDataStore holds
    QTimer *m_coalesceTimer = nullptr;                        // creator's thread
    QMap<QString, DataSource *> m_sources; // owned; changed in the creator's thread under m_lock
    QThread *m_thread = nullptr;           // child; runs m_updateTimer
    QTimer *m_updateTimer = nullptr;       // lives in m_thread
    mutable QMutex m_lock;
};
