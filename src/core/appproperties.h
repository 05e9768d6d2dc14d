#pragma once

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>

class QSettings;
class QTimer;
class WindowConfig;

// The application settings of an installation.
//
// Two stores: station settings in the application's Qt settings (group
// "appsettings"), and the logged-in user's settings as one JSON object in
// "brx.ini" in the user's settings folder ("appsettings/default" while
// nobody is logged in). Folder templates name placeholders (%DOCUMENTS%,
// %DOWNLOADS%, %DESKTOP%, %USER%) expanded by expandPath().
//
// Thread: lives in the GUI thread, where its timers and signals run. The
// getters and requestUptimeReport() may be called from any thread (the back
// end reads them from the core worker thread).
class AppProperties : public QObject
{
    Q_OBJECT
public:
    enum AppMode { FullScreen = 0, SingleApp = 1, MultiApp = 2 };
    enum WindowMode { Floating = 0, Desktop = 1, Single = 2 };
    enum ThemeType { DefaultTheme = 0, DarkTheme = 1 };
    struct Theme
    {
        QString name;
        QString file;
        bool dark = true;
    };

    explicit AppProperties(QObject *parent = nullptr);
    // Saves a column-width report that still waits for its save.
    ~AppProperties() override;

    static AppMode appModeFromName(const QString &key);
    static QString appModeName(AppMode mode);
    static QString appModeText(AppMode mode);
    static WindowMode windowModeFromName(const QString &key);
    static QString windowModeName(WindowMode mode);
    static QString windowModeText(WindowMode mode);
    static ThemeType themeTypeFromName(const QString &key);
    static QString themeTypeName(ThemeType type);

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
    // Stores the station name at once; a text whose only "=" characters are
    // its last two (a Base64 tail) is ignored.
    void setAppName(const QString &name);
    // Stores the installation id ("appsettings/app-id", Base64 of its 16
    // bytes).
    void setAppId(const QUuid &id);
    bool debugConsole() const;
    void setDebugConsole(bool on);
    QString radioClientLinkId() const;
    void setRadioClientLinkId(const QString &id);
    QString radioServerLinkId() const;
    void setRadioServerLinkId(const QString &id);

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
    // ("appsettings/app-pass"), stored protected (DataProtection, key file
    // beside the settings). A clear value of an older version is accepted at
    // load and stored protected at once. A digest stored by an earlier
    // version ("b2:" salt ":" digest) cannot give the password back: it is
    // still required and checked until a new password is stored, and
    // appPass() is then empty. A protected value that no longer opens (key
    // file lost) also keeps a password required that nothing matches.
    // The check is fast on purpose: it runs on the back end's thread for
    // every message, where a slow hash would let wrong passwords delay stops.
    bool requiresAppPass() const;
    // The plain password (empty: none, or not recoverable, see above).
    QString appPass() const;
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

    // --- User settings (GUI thread; getters from any thread) ---------------
    QString userName() const;
    AppMode appMode() const;
    void setAppMode(AppMode mode);
    WindowMode windowMode() const;
    void setWindowMode(WindowMode mode);
    int appNumber() const;
    // Clamped to 1..5.
    void setAppNumber(int number);
    QString appFont() const;
    void setAppFont(const QString &font);
    QString theme() const;
    QString themeFile() const;
    bool isDarkTheme() const;
    QList<Theme> themes() const;
    QStringList themeNames() const;
    void setTheme(const QString &name);
    // Reads the theme list from the "*.qss" files of a folder (at
    // construction: "themes" beside the program) and selects "Dark" when
    // there is one.
    void loadThemes(const QString &folder);
    // The folder templates as stored.
    QString showPath() const;
    QString backupPath() const;
    QString libraryPath() const;
    QString recordsPath() const;
    QString logPath() const;
    QString appSettingsPath() const;
    void setShowPath(const QString &path);
    void setBackupPath(const QString &path);
    void setLibraryPath(const QString &path);
    void setRecordsPath(const QString &path);
    void setLogPath(const QString &path);
    void setAppSettingsPath(const QString &path);
    bool consoleActive() const;
    void setConsoleActive(bool on);
    bool mqttBrokerActive() const;
    void setMqttBrokerActive(bool on);
    bool combineTreeCues() const;
    void setCombineTreeCues(bool on);
    bool collisionDetection() const;
    void setCollisionDetection(bool on);
    QJsonObject radioClientSettings() const;
    void setRadioClientSettings(const QJsonObject &settings);
    // The column widths of the tables ("window-config"); GUI thread.
    WindowConfig *windowConfig() const { return m_windowConfig; }
    bool interfaceReloadPending() const;
    qint64 totalUptime() const;

