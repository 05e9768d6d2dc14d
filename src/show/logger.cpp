/*
 * Numbers and times each command and internal message and sends it three ways: to a CSV file
 * through the LogFileWriter, to a bounded list in memory, and out as a signal. addCommandLog and
 * processLog make the records, the latter also fed by ShowData::log. One timer flushes the writer,
 * the other replaces files that have grown too large. A row takes the paths current when it is
 * made, so the log files are started before the first record. m_recordsMutex guards the two record
 * lists.
 */
#include "show/logger.h"

#include "core/appproperties.h"
#include "core/localclock.h"
#include "core/systemconfig.h"
#include "core/version.h"
#include "platform/logcategories.h"
#include "show/logfilewriter.h"
#include "show/showdata.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QTimer>

#include <utility>

namespace {

const char *const kLoggerPrefix = "Logger:";
const QString kCommandPrefix = QStringLiteral("BRX_command_log_");
const QString kInternalPrefix = QStringLiteral("BRX_internal_log_");
// The columns must match what rowText writes: number and time, then the fields in the order given
// to append(). Five fields make the seven columns here, three make the five of the internal log.
const QString kCommandHeader = QStringLiteral("UUID,Time,User,Access,Group,Command,Data");
const QString kInternalHeader = QStringLiteral("UUID,Time,From,To,Data");
// Suffixes tried after the plain name when a file of that name exists.
constexpr int kLoggerMaxNameAttempts = 1000;

QString defaultDataFolder()
{
    // The folder of the system's override file is the application data
    // folder for the settings' organisation and application names.
    return QFileInfo(SystemConfig::overridePath()).absolutePath();
}

} // namespace

Logger::Logger(ShowData *showData, AppProperties *appProperties, QObject *parent)
    : Logger(showData, appProperties, parent, Options())
{
}

Logger::Logger(ShowData *showData, AppProperties *appProperties, QObject *parent, const Options &options)
    : QObject(parent), m_options(options), m_writer(new LogFileWriter), m_showData(showData),
      m_appProperties(appProperties)
{
    // Registered so that the record pointers can travel through queued signal connections.
    qRegisterMetaType<Logger::CommandLogRecord *>();
    qRegisterMetaType<Logger::InternalLogRecord *>();

    // Everything below depends on the folder: it is settled first, then "logs" is created in it,
    // then the files are started there. A failure is only reported, and the logger goes on keeping
    // records in memory.
    m_dataFolder = options.dataFolder.isEmpty() ? defaultDataFolder() : options.dataFolder;
    if (!QDir().mkpath(m_dataFolder + QStringLiteral("/logs")))
        qCWarning(lcLog) << kLoggerPrefix << "cannot create the log folder in" << m_dataFolder;

    newCommandLogFile();
    newInternalLogFile();

    m_saveTimer = new QTimer(this);
    m_saveTimer->setInterval(SaveIntervalMs);
    connect(m_saveTimer, &QTimer::timeout, this, &Logger::saveInternalLog);
    m_sizeTimer = new QTimer(this);
    m_sizeTimer->setInterval(SizeCheckIntervalMs);
    connect(m_sizeTimer, &QTimer::timeout, this, &Logger::checkLogSize);
    if (m_options.startTimers) {
        m_saveTimer->start();
        m_sizeTimer->start();
    }

    if (m_showData) {
        connect(m_showData, qOverload<QString, QString, QString>(&ShowData::log), this,
                qOverload<QString, QString, QString>(&Logger::processLog));
    }

    // Made before the caller has a pointer to connect to, so this first record is found through
    // the record getters and the file, not through newInternalLog.
    processLog(QStringLiteral("Log APP"), QString(),
               QStringLiteral("Log App starting. App Version ") + QStringLiteral(TARVEL_VERSION_TEXT));

    setUpMeasurements();
}

