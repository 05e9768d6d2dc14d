#pragma once

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>

class QSettings;
class QTimer;

// The application settings of an installation.
//
// This class currently holds only what the users and logins (`Access`), the
// back end's logger and the show link need: the installation id, the station name, the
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
    // --- Show link -------------------------------------------------------
    // Every getter may be called from any thread; every setter stores at
    // once.

    // The password front ends must send to this show server
    // ("appsettings/app-pass"). Only a salted keyed digest of it is kept and
    // stored ("b2:" + Base64 salt + ":" + Base64 digest); a value stored in
    // the clear by an older version is turned into that form at start.
    // The check is fast on purpose: it runs on the back end's thread for
    // every message, where a slow hash would let wrong passwords delay stops.
    bool requiresAppPass() const;
    // Exact, case-sensitive; time independent of where the texts differ.
    // False while no password is set.
    bool appPassMatches(const QString &password) const;
    // An empty password removes the requirement.
    void setAppPass(const QString &password);
    // The server address the front end connects to ("appsettings/link-ip",
    // "localhost" while none is stored). hasLinkIp: whether one was ever
    // stored (by the operator, or by the link choosing an announced server).
    QString linkIp() const;
    bool hasLinkIp() const;
    void setLinkIp(const QString &address);
    // Identifiers of the network configuration last used by the client link
    // and by the show server ("appsettings/client-link-id",
    // "appsettings/server-link-id").
    QString clientLinkId() const;
    void setClientLinkId(const QString &id);
    QString serverLinkId() const;
    void setServerLinkId(const QString &id);
    // The show server's last backup file ("appsettings/server-last-backup").
    QString serverLastBackup() const;
    void setServerLastBackup(const QString &path);

    // Asks for one uptime report: the 50 ms watcher then stops itself and
    // calls uptimeReport() once, in this object's thread.
    void requestUptimeReport();

    // Periods of the settings' own timers (ms).
    static constexpr int UptimeReportIntervalMs = 3600000;
    static constexpr int UptimeRequestWatchMs = 50;

signals:
    // The expanded backup folder, after a change of the user's backup folder
    // setting or of the logged-in user.
    void backupPathChanged(QString path);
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
    void loadAppPass(QSettings &settings);
    static QByteArray passwordDigest(const QByteArray &salt, const QString &password);
    static QString storedPassForm(const QByteArray &salt, const QByteArray &digest);

    QUuid m_appId;

    mutable QMutex m_mutex; // guards the three values below (read from any thread)
    QString m_appName;
    QString m_customLoggingUrl;
    QStringList m_artNetSources;
    QByteArray m_appPassSalt; // empty: no password
    QByteArray m_appPassDigest;
    QString m_linkIp;
    bool m_hasLinkIp = false;
    QString m_clientLinkId;
    QString m_serverLinkId;
    QString m_serverLastBackup;

    qint64 m_sessionStart = 0; // s since the epoch
    qint64 m_totalAtStart = 0; // s
    std::atomic_bool m_uptimeRequested{false};
    QTimer *m_uptimeTimer = nullptr;
    QTimer *m_requestWatcher = nullptr;
};