    void reloadInterface();
    // Loads the settings of that user ("" after a logout), then emits the
    // five folder signals and, when a mode changed, doAppReload().
    void reloadForUser(const QString &userName);
    void saveSettingsFile();
    void saveAsDefault();
    void loadSettings();
    void loadSettingsFile(const QJsonObject &object);
    QJsonObject toJson() const;
    // Placeholders replaced; "" while the template needs a user and none is
    // logged in. The user name enters as one safe path component.
    QString expandPath(const QString &templ) const;
    static QString makeFolder(const QString &path);
    // The user name as one folder name: no separator, no "..", no leading
    // dot, no control character (each replaced by "_"); "" stays "".
    static QString safeUserComponent(const QString &userName);

    // Asks for one uptime report: the 50 ms watcher then stops itself and
    // calls uptimeReport() once, in this object's thread.
    void requestUptimeReport();

    // Periods of the settings' own timers (ms).
    static constexpr int UptimeReportIntervalMs = 3600000;
    static constexpr int UptimeRequestWatchMs = 50;

signals:
    void settingsChanged();
    void reloadFont();
    void doAppReload();
    void showPathChanged(QString path);
    void libraryExportPathChanged(QString path);
    void recordsPathChanged(QString path);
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
    void loadAppId(QSettings &settings);
    // Applies the user's settings file (or the default object).
    void loadUserObject();
    // The folder of the Qt settings file (the protection key lives there).
    static QString settingsFileFolder();
    void storeStation(const QString &key, const QVariant &value);
    QString settingsFolder() const;
    // Sets a folder template; emits signal with the expanded folder.
    void setFolder(QString AppProperties::*member, const QString &path,
                   void (AppProperties::*signal)(QString));
    template <typename T> bool storeUser(T AppProperties::*member, const T &value);
    static QByteArray passwordDigest(const QByteArray &salt, const QString &password);

    // GUI thread only, during construction and loading.
    bool m_loading = false;

    QUuid m_appId;

    // Guards every value below (getters run on any thread); never held
    // while a signal is emitted or a file is written.
    mutable QMutex m_mutex;
    QString m_appName;
    QString m_customLoggingUrl;
    QStringList m_artNetSources;
    QString m_appPass;
    QByteArray m_legacyPassSalt; // digest of an earlier version, see appPass
    QByteArray m_legacyPassDigest;
    bool m_appPassUnreadable = false;
    bool m_debugConsole = false;
    QString m_radioClientLinkId;
    QString m_radioServerLinkId;
    QString m_userName;
    AppMode m_appMode = MultiApp;
    WindowMode m_windowMode = Single;
    int m_appNumber = 1;
    QString m_appFont = QStringLiteral("Arial,12,-1,7,50,0,0,0,0,0");
    QString m_theme;
    QString m_themeFile;
    bool m_darkTheme = true;
    QList<Theme> m_themes;
    QString m_showPath = QStringLiteral("%DOCUMENTS%/TARVEL/%USER%/Shows/");
    QString m_backupPath = QStringLiteral("%DOCUMENTS%/TARVEL/%USER%/Backups/");
    QString m_recordsPath = QStringLiteral("%DOCUMENTS%/TARVEL/%USER%/Records/");
    QString m_libraryPath = QStringLiteral("%DOCUMENTS%/TARVEL/%USER%/Libraries/");
    QString m_logPath = QStringLiteral("%DOCUMENTS%/TARVEL/%USER%/Logs/");
    QString m_appSettingsPath = QStringLiteral("%DOCUMENTS%/TARVEL/%USER%/Settings/");
    bool m_consoleActive = false;
    bool m_mqttBrokerActive = false;
    bool m_combineTreeCues = false;
    bool m_collisionDetection = false;
    QJsonObject m_radioClientSettings;
    WindowConfig *m_windowConfig = nullptr; // child
    bool m_reloadPending = false;
    QString m_linkIp = QStringLiteral("localhost");
    bool m_hasLinkIp = false;
    QString m_clientLinkId;
    QString m_serverLinkId;
    QString m_serverLastBackup;

    qint64 m_sessionStart = 0; // s since the epoch
    qint64 m_totalAtStart = 0; // s
    qint64 m_total = 0;        // s, guarded by m_mutex
    std::atomic_bool m_uptimeRequested{false};
    QTimer *m_uptimeTimer = nullptr;
    QTimer *m_requestWatcher = nullptr;
};
