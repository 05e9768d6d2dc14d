// Measurement files of the logger: the backlog file, stored files sent at
// start, parts of large files, files set aside, and the disk bound.
#include "show/logger.h"

#include "platform/logcategories.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

const char *const kLoggerFilesPrefix = "Logger:";
const QString kExtension = QStringLiteral(".kxlog");
const QString kNameFilter = QStringLiteral("*.kxlog");
constexpr int kLoggerFilesMaxNameAttempts = 1000;
// A stored file is read whole; anything larger than this cannot have come
// from a logger and is set aside unread.
constexpr qint64 kMaxReadableFileBytes = 100000000;

} // namespace

QString Logger::createMeasurementFile(const QString &folder, const QByteArray &content)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString base = folder + QLatin1Char('/') + now.toString(QStringLiteral("yyyy-MM-dd")) +
                         QLatin1Char('_') + now.toString(QStringLiteral("hh-mm-ss"));
    // Never replaces a file: a name taken (within the same second) gets the
    // next free suffix.
    for (int attempt = 1; attempt <= kLoggerFilesMaxNameAttempts; ++attempt) {
        const QString path = attempt == 1 ? base + kExtension
                                          : base + QLatin1Char('_') + QString::number(attempt) + kExtension;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.write(content) != content.size()) {
                qCWarning(lcLog) << kLoggerFilesPrefix << "cannot write" << path << ":" << file.errorString();
                file.close();
                file.remove();
                return QString();
            }
            return path;
        }
        if (!file.exists()) {
            qCWarning(lcLog) << kLoggerFilesPrefix << "cannot create" << path << ":" << file.errorString();
            return QString();
        }
    }
    return QString();
}

void Logger::writeMeasurements()
{
    if (m_defaultLog.isEmpty()) {
        if (!m_backlogFile.isEmpty()) {
            QFile::remove(m_backlogFile);
            m_backlogFile.clear();
        }
        return;
    }
    if (!ensureMeasurementsFolder())
        return;
    // All of it, chunk by chunk, from a copy: the marks of a batch in
    // flight stay as they are.
    MeasurementLog copy;
    copy.append(m_defaultLog);
    QByteArray text;
    while (!copy.isEmpty())
        text += copy.toLineProtocol(true);

    if (m_backlogFile.isEmpty()) {
        m_backlogFile = createMeasurementFile(measurementsFolder(), text);
    } else {
        // Replaced atomically: everything the old content held is either
        // still in memory, taken by the server, or in a file of its own.
        QSaveFile file(m_backlogFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            qCWarning(lcLog) << kLoggerFilesPrefix << "cannot write" << m_backlogFile << ":"
                             << file.errorString();
    }
    pruneStoredFiles();
}

void Logger::uploadMeasurementFiles()
{
    if (m_defaultUrl.isEmpty())
        return; // no default log server: the files stay
    if (!m_uploadingFile.isEmpty() || m_defaultInFlight > 0) {
        m_storedFilesWaiting = true;
        return;
    }
    const QString folder = measurementsFolder();
    const QStringList names = QDir(folder).entryList({kNameFilter}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (path == m_backlogFile)
            continue; // its content is still in memory
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcLog) << kLoggerFilesPrefix << "cannot read" << path << ":" << file.errorString();
            continue;
        }
        const qint64 size = file.size();
        if (size == 0) {
            file.close();
            file.remove();
            continue;
        }
        if (size > kMaxReadableFileBytes) {
            file.close();
            qCWarning(lcLog) << kLoggerFilesPrefix << path
                             << "is too large to be a measurement file; set aside";
            setAside(QByteArray(), path);
            continue;
        }
        const QByteArray text = file.readAll();
        file.close();
        if (size <= MaxWholeFileBytes) {
            postDefault(text, path);
        } else {
            // Parts of a little over PartBytes, lines from the last to the
            // first; the last part goes out now, the others as next files.
            const QList<QByteArray> lines = splitLineProtocol(text);
            QByteArray part;
            QStringList written;
            bool ok = true;
            for (int i = lines.size() - 1; i >= 0 && ok; --i) {
                part += lines.at(i);
                part += '\n';
                if (part.size() <= PartBytes)
                    continue;
                const QString partPath =
                    folder + QLatin1Char('/') + QString::number(written.size() + 1) + QLatin1Char('-') + name;
                QSaveFile out(partPath);
                ok = out.open(QIODevice::WriteOnly) && out.write(part) == part.size() && out.commit();
                if (ok)
                    written.append(partPath);
                part.clear();
            }
            if (!ok) {
                // Without all its parts on disk the file must not be deleted
                // by a successful upload: leave it for a later start.
                qCWarning(lcLog) << kLoggerFilesPrefix << "cannot split" << path
                                 << "into parts; left for a later start";
                for (const QString &p : qAsConst(written))
                    QFile::remove(p);
                continue;
            }
            if (part.isEmpty()) {
                QFile::remove(path); // every line is in a part file
                continue;
            }
            postDefault(part, path);
        }
        m_uploadingFile = path;
        return;
    }
    m_storedFilesWaiting = false;
}

