/*
 * Writes show backups in a thread of its own. write() queues a job on m_context, whose thread runs
 * the jobs one by one; each job appends its outcome to m_results under the mutex and then signals,
 * and takeResults() empties that list for the owner.
 */
#include "comms/backupwriter.h"

#include "show/showdata.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

BackupWriter::BackupWriter(QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("backup writer"));
    // No parent: a QObject that has one cannot be moved to another thread.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

BackupWriter::~BackupWriter()
{
    // Before quit(), which would end the event loop with jobs still queued.
    waitForWritten();
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void BackupWriter::write(const QJsonObject &show, const QString &primary, const QString &copy)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, show, primary, copy] {
            Result result;
            result.primary = primary;
            result.copy = copy;
            const QByteArray bytes = ShowData::writeJson(primary, show);
            result.primaryWritten = !bytes.isEmpty();
            if (result.primaryWritten && !copy.isEmpty()) {
                result.copyWritten =
                    QDir().mkpath(QFileInfo(copy).absolutePath()) && writeAtomically(copy, bytes);
            }
            {
                QMutexLocker lock(&m_resultsMutex);
                // Stored before the signal, so a receiver finds it; one takeResults() call may
                // fetch the results of several signals.
                m_results.append(result);
            }
            emit resultsReady();
        },
        Qt::QueuedConnection);
}

// Must not be called from the writer's thread, where the blocking call would deadlock.
void BackupWriter::waitForWritten()
{
    // Runs after everything queued before it.
    QMetaObject::invokeMethod(
        m_context, [] {}, Qt::BlockingQueuedConnection);
}

QList<BackupWriter::Result> BackupWriter::takeResults()
{
    QMutexLocker lock(&m_resultsMutex);
    QList<Result> results;
    results.swap(m_results);
    return results;
}

bool BackupWriter::writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
