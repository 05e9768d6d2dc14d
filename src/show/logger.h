#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QUrl>

#include "core/conditionreporter.h"
#include "core/measurementlog.h"

#include <memory>

class AppProperties;
class LogFileWriter;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class ShowData;

// The back end's recorder.
//
// Command log and internal log: two CSV files (UTF-8, "\n" line ends,
// RFC 4180 quoting: a field holding a comma, a double quote or a line break
// is written between double quotes with its quotes doubled) in
// "<data folder>/logs", each mirrored into the user's log folder once that
// is known. Rows of both logs are formatted and appended by a writer thread
// (LogFileWriter) within 100 ms of being made, in the order they were made,
// each to the files that were current when it was made; flushLogFiles()
// writes them at once, and so does the destructor (a clean stop loses no row,
// a crash at most the last 100 ms). Both files are replaced by new ones when
// the primary file has passed 5,000,000 bytes (checked every 30 s, with every
// row made so far written) or the log folder changes. A file is never
// truncated: a name that exists already gets a "_2", "_3", ... suffix.
//
// Record times are the local time of day from LocalClock (no zone lookup per
// record).
//
// Measurements: every measurement of the back end is routed either to the
// system's default InfluxDB server (http://<configured host>:8086/write?db=brx,
// with the tag "App ID"), where a batch leaves memory only after the server
// took it, or, for the measurement name "TARVEL", to the user's own server
// ("appsettings/custom-logging-url"), which gets each batch once. What the
// default server cannot take is kept in ".kxlog" files (line protocol) in
// "<data folder>/measurements" and sent at the next start (files moved out
// of memory or whose upload failed: once the server takes a batch again).
// Memory and disk
// are bounded (Options); a batch or file the server rejects as malformed
// (HTTP 400) is moved to "measurements/rejected" instead of being retried.
//
// Thread: lives in the back-end worker thread; its slots, timers, network
// replies and addCommandLog run there. commandRecords() and
// internalRecords() may be called from any thread. Records are never changed
// or freed while the logger exists.
class Logger : public QObject
{
    Q_OBJECT
public:
    struct CommandLogRecord
    {
        QTime time; // local time of day
        QString user;
        QString access;
        QString group;
        QString command;
        QString data;
        quint64 number = 0; // running number within this logger's life, from 0
    };

    struct InternalLogRecord
    {
        QTime time; // local time of day
        QString from;
        QString to;
        QString data;
        quint64 number = 0; // counted apart from the command records
    };

    // Limits and test seams; the defaults are the production values.
    struct Options
    {
        // Where "logs" and "measurements" go; empty: the application data
        // folder of the system's settings.
        QString dataFolder;
        quint16 defaultServerPort = 8086;
        // False: the four timers are made with their intervals but never
        // started, so a test drives them through the tick slots.
        bool startTimers = true;
        // A primary log file larger than this (bytes) is replaced at the
        // next size check.
        qint64 maxLogFileBytes = 5000000;
        // Measurements held in memory per server. Past it the oldest ones
        // go to a measurement file (default server) or are dropped with a
        // warning (the user's server).
        int maxPendingMeasurements = 50000;
        // Total size of the stored measurement files (bytes); past it the
        // oldest files are deleted with a warning.
        qint64 maxStoredBytes = 100000000;
        // An upload without a complete answer within this time (ms) fails.
        int requestTimeoutMs = 60000;
        // Records of each kind kept in memory for the log viewers; older
        // ones are freed (the log files keep everything).
        int maxRecordsInMemory = 10000;
    };

    // Timer periods (ms).
    static constexpr int SaveIntervalMs = 30000;
    static constexpr int SizeCheckIntervalMs = 30000;
    static constexpr int DefaultUploadIntervalMs = 30000;
    static constexpr int DefaultBacklogIntervalMs = 3000; // more than BacklogCount waiting
    static constexpr int DefaultErrorIntervalMs = 300000;
    static constexpr int CustomUploadIntervalMs = 5000;
    static constexpr int CustomErrorIntervalMs = 30000;
    static constexpr int BacklogCount = 10;
    // Stored files up to this size (bytes) are sent whole; larger ones are
    // cut into parts of a little over PartBytes.
    static constexpr qint64 MaxWholeFileBytes = 10000000;
    static constexpr int PartBytes = 5000000;
    // Rejected batches kept for inspection.
    static constexpr int MaxRejectedFiles = 20;

