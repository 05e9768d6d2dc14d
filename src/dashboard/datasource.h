#pragma once

#include "dashboard/dbvsample.h"

#include <QAtomicInt>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUuid>

class DbvDataManager;
class DbvDataStore;

// A producer of dashboard samples that the data manager drains at every
// tick: the newest sample of each parameter it delivers waits in its
// pending table, and is fed to the store at every tick while it stays there
// (the store numbers each feed itself). Subclasses start and stop their
// delivery; the base versions fail.
//
// Thread: start() and stop() in the manager's thread; the pending table is
// written by the source's own thread and read by the manager's worker under
// the source's lock, which is always taken after the manager's. The status
// is atomic.
class DataSource : public QObject
{
    Q_OBJECT
public:
    enum DataSourceStatus { dssIdle = 0, dssRunning = 1, dssError = 2 };
    Q_ENUM(DataSourceStatus)

    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    DbvDataManager *manager() const { return m_manager; }
    void setManager(DbvDataManager *manager) { m_manager = manager; }
    // The folder the source belongs to (its own files); may be empty.
    QString folder() const { return m_folder; }
    void setFolder(const QString &folder) { m_folder = folder; }

    DataSourceStatus status() const { return DataSourceStatus(m_status.loadAcquire()); }
    // startSource(): true sets dssRunning; false runs stop().
    void start();
    // stopSource(): true sets dssIdle, false dssError.
    void stop();

    // The newest sample of a parameter, fed at every tick from now on.
    void setPendingSample(const QUuid &uuid, const DbvSample &sample);
    void removePendingSample(const QUuid &uuid);
    // Under the source's lock: every pending sample's time and value into
    // the store. Called by the manager's tick under the manager's lock.
    void feed(DbvDataStore *store);

signals:
    // Once per change of the status value.
    void statusChanged();
    void updateDashboard();

protected:
    virtual bool startSource() { return false; }
    virtual bool stopSource() { return false; }
    void setStatus(DataSourceStatus status);

private:
    DbvDataManager *m_manager = nullptr; // not owned
    QString m_folder;
    QAtomicInt m_status{dssIdle};
    QMutex m_lock;                     // guards m_pending
    QHash<QUuid, DbvSample> m_pending; // under m_lock
};
