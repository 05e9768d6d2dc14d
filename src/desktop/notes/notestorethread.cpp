/*
 * Runs queued jobs against one SQLite connection on a dedicated thread. Callers append under the
 * mutex and wake the loop in run(), which leaves only when finishing is set and the queue is
 * empty.
 */
#include "desktop/notes/notestorethread.h"

#include <QMutexLocker>
#include <QSemaphore>

NoteStoreThread::NoteStoreThread(const QString &path, bool create) : m_path(path), m_create(create)
{
    setObjectName(QStringLiteral("notes-store"));
}

NoteStoreThread::~NoteStoreThread()
{
    finish();
}

void NoteStoreThread::post(Job job)
{
    QMutexLocker lock(&m_mutex);
    if (m_finishing)
        return;
    m_jobs.enqueue(std::move(job));
    m_wake.wakeOne();
}

void NoteStoreThread::runWaited(const Job &job)
{
    QSemaphore done;
    {
        QMutexLocker lock(&m_mutex);
        if (m_finishing)
            return;
        // Capturing by reference works because the caller stays blocked on the semaphore until the
        // job has run; called from the store thread itself, this would wait forever.
        m_jobs.enqueue([&job, &done](NoteStoreConnection &connection) {
            job(connection);
            done.release();
        });
        m_wake.wakeOne();
    }
    done.acquire();
}

void NoteStoreThread::finish()
{
    {
        QMutexLocker lock(&m_mutex);
        m_finishing = true;
        m_wake.wakeOne();
    }
    wait();
}

void NoteStoreThread::run()
{
    m_connection.open(m_path, m_create);
    for (;;) {
        Job job;
        {
            QMutexLocker lock(&m_mutex);
            while (m_jobs.isEmpty() && !m_finishing)
                m_wake.wait(&m_mutex);
            if (m_jobs.isEmpty())
                break;
            job = m_jobs.dequeue();
        }
        // Run without the mutex held, so other threads can post meanwhile.
        job(m_connection);
    }
    m_connection.close();
}