    // Runs the start-up: new log files, the start record, the stored
    // measurement files, the timers and the "App" measurement. showData and
    // appProperties may be null (nothing is then connected or tagged).
    Logger(ShowData *showData, AppProperties *appProperties, QObject *parent = nullptr);
    Logger(ShowData *showData, AppProperties *appProperties, QObject *parent, const Options &options);
    // Adds a last "Uptime" measurement, writes every pending measurement and
    // internal record.
    ~Logger() override;

    // --- Command and internal logs ---------------------------------------

    // One command row, queued for the file and its copy. Values of
    // login and key members in data ("password", "usbkey", "access", ...)
    // are replaced by "***" before anything is kept or written.
    void addCommandLog(const QString &user, const QString &access, const QString &group,
                       const QString &command, const QString &data);
    // "zone-add-device" gives "zone"; a command without "-" is its own group.
    static QString commandGroup(const QString &command);
    // "zone-add-device" gives "add device"; empty parts are kept ("a--b"
    // gives " b"); empty without "-".
    static QString commandAction(const QString &command);
    // data with the values of credential members replaced by "***"; data
    // that is not a JSON object, or holds none, is returned as it is.
    static QString redactCommandData(const QString &data);

    // The user's log folder; copies start with the next new files.
    void setLogPath(const QString &path);
    QString logPath() const { return m_logPath; }
    void newCommandLogFile();
    void newInternalLogFile();
    QString commandLogPath() const { return m_commandLogPath; }
    QString commandLogCopyPath() const { return m_commandLogCopyPath; }
    QString internalLogPath() const { return m_internalLogPath; }
    QString internalLogCopyPath() const { return m_internalLogCopyPath; }
    // Returns once every row made so far is in its files (or failed); any
    // thread.
    void flushLogFiles();

    // Copies of the record lists, oldest first; any thread. A record stays
    // valid until maxRecordsInMemory newer records of its kind arrived:
    // readers in other threads use the value copies below instead.
    QList<CommandLogRecord *> commandRecords() const;
    QList<InternalLogRecord *> internalRecords() const;
    // Value copies of the newest `count` records (fewer when fewer are
    // kept), oldest first, taken under the records lock; any thread.
    QList<CommandLogRecord> newestCommandRecords(int count) const;
    QList<InternalLogRecord> newestInternalRecords(int count) const;

    // CSV of the log files: one field, one row ("\n" not included), and
    // the reverse. readCsv accepts "\n" and "\r\n" line ends and a last row
    // without one; a quote left open runs to the end of the text.
    static QString csvField(const QString &text);
    static QString csvRow(const QStringList &fields);
    static QList<QStringList> readCsv(const QByteArray &text);

    // --- Measurements ----------------------------------------------------

    // Posts line-protocol text to the default server.
    void uploadMeasurements(const QByteArray &text);
    // Posts line-protocol text to the user's server; dropped when none is
    // set or its URL is not http(s).
    void uploadCustomMeasurements(const QByteArray &text);
    // Stores every measurement waiting for the default server in this
    // session's backlog file (replaced whole, atomically, on every call; the
    // measurements stay in memory). An empty backlog removes the file.
    void writeMeasurements();
    // Sends the next stored measurement file to the default server.
    void uploadMeasurementFiles();

    QString dataFolder() const { return m_dataFolder; }
    QString measurementsFolder() const;
    QString rejectedFolder() const;
    QUrl defaultServerUrl() const { return m_defaultUrl; }
    // The stored file on its way to the default server; empty when none.
    QString uploadingFile() const { return m_uploadingFile; }
    int defaultPendingCount() const { return m_defaultLog.count(); }
    int customPendingCount() const { return m_customLog.count(); }
    int defaultUploadInterval() const;
    int customUploadInterval() const;

