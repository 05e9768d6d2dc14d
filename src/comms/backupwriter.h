#pragma once

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

// Writes show backups on a thread of its own: the owner gathers the show
// (ShowData::toJson(), in the show's thread) and hands the object over; the
// text, the atomic write of the primary file and of its copy are done here,
// so that the owner's thread (which answers the front ends) is not held
// while a large show is written out.
//
// Backups are written one after the other in the order queued, each exactly
// as ShowData::writeFile() writes it. Their results wait in takeResults(),
// in the same order; resultsReady() says that some arrived.
//
// Thread: made, used and deleted in one owner thread. resultsReady() is
// emitted in the writer's thread; receivers in the owner thread get it
// queued. Deleting the writer first writes every queued backup.
class BackupWriter final : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        QString primary;
        bool primaryWritten = false;
        QString copy;             // empty: none asked for
        bool copyWritten = false; // not tried when the primary failed
    };

    explicit BackupWriter(QObject *parent = nullptr);
    ~BackupWriter() override;

    // Queues one backup of show to primary and, when copy is not empty and
    // the primary was written, to copy (its folder made as needed).
    void write(const QJsonObject &show, const QString &primary, const QString &copy);
    // Returns once every queued backup is written or failed.
    void waitForWritten();
    // Results of the backups written since the last call, oldest first.
    QList<Result> takeResults();

    // Writes bytes to path atomically (temporary file, then rename); any thread.
    static bool writeAtomically(const QString &path, const QByteArray &bytes);

signals:
    void resultsReady();

private:
    QThread m_thread;
    QObject *m_context = nullptr; // lives in m_thread
    QMutex m_resultsMutex;
    QList<Result> m_results; // under m_resultsMutex
};