Logger::~Logger()
{
    // No reply may reach a logger that is being taken apart.
    m_defaultManager->disconnect(this);
    m_customManager->disconnect(this);
    delete m_defaultManager;
    delete m_customManager;
    m_defaultManager = m_customManager = nullptr;

    // A direct call: the signal reaches uptimeReported() at once, here.
    if (m_appProperties)
        m_appProperties->uptimeReport();
    // The order matters: whatever the measurements log must be queued before the writer goes, and
    // processLog needs the writer.
    writeMeasurements();
    saveInternalLog();
    m_writer.reset(); // writes every row still queued

    QMutexLocker lock(&m_recordsMutex);
    // Record pointers handed out earlier, by the getters or the signals, end here.
    qDeleteAll(m_commandRecords);
    qDeleteAll(m_internalRecords);
}

QList<Logger::CommandLogRecord *> Logger::commandRecords() const
{
    QMutexLocker lock(&m_recordsMutex);
    // Copies the list, not the records. The pointers still belong to the logger, and trimRecords
    // may free the oldest when a new record arrives; newestCommandRecords gives copies that
    // outlive that.
    return m_commandRecords;
}

QList<Logger::InternalLogRecord *> Logger::internalRecords() const
{
    QMutexLocker lock(&m_recordsMutex);
    return m_internalRecords;
}

namespace {
template <typename Record> QList<Record> newestCopies(const QList<Record *> &records, int count)
{
    QList<Record> copies;
    // With 10 records and a count of 3, first is 7 and records 7 to 9 are copied, oldest first. A
    // count above the size gives them all; a negative one gives none.
    const int first = qMax(0, records.size() - qMax(0, count));
    copies.reserve(records.size() - first);
    for (int i = first; i < records.size(); ++i)
        copies.append(*records.at(i));
    return copies;
}

// Frees the oldest records past the limit (at least one record is kept).
template <typename Record> void trimRecords(QList<Record *> &records, int limit)
{
    // Keeping at least one matters to addCommandLog and processLog, which still emit the record
    // they have just appended.
    while (records.size() > qMax(1, limit))
        delete records.takeFirst();
}
} // namespace

QList<Logger::CommandLogRecord> Logger::newestCommandRecords(int count) const
{
    QMutexLocker lock(&m_recordsMutex);
    return newestCopies(m_commandRecords, count);
}

QList<Logger::InternalLogRecord> Logger::newestInternalRecords(int count) const
{
    QMutexLocker lock(&m_recordsMutex);
    return newestCopies(m_internalRecords, count);
}

void Logger::setLogPath(const QString &path)
{
    // Takes effect when the next log file is started; until then the copy paths stay as they are.
    m_logPath = path;
}

// The folder must end in "/", as the name is simply joined to it. Returns the path of a new file
// holding just the header line, or the plain name if none could be created, so rows are still
// queued for that path and the writer reports a failure.
QString Logger::startLogFile(const QString &folder, const QString &prefix, const QString &header) const
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString base = folder + prefix + now.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('_') +
                         now.toString(QStringLiteral("hh-mm-ss"));
    const QString first = base + QStringLiteral(".csv");
    // A file of the same name (started within the same second) keeps its
    // rows: the new file takes the next free suffix.
    for (int attempt = 1; attempt <= kLoggerMaxNameAttempts; ++attempt) {
        const QString path =
            attempt == 1 ? first : base + QLatin1Char('_') + QString::number(attempt) + ".csv";
        QFile file(path);
        // NewOnly makes the existence test and the creation one step, so a file that is already
        // there is not cleared. A second start within the same second gets the suffix "_2", a
        // third "_3".
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.write((header + QLatin1Char('\n')).toUtf8());
            return path;
        }
        if (!file.exists())
            break; // not a name clash: the folder cannot take files
    }
    qCWarning(lcLog) << kLoggerPrefix << "cannot start the log file" << first;
    return first;
}

void Logger::newCommandLogFile()
{
    qCDebug(lcLog) << "New Command Log File";
    m_commandLogPath = startLogFile(m_dataFolder + QStringLiteral("/logs/"), kCommandPrefix, kCommandHeader);
    if (m_logPath.isEmpty()) {
        // An empty copy path tells the writer to write the row to the main file only.
        m_commandLogCopyPath.clear();
        return;
    }
    // Adds the slash startLogFile needs, without doubling one already given.
    const QString folder = m_logPath.endsWith(QLatin1Char('/')) ? m_logPath : m_logPath + QLatin1Char('/');
    m_commandLogCopyPath = startLogFile(folder, kCommandPrefix, kCommandHeader);
}