    // The logical lines of line-protocol text (without their "\n"): a line
    // break inside a quoted string field belongs to its line. Empty lines
    // are left out.
    static QList<QByteArray> splitLineProtocol(const QByteArray &text);

signals:
    void newCommandLog(Logger::CommandLogRecord *commsLogRecord);
    void newInternalLog(Logger::InternalLogRecord *internalLogRecord);
    // A reply of the default (custom false) or the user's server was
    // handled; status is the HTTP status, 0 when none arrived.
    void measurementReplyHandled(bool custom, int status);

public slots:
    // Routes a producer's measurements; the producer keeps its log.
    void processLog(MeasurementLog *measurement);
    // One internal record; its row is queued for the files.
    void processLog(QString from, QString to, QString data);
    // Save timer: writes the rows still queued when internal records were
    // made since the last save (flushLogFiles()); nothing otherwise.
    void saveInternalLog();
    // Size timer: new files for a primary file past the size limit.
    void checkLogSize();
    // Upload timers.
    void defaultUploadTick();
    void customUploadTick();

private slots:
    void defaultReplyFinished(QNetworkReply *reply);
    void customReplyFinished(QNetworkReply *reply);
    void uptimeReported(qlonglong totalTime, qlonglong sessionTime);

private:
    // logger.cpp
    QString startLogFile(const QString &folder, const QString &prefix, const QString &header) const;

    // logger_upload.cpp
    void setUpMeasurements();
    void postDefault(const QByteArray &text, const QString &file);
    void boundDefaultLog();
    void boundCustomLog();
    bool ensureMeasurementsFolder() const;

    // logger_files.cpp
    // Writes content to a new file named after the local date and time in
    // folder; returns its path, empty on failure.
    static QString createMeasurementFile(const QString &folder, const QByteArray &content);
    void setAside(const QByteArray &text, const QString &file);
    void pruneStoredFiles();
    void pruneRejectedFiles();

    Options m_options;
    QString m_dataFolder;
    std::unique_ptr<LogFileWriter> m_writer; // rows of both logs

    // Guards the two record lists. The worker appends and trims under it;
    // other threads only copy under it. Never held across file or network I/O.
    mutable QMutex m_recordsMutex;
    QList<CommandLogRecord *> m_commandRecords;
    QString m_commandLogPath;
    QString m_commandLogCopyPath;
    quint64 m_commandCounter = 0;
    QList<InternalLogRecord *> m_internalRecords;
    int m_unsavedInternal = 0; // worker thread only; internal rows made since the last save
    QString m_internalLogPath;
    QString m_internalLogCopyPath;
    quint64 m_internalCounter = 0;

    QPointer<ShowData> m_showData;
    QPointer<AppProperties> m_appProperties;
    QNetworkAccessManager *m_defaultManager = nullptr;
    QNetworkAccessManager *m_customManager = nullptr;
    MeasurementLog m_defaultLog;
    MeasurementLog m_customLog;
    QTimer *m_saveTimer = nullptr;
    QTimer *m_sizeTimer = nullptr;
    QTimer *m_defaultTimer = nullptr;
    QTimer *m_customTimer = nullptr;
    QString m_logPath;
    QString m_uploadingFile;

    QUrl m_defaultUrl;
    int m_defaultInFlight = 0; // default requests awaiting their reply (0 or 1)
    int m_customInFlight = 0;
    // This session's backlog file (written on failures and at stop); its
    // content is still in memory, so it is not sent while the logger runs.
    QString m_backlogFile;
    // Stored files wait that this session has not sent yet (a file upload
    // failed, or measurements were moved out of memory).
    bool m_storedFilesWaiting = false;
    QString m_warnedCustomUrl; // last refused custom URL, warned once
    // The servers' errors, reported once until the error changes or a
    // batch is taken again.
    ConditionReporter m_defaultServerReport;
    ConditionReporter m_customServerReport;
};

Q_DECLARE_METATYPE(Logger::CommandLogRecord *)
Q_DECLARE_METATYPE(Logger::InternalLogRecord *)
