#pragma once

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>

class QTimer;

// The application settings of an installation.
//
// This class currently holds only what the users and logins (`Access`) and
// the back end's logger need: the installation id, the station name, the
// user's own measurement server, the uptime reports and the log folder
// signal. The settings window, the user settings file and the remaining
// settings join it later.
//
// Thread: lives in the GUI thread, where its timers and signals run. The
// getters and requestUptimeReport() may be called from any thread (the back
// end reads them from the core worker thread).
class AppProperties : public QObject
{
    Q_OBJECT
public:
    explicit AppProperties(QObject *parent = nullptr);

    // The store of the application settings (every group: "appsettings",
    // "ltc", ...). Any thread; one object per use.
    static QSettings appSettings();

    // This installation's uuid, kept in the application settings under
    // "appsettings/app-id" and created on the first start. Cannot fail.
    QUuid appId() const { return m_appId; }
    // The same uuid in brace form ("{8-4-4-4-12}", lower-case hex digits).
    QString appIdText() const;

    // This station's name ("appsettings/app-name"); "TARVEL" followed by a
    // blank and the host name while none is stored.
    QString appName() const;
    // Stores the station name at once.
    void setAppName(const QString &name);

    // The whole URL of the user's own measurement server
    // ("appsettings/custom-logging-url"); empty when none is set.
    QString customLoggingUrl() const;
    // Stores the URL, only when it differs from the current one.
    void setCustomLoggingUrl(const QString &url);

    // The source addresses whose ArtDmx packets may move machinery
    // ("appsettings/artnet-sources", a list of address texts); empty accepts
    // every sender.
    QStringList artNetSources() const;
    // Stores the list and emits artNetSourcesChanged, only when it differs.
    void setArtNetSources(const QStringList &sources);

    // Asks for one uptime report: the 50 ms watcher then stops itself and
    // calls uptimeReport() once, in this object's thread.
    void requestUptimeReport();

    // Periods of the settings' own timers (ms).
    static constexpr int UptimeReportIntervalMs = 3600000;
    static constexpr int UptimeRequestWatchMs = 50;

signals:
    // The user's log folder after a change of the setting or of the
    // logged-in user, placeholders replaced, ending in "/".
    void logPathChanged(QString path);
    // Running time of this session and total running time of the
    // installation, both in s.
    void uptimeReport(qlonglong totalTime, qlonglong sessionTime);
    void artNetSourcesChanged(QStringList sources);

public slots:
    // Session time = s since this object was made; total = the total stored
    // when it was made + the session time. Stores the total under
    // "appsettings/uptime" and emits uptimeReport(total, session) in the
    // caller's thread.
    void uptimeReport();

private:
    QUuid m_appId;

    mutable QMutex m_mutex; // guards the three values below (read from any thread)
    QString m_appName;
    QString m_customLoggingUrl;
    QStringList m_artNetSources;

    qint64 m_sessionStart = 0; // s since the epoch
    qint64 m_totalAtStart = 0; // s
    std::atomic_bool m_uptimeRequested{false};
    QTimer *m_uptimeTimer = nullptr;
    QTimer *m_requestWatcher = nullptr;
};