void Logger::newInternalLogFile()
{
    qCDebug(lcLog) << "New Internal Log File";
    m_internalLogPath =
        startLogFile(m_dataFolder + QStringLiteral("/logs/"), kInternalPrefix, kInternalHeader);
    if (m_logPath.isEmpty()) {
        m_internalLogCopyPath.clear();
        return;
    }
    const QString folder = m_logPath.endsWith(QLatin1Char('/')) ? m_logPath : m_logPath + QLatin1Char('/');
    m_internalLogCopyPath = startLogFile(folder, kInternalPrefix, kInternalHeader);
}

void Logger::addCommandLog(const QString &user, const QString &access, const QString &group,
                           const QString &command, const QString &data)
{
    auto *record = new CommandLogRecord;
    record->time = LocalClock::currentTime();
    record->user = user;
    record->access = access;
    record->group = group;
    record->command = command;
    // Done before the record is used anywhere, so the file, the list in memory and the signal all
    // carry the text redactCommandData returned.
    record->data = redactCommandData(data);
    record->number = m_commandCounter;

    qCDebug(lcLog) << "Add Command Log";
    m_writer->append(m_commandLogPath, m_commandLogCopyPath,
                     {record->number,
                      record->time,
                      {record->user, record->access, record->group, record->command, record->data},
                      5});

    // Starting a new file does not reset the counter, so numbers run on from one file to the next.
    ++m_commandCounter;
    {
        QMutexLocker lock(&m_recordsMutex);
        m_commandRecords.append(record);
        trimRecords(m_commandRecords, m_options.maxRecordsInMemory);
    }
    // Emitted after the lock is released, so a directly connected slot may call the record getters
    // without blocking on m_recordsMutex.
    emit newCommandLog(record);
}

void Logger::processLog(QString from, QString to, QString data)
{
    auto *record = new InternalLogRecord;
    record->time = LocalClock::currentTime();
    // The arguments are the method's own copies and are moved out; from here on the text is read
    // through the record.
    record->from = std::move(from);
    record->to = std::move(to);
    record->data = std::move(data);
    record->number = m_internalCounter++;
    m_writer->append(m_internalLogPath, m_internalLogCopyPath,
                     {record->number, record->time, {record->from, record->to, record->data}, 3});
    // Counts internal rows since the last save, so that saveInternalLog can return early when
    // there are none.
    ++m_unsavedInternal;
    {
        QMutexLocker lock(&m_recordsMutex);
        m_internalRecords.append(record);
        trimRecords(m_internalRecords, m_options.maxRecordsInMemory);
    }
    emit newInternalLog(record);
}

void Logger::saveInternalLog()
{
    if (m_unsavedInternal == 0)
        return;
    qCDebug(lcLog) << "Saving Internal Logs";
    m_unsavedInternal = 0;
    // The writer has one queue, so this writes waiting command rows too.
    m_writer->flush();
}

void Logger::flushLogFiles()
{
    m_writer->flush();
}

void Logger::checkLogSize()
{
    qCDebug(lcLog) << "Check Log Size";
    // Measured with every row made so far: the rows still queued would
    // otherwise move the point where a file is replaced.
    m_writer->flush();
    // A fresh QFileInfo reads the current size; a file that is missing counts as 0 bytes and is
    // not replaced. The limit is tested only here, so a file can grow past it between two checks.
    // Rows made later go to the new file.
    if (QFileInfo(m_internalLogPath).size() > m_options.maxLogFileBytes)
        newInternalLogFile();
    if (QFileInfo(m_commandLogPath).size() > m_options.maxLogFileBytes)
        newCommandLogFile();
}

// The part before the first dash: "zone-copy" gives "zone", and a command without a dash is its
// own group.
QString Logger::commandGroup(const QString &command)
{
    const int dash = command.indexOf(QLatin1Char('-'));
    return dash < 0 ? command : command.left(dash);
}

// The words after the first dash, joined by blanks: "zone-name-set" gives "name set". A command
// without a dash has no action and gives an empty string.
QString Logger::commandAction(const QString &command)
{
    QStringList parts = command.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return QString();
    parts.removeFirst();
    return parts.join(QLatin1Char(' '));
}