void Logger::setAside(const QByteArray &text, const QString &file)
{
    if (!QDir().mkpath(rejectedFolder())) {
        qCWarning(lcLog) << kLoggerFilesPrefix << "cannot create" << rejectedFolder();
        if (!file.isEmpty())
            QFile::remove(file); // never retried
        return;
    }
    if (file.isEmpty()) {
        createMeasurementFile(rejectedFolder(), text);
    } else {
        const QString base = QFileInfo(file).completeBaseName();
        QString target = rejectedFolder() + QLatin1Char('/') + base + kExtension;
        for (int attempt = 2; QFile::exists(target) && attempt <= kLoggerFilesMaxNameAttempts; ++attempt)
            target = rejectedFolder() + QLatin1Char('/') + base + QLatin1Char('_') +
                     QString::number(attempt) + kExtension;
        if (!QFile::rename(file, target)) {
            qCWarning(lcLog) << kLoggerFilesPrefix << "cannot move" << file << "aside; deleted";
            QFile::remove(file);
        }
    }
    pruneRejectedFiles();
}

void Logger::pruneStoredFiles()
{
    QFileInfoList files = QDir(measurementsFolder()).entryInfoList({kNameFilter}, QDir::Files);
    qint64 total = 0;
    for (const QFileInfo &info : qAsConst(files))
        total += info.size();
    if (total <= m_options.maxStoredBytes)
        return;
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        if (a.lastModified() != b.lastModified())
            return a.lastModified() < b.lastModified();
        return a.fileName() < b.fileName();
    });
    for (const QFileInfo &info : qAsConst(files)) {
        if (total <= m_options.maxStoredBytes)
            break;
        const QString path = info.absoluteFilePath();
        if (path == QFileInfo(m_backlogFile).absoluteFilePath() ||
            path == QFileInfo(m_uploadingFile).absoluteFilePath())
            continue;
        if (QFile::remove(path)) {
            qCWarning(lcLog) << kLoggerFilesPrefix << "stored measurements over the limit: oldest file"
                             << path << "(" << info.size() << "bytes) deleted";
            total -= info.size();
        }
    }
}

void Logger::pruneRejectedFiles()
{
    QFileInfoList files = QDir(rejectedFolder()).entryInfoList({kNameFilter}, QDir::Files, QDir::Time);
    // Newest first: keep the first MaxRejectedFiles.
    for (int i = MaxRejectedFiles; i < files.size(); ++i)
        QFile::remove(files.at(i).absoluteFilePath());
}

QList<QByteArray> Logger::splitLineProtocol(const QByteArray &text)
{
    // The server's own reading: a backslash takes the next byte with it; in
    // the field part a double quote after an "=" opens or closes a string
    // value, and a line feed inside one does not end the line.
    QList<QByteArray> lines;
    const int n = text.size();
    int start = 0;
    bool fields = false;
    bool quoted = false;
    int equals = 0;
    int commas = 0;
    const auto endLine = [&](int end) {
        const QByteArray line = text.mid(start, end - start);
        if (!line.trimmed().isEmpty())
            lines.append(line);
        start = end + 1;
        fields = quoted = false;
        equals = commas = 0;
    };
    for (int i = 0; i < n; ++i) {
        const char c = text.at(i);
        if (c == '\\' && i + 2 < n) {
            ++i;
            continue;
        }
        if (c == ' ')
            fields = true;
        if (fields) {
            if (!quoted && c == '=') {
                ++equals;
                continue;
            }
            if (!quoted && c == ',') {
                ++commas;
                continue;
            }
            if (c == '"' && equals > commas) {
                quoted = !quoted;
                continue;
            }
        }
        if (c == '\n' && !quoted)
            endLine(i);
    }
    if (start < n)
        endLine(n);
    return lines;
}
