#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <condition_variable>
#include <mutex>
#include <vector>

class QThread;

// Appends the CSV rows of the logger's files from a thread of its own, so
// that making a row costs its maker a lock and a copy of shared strings.
//
// A queued row is formatted and written within WriteIntervalMs of being
// queued (all rows of that period in one append per file), or at once by
// flush(). Rows of one file reach it in the order they were queued, from
// whichever threads. Destruction writes every queued row first, so a clean
// stop loses none; a crash loses at most the rows of the last period.
//
// A file that cannot be opened or written loses its rows; it is reported
// once per path. Nothing is ever dropped for lack of room: while a disk
// stalls, rows wait in memory.
//
// Thread: append() and flush() from any thread; the writer is made and
// destroyed in one thread, which is not its own.
class LogFileWriter final
{
public:
    static constexpr int MaxFields = 5;

    // One row: number and time (HH:mm:ss), then the first fieldCount fields,
    // CSV-quoted where they need it, joined by "," and ended by "\n". A
    // fixed array: queuing a row allocates nothing but its queue slot.
    struct Row
    {
        quint64 number = 0;
        QTime time;
        std::array<QString, MaxFields> fields;
        int fieldCount = 0;
    };

    static constexpr int WriteIntervalMs = 100;

    explicit LogFileWriter(int writeIntervalMs = WriteIntervalMs);
    ~LogFileWriter();
    LogFileWriter(const LogFileWriter &) = delete;
    LogFileWriter &operator=(const LogFileWriter &) = delete;

    // Queues row for the end of the file at path and, when copyPath is not
    // empty, of that file too. An empty path takes nothing.
    void append(const QString &path, const QString &copyPath, Row row);
    // Returns once every row queued before the call is written (or failed).
    // Writes in the caller's thread; waits only for an append in progress.
    void flush();

    // The text of a row, "\n" included.
    static QString rowText(const Row &row);
    // HH:mm:ss of a time of day.
    static QString timeText(const QTime &time);

private:
    struct Entry
    {
        QString path;
        QString copyPath;
        Row row;
    };

    void run();
    // Writes and empties the queue; the caller holds m_writeMutex, not m_mutex.
    void writeQueued();
    void appendToFile(const QString &path, const QByteArray &bytes);

    const int m_intervalMs;

    // Serialises taking a batch and writing it, so that batches reach the
    // files in the order they were taken. Taken before m_mutex, never inside it.
    std::mutex m_writeMutex;
    std::mutex m_mutex;             // guards the members below it
    std::condition_variable m_wake; // rows arrived in an empty queue, or stop
    std::vector<Entry> m_queue;
    bool m_stopping = false;

    // Under m_writeMutex: the batch being written (its storage goes back to
    // the queue at the next swap, so the queue keeps its capacity), and the
    // paths already reported as failing.
    std::vector<Entry> m_batch;
    QStringList m_unwritablePaths;
    QThread *m_thread = nullptr;
};
