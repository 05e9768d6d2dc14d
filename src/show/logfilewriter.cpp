/*
 * Moves log rows from the threads that make them to files, in batches. append() queues a row under
 * m_mutex and wakes the thread in run(), which gathers rows for one interval and then calls
 * writeQueued(); flush() calls the same method directly. m_writeMutex lets one batch through at a
 * time, while m_mutex is held just long enough to swap the queue.
 */
#include "show/logfilewriter.h"

#include "platform/logcategories.h"
#include "show/logger.h"

#include <QDebug>
#include <QFile>
#include <QThread>

#include <chrono>
#include <utility>

namespace {
const char *const kPrefix = "Logger:";
} // namespace

// A negative interval becomes 0, which writes without gathering. The thread starts last, when the
// members run() uses are set.
LogFileWriter::LogFileWriter(int writeIntervalMs) : m_intervalMs(qMax(0, writeIntervalMs))
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("log writer"));
    m_thread->start();
}

LogFileWriter::~LogFileWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the writer cannot miss it between testing its condition and
        // going to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread->wait();
    delete m_thread;
    // run() leaves the queue untouched on a stop; the rest is written here, after the thread has
    // ended.
    flush();
}

void LogFileWriter::append(const QString &path, const QString &copyPath, Row row)
{
    if (path.isEmpty() && copyPath.isEmpty())
        return;
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wasEmpty = m_queue.empty();
        m_queue.push_back(Entry{path, copyPath, std::move(row)});
    }
    // A writer gathering a period already has rows and needs no call.
    if (wasEmpty)
        m_wake.notify_one();
}

void LogFileWriter::flush()
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    writeQueued();
}

void LogFileWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return; // the destructor writes what is left
        // Gathers one period from the first row; a stop cuts it short.
        m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_stopping; });
        // Released before m_writeMutex is taken: flush() locks in the order m_writeMutex, m_mutex,
        // and the opposite order here could deadlock.
        lock.unlock();
        {
            std::lock_guard<std::mutex> write(m_writeMutex);
            writeQueued();
        }
        lock.lock();
    }
}

void LogFileWriter::writeQueued()
{
    std::vector<Entry> &batch = m_batch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_batch was cleared after the last write, so the swap leaves the queue empty; leftover
        // rows would be queued and written again.
        batch.swap(m_queue);
    }
    // Happens when a flush() took the rows while the thread was still gathering.
    if (batch.empty())
        return;
    // One text per file, files in the order they first appear.
    std::vector<std::pair<QString, QString>> texts;
    // The reference holds only until the next call, as emplace_back may move the texts; each use
    // below appends at once.
    const auto textFor = [&texts](const QString &path) -> QString & {
        for (auto &text : texts) {
            if (text.first == path)
                return text.second;
        }
        texts.emplace_back(path, QString());
        return texts.back().second;
    };
    for (const Entry &entry : batch) {
        const QString row = rowText(entry.row);
        if (!entry.path.isEmpty())
            textFor(entry.path) += row;
        if (!entry.copyPath.isEmpty())
            textFor(entry.copyPath) += row;
    }
    batch.clear(); // keeps its storage for the queue
    for (const auto &text : texts)
        appendToFile(text.first, text.second.toUtf8());
}

void LogFileWriter::appendToFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size())
        return;
    if (!m_unwritablePaths.contains(path)) {
        qCWarning(lcLog) << kPrefix << "cannot write to" << path << ":" << file.errorString();
        m_unwritablePaths.append(path);
    }
}

// Writes digits into eight colons: 09:05:07 fills positions 0-1, 3-4 and 6-7, leaving the colons
// at 2 and 5. An invalid time gives an empty column.
QString LogFileWriter::timeText(const QTime &time)
{
    if (!time.isValid())
        return QString();
    const int parts[3] = {time.hour(), time.minute(), time.second()};
    QString text(8, QLatin1Char(':'));
    QChar *out = text.data();
    for (int i = 0; i < 3; ++i) {
        out[i * 3] = QLatin1Char(char('0' + parts[i] / 10));
        out[i * 3 + 1] = QLatin1Char(char('0' + parts[i] % 10));
    }
    return text;
}

QString LogFileWriter::rowText(const Row &row)
{
    QString text = QString::number(row.number);
    text += QLatin1Char(',');
    text += timeText(row.time);
    // The count is held to 0..MaxFields, so a wrong fieldCount cannot read past the array.
    for (int i = 0; i < qBound(0, row.fieldCount, MaxFields); ++i) {
        text += QLatin1Char(',');
        text += Logger::csvField(row.fields[size_t(i)]);
    }
    text += QLatin1Char('\n');
    return text;
}
