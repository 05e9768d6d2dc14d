#pragma once

#include "desktop/notes/notestoreconnection.h"

#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>

#include <functional>

// The notes store's one thread: owns the SQLite connection and runs the
// posted jobs one at a time in the order posted. finish() runs every job
// already posted, closes the connection and joins the thread.
class NoteStoreThread : public QThread
{
public:
    using Job = std::function<void(NoteStoreConnection &)>;

    NoteStoreThread(const QString &path, bool create);
    ~NoteStoreThread() override;

    // Any thread but the store thread. Jobs posted after finish() are
    // dropped.
    void post(Job job);
    // Posts `job` and blocks the caller until it has run.
    void runWaited(const Job &job);
    void finish();

    const NoteStoreConnection &connection() const { return m_connection; }

protected:
    void run() override;

private:
    const QString m_path;
    const bool m_create;
    NoteStoreConnection m_connection;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QQueue<Job> m_jobs;
    bool m_finishing = false;
};
