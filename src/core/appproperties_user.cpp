// The user's settings of AppProperties: the settings file, folder templates,
// themes and the interface modes.
#include "core/appproperties.h"

#include "core/windowconfig.h"
#include "platform/logcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <QtGui/private/qcssparser_p.h>

namespace {
const char *const kAppPropertiesUserPrefix = "AppProperties:";
const QString kDefaultKey = QStringLiteral("appsettings/default");
const QString kUserFileName = QStringLiteral("brx.ini");

// One row per enum value, in enum order: the name and text lookups use the mode itself as the row
// index, so a new mode must be added at the matching place.
struct ModeKey
{
    int mode;
    const char *key;
    const char *text;
};
const ModeKey kAppModes[] = {
    {0, "full-screen", "Full Screen"}, {1, "single-app", "Single App"}, {2, "multi-app", "Multi-App"}};
const ModeKey kWindowModes[] = {
    {0, "floating", "Floating Window"}, {1, "desktop", "Desktop Window"}, {2, "single", "Single Window"}};

// True only for a value that converts to the number 1; a stored text "true" converts to 0 and does
// not count.
bool legacyFlag(const QString &key)
{
    const QSettings settings = AppProperties::appSettings();
    return settings.contains(key) && settings.value(key).toInt() == 1;
}
} // namespace

// Any unknown text, an empty one included, gives SingleApp, although a fresh object starts in
// MultiApp.
AppProperties::AppMode AppProperties::appModeFromName(const QString &key)
{
    if (key == QLatin1String("full-screen"))
        return FullScreen;
    if (key == QLatin1String("multi-app"))
        return MultiApp;
    return SingleApp;
}

QString AppProperties::appModeName(AppMode mode)
{
    // The bound keeps a number outside the enum within the table: 7 reads row 2, "multi-app", and
    // -1 reads row 0.
    return QLatin1String(kAppModes[qBound(0, int(mode), 2)].key);
}

QString AppProperties::appModeText(AppMode mode)
{
    return QLatin1String(kAppModes[qBound(0, int(mode), 2)].text);
}

// Unknown text gives Desktop here, while a fresh object starts with Single.
AppProperties::WindowMode AppProperties::windowModeFromName(const QString &key)
{
    if (key == QLatin1String("floating"))
        return Floating;
    if (key == QLatin1String("single"))
        return Single;
    return Desktop;
}

QString AppProperties::windowModeName(WindowMode mode)
{
    return QLatin1String(kWindowModes[qBound(0, int(mode), 2)].key);
}

QString AppProperties::windowModeText(WindowMode mode)
{
    return QLatin1String(kWindowModes[qBound(0, int(mode), 2)].text);
}

AppProperties::ThemeType AppProperties::themeTypeFromName(const QString &key)
{
    return key == QLatin1String("dark") ? DarkTheme : DefaultTheme;
}

QString AppProperties::themeTypeName(ThemeType type)
{
    return type == DarkTheme ? QStringLiteral("dark") : QStringLiteral("default");
}

// --- Getters -----------------------------------------------------------------

#define LOCKED_GETTER(Type, name, member)                                                                    \
    Type AppProperties::name() const                                                                         \
    {                                                                                                        \
        QMutexLocker lock(&m_mutex);                                                                         \
        return member;                                                                                       \
    }
// Each getter copies its member while the lock is held, so the caller's value stays intact when a
// setter runs later. Types nested in the class need their full name here, as the return type
// stands outside the class scope. Code that already holds m_mutex must read the member directly
// instead.
LOCKED_GETTER(QString, userName, m_userName)
LOCKED_GETTER(AppProperties::AppMode, appMode, m_appMode)
LOCKED_GETTER(AppProperties::WindowMode, windowMode, m_windowMode)
LOCKED_GETTER(int, appNumber, m_appNumber)
LOCKED_GETTER(QString, appFont, m_appFont)
LOCKED_GETTER(QString, theme, m_theme)
LOCKED_GETTER(QString, themeFile, m_themeFile)
LOCKED_GETTER(bool, isDarkTheme, m_darkTheme)
LOCKED_GETTER(QList<AppProperties::Theme>, themes, m_themes)
LOCKED_GETTER(QString, showPath, m_showPath)
LOCKED_GETTER(QString, backupPath, m_backupPath)
LOCKED_GETTER(QString, libraryPath, m_libraryPath)
LOCKED_GETTER(QString, recordsPath, m_recordsPath)
LOCKED_GETTER(QString, logPath, m_logPath)
LOCKED_GETTER(QString, appSettingsPath, m_appSettingsPath)
LOCKED_GETTER(bool, consoleActive, m_consoleActive)
LOCKED_GETTER(bool, mqttBrokerActive, m_mqttBrokerActive)
LOCKED_GETTER(bool, combineTreeCues, m_combineTreeCues)
LOCKED_GETTER(bool, collisionDetection, m_collisionDetection)
LOCKED_GETTER(QJsonObject, radioClientSettings, m_radioClientSettings)
LOCKED_GETTER(bool, interfaceReloadPending, m_reloadPending)
#undef LOCKED_GETTER

QStringList AppProperties::themeNames() const
{
    QStringList names;
    // themes() returns a copy taken under the lock, so the loop runs without it.
    for (const Theme &theme : themes())
        names << theme.name;
    return names;
}

// --- Setters -------------------------------------------------------------------

template <typename T> bool AppProperties::storeUser(T AppProperties::*member, const T &value)
{
    {
        QMutexLocker lock(&m_mutex);
        // An equal value ends here with false: nothing is written, and callers skip their reload
        // mark or signal. This also keeps loading from rewriting the file for values that are
        // already in force.
        if (this->*member == value)
            return false;
        this->*member = value;
    }
    // The block above has released the lock, which is necessary because saving locks the mutex
    // again in appSettingsPath() and toJson().
    saveSettingsFile();
    return true;
}

void AppProperties::setAppMode(AppMode mode)
{
    // Only a real change marks the interface for a reload; the reload itself waits for
    // reloadInterface() or the end of reloadForUser().
    if (storeUser(&AppProperties::m_appMode, mode))
        m_reloadPending = true;
}

void AppProperties::setWindowMode(WindowMode mode)
{
    if (storeUser(&AppProperties::m_windowMode, mode))
        m_reloadPending = true;
}

void AppProperties::setAppNumber(int number)
{
    // Clamped before the comparison, so 9 becomes 5 and is no change when 5 is already set; 0
    // becomes 1.
    if (storeUser(&AppProperties::m_appNumber, qBound(1, number, 5)))
        m_reloadPending = true;
}

void AppProperties::setAppFont(const QString &font)
{
    if (!storeUser(&AppProperties::m_appFont, font))
        return;
    m_reloadPending = true;
    emit reloadFont();
}

void AppProperties::setTheme(const QString &name)
{
    {
        QMutexLocker lock(&m_mutex);
        if (name == m_theme)
            return;
        // Name, file and dark flag change together under one lock, so that they fit each other. A
        // name missing from the list leaves all three as they are.
        for (const Theme &theme : qAsConst(m_themes)) {
            if (theme.name == name) {
                m_theme = theme.name;
                m_themeFile = theme.file;
                m_darkTheme = theme.dark;
            }
        }
    }
    saveSettingsFile();
}

// The common path of the folder setters. The template is stored and saved with its placeholders,
// while the folder is created and announced in expanded form. An unchanged template creates and
// emits nothing, which is why reloadForUser announces the folders itself. The signal pointer may
// be null.
void AppProperties::setFolder(QString AppProperties::*member, const QString &path,
                              void (AppProperties::*signal)(QString))
{
    if (!storeUser(member, path))
        return;
    // Empty when the template contains %USER% and nobody is logged in; makeFolder then creates
    // nothing, and the signal carries the empty text.
    const QString folder = makeFolder(expandPath(path));
    if (signal)
        emit(this->*signal)(folder);
}

void AppProperties::setShowPath(const QString &path)
{
    setFolder(&AppProperties::m_showPath, path, &AppProperties::showPathChanged);
}

void AppProperties::setBackupPath(const QString &path)
{
    setFolder(&AppProperties::m_backupPath, path, &AppProperties::backupPathChanged);
}

void AppProperties::setLibraryPath(const QString &path)
{
    setFolder(&AppProperties::m_libraryPath, path, &AppProperties::libraryExportPathChanged);
}

void AppProperties::setRecordsPath(const QString &path)
{
    setFolder(&AppProperties::m_recordsPath, path, &AppProperties::recordsPathChanged);
}

void AppProperties::setLogPath(const QString &path)
{
    setFolder(&AppProperties::m_logPath, path, &AppProperties::logPathChanged);
}

void AppProperties::setAppSettingsPath(const QString &path)
{
    // storeUser sets the new template before it saves, so this save already goes to the new
    // folder.
    setFolder(&AppProperties::m_appSettingsPath, path, nullptr);
}

void AppProperties::setConsoleActive(bool on)
{
    storeUser(&AppProperties::m_consoleActive, on);
}

void AppProperties::setMqttBrokerActive(bool on)
{
    storeUser(&AppProperties::m_mqttBrokerActive, on);
}

void AppProperties::setCombineTreeCues(bool on)
{
    storeUser(&AppProperties::m_combineTreeCues, on);
}

void AppProperties::setCollisionDetection(bool on)
{
    storeUser(&AppProperties::m_collisionDetection, on);
}

// Saves on every call, because the new object is not compared with the old one.
void AppProperties::setRadioClientSettings(const QJsonObject &settings)
{
    {
        QMutexLocker lock(&m_mutex);
        m_radioClientSettings = settings;
    }
    saveSettingsFile();
}

void AppProperties::reloadInterface()
{
    // Cleared before the signal, so a slot that asks interfaceReloadPending() gets false.
    m_reloadPending = false;
    emit doAppReload();
}

// --- Folders -------------------------------------------------------------------

QString AppProperties::safeUserComponent(const QString &userName)
{
    // Keeps the user name within one folder level. For example "ops/1" becomes "ops_1", and "../x"
    // first becomes ".._x" and then "_._x".
    QString safe;
    for (const QChar c : userName)
        safe += (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
                    ? QLatin1Char('_')
                    : c;
    // Replacing the first dot alone is enough to turn "." and ".." into ordinary names; an empty
    // name does not enter here, so index 0 exists.
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    return safe;
}

QString AppProperties::expandPath(const QString &templ) const
{
    // Only a whole folder name "Tar-Vel" of the template is the older
    // product folder.
    QStringList parts = templ.split(QLatin1Char('/'));
    // Done before the placeholders are filled in, so a folder of that name inside the real
    // documents path is left alone. "My Tar-Vel" is a different part and stays too.
    for (QString &part : parts) {
        if (part == QLatin1String("Tar-Vel"))
            part = QStringLiteral("TARVEL");
    }
    QString path = parts.join(QLatin1Char('/'));
    path.replace(QLatin1String("%DOCUMENTS%"),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    path.replace(QLatin1String("%DOWNLOADS%"),
                 QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    path.replace(QLatin1String("%DESKTOP%"),
                 QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    if (!path.contains(QLatin1String("%USER%")))
        return path;
    // The user name is inserted last. Placed earlier, a name containing a text such as "%DESKTOP%"
    // would itself be expanded.
    const QString user = safeUserComponent(userName());
    // An empty result tells callers that there is no folder yet; leaving the name out would make a
    // folder shared by all users.
    if (user.isEmpty())
        return QString();
    return path.replace(QLatin1String("%USER%"), user);
}

QString AppProperties::makeFolder(const QString &path)
{
    // The empty path is tested first because QDir takes it as the current directory. If creation
    // fails, only a warning follows and the path is returned all the same, so the caller's own
    // file access has to handle the error.
    if (!path.isEmpty() && !QDir(path).exists() && !QDir().mkpath(path))
        qCWarning(lcCore) << kAppPropertiesUserPrefix << "cannot create the folder" << path;
    return path;
}

QString AppProperties::settingsFolder() const
{
    // Empty means that the settings belong in the default entry of the application store;
    // saveSettingsFile and loadUserObject both decide by this.
    return makeFolder(expandPath(appSettingsPath()));
}

// --- Settings file -------------------------------------------------------------

QJsonObject AppProperties::toJson() const
{
    // One lock covers the whole object, so a change from another thread cannot leave it half old
    // and half new. The members are read directly, since the public getters would lock again.
    // Modes are written as key texts, which loadSettingsFile turns back with the matching FromName
    // methods.
    QMutexLocker lock(&m_mutex);
    return QJsonObject{{"window-mode", windowModeName(m_windowMode)},
                       {"app-mode", appModeName(m_appMode)},
                       {"app-number", m_appNumber},
                       {"app-font", m_appFont},
                       {"theme", m_theme},
                       {"show-path", m_showPath},
                       {"backup-path", m_backupPath},
                       {"library-path", m_libraryPath},
                       {"records-path", m_recordsPath},
                       {"log-path", m_logPath},
                       {"appsettings-path", m_appSettingsPath},
                       {"console-active", m_consoleActive},
                       {"mqtt-broker-active", m_mqttBrokerActive},
                       {"combine-tree-cues", m_combineTreeCues},
                       {"collision-detection", m_collisionDetection},
                       {"window-config", m_windowConfig->tableProperties()},
                       {"radio-client", m_radioClientSettings}};
}

// Must be called without m_mutex held, as the path getter and toJson() both take it. Writes all
// user settings each time, however small the change.
void AppProperties::saveSettingsFile()
{
    const QString folder = settingsFolder();
    if (folder.isEmpty()) {
        saveAsDefault();
    } else {
        // QSaveFile writes to a temporary file and replaces the real one in commit(). If a step
        // fails, the earlier file stays complete.
        QSaveFile file(QDir(folder).filePath(kUserFileName));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
            file.write(QJsonDocument(toJson()).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
            qCWarning(lcCore) << kAppPropertiesUserPrefix << "cannot write" << file.fileName()
                              << file.errorString();
    }
    emit settingsChanged();
}

// Keeps the whole object as one JSON text under a single key. Called while a user is logged in, it
// makes that user's settings the ones loaded when no settings folder can be formed.
void AppProperties::saveAsDefault()
{
    appSettings().setValue(kDefaultKey,
                           QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Indented)));
    emit settingsChanged();
}

void AppProperties::loadUserObject()
{
    const QString folder = settingsFolder();
    QByteArray text;
    if (!folder.isEmpty()) {
        QFile file(QDir(folder).filePath(kUserFileName));
        // A user without a file leaves the text empty, which is no error: no warning follows, and
        // the values in memory stay unless an older key sets one.
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            text = file.readAll();
    } else {
        const QSettings settings = appSettings();
        // Nothing has been saved as default yet, so the values in memory stay in force.
        if (!settings.contains(kDefaultKey))
            return;
        text = settings.value(kDefaultKey).toString().toUtf8();
    }
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!text.isEmpty() && !document.isObject())
        qCWarning(lcCore) << kAppPropertiesUserPrefix
                          << "the user settings are not a JSON object; older keys only";
    // For unreadable text the document is null and object() gives an empty object, so the call
    // still applies the older keys.
    loadSettingsFile(document.object());
}

// Each key is taken only when it has the expected JSON type; a missing or mistyped one leaves the
// present value. Every accepted change is saved at once, but the object was read completely
// beforehand, so these saves cannot disturb the keys still to come.
void AppProperties::loadSettingsFile(const QJsonObject &object)
{
    // Does for any member what the mode setters do for theirs: store, save and mark a reload when
    // the value really changed.
    auto apply = [this](auto AppProperties::*member, auto value) {
        if (storeUser(member, value))
            m_reloadPending = true;
    };
    // The key in the object wins, and the older flag counts only when that key is absent or not a
    // string. With "window-mode" set to "single", a stored floating flag has no effect.
    const QJsonValue windowMode = object.value("window-mode");
    if (windowMode.isString())
        apply(&AppProperties::m_windowMode, windowModeFromName(windowMode.toString()));
    else if (legacyFlag(QStringLiteral("appsettings/floating")))
        apply(&AppProperties::m_windowMode, Floating);
    const QJsonValue appMode = object.value("app-mode");
    if (appMode.isString())
        apply(&AppProperties::m_appMode, appModeFromName(appMode.toString()));
    else if (legacyFlag(QStringLiteral("appsettings/fullscreen")))
        apply(&AppProperties::m_appMode, FullScreen);
    if (object.value("theme").isString())
        setTheme(object.value("theme").toString());
    const QJsonValue console = object.value("console-active");
    if (console.isBool())
        setConsoleActive(console.toBool());
    else if (legacyFlag(QStringLiteral("appsettings/console-mode")))
        setConsoleActive(true);
    if (object.value("mqtt-broker-active").isBool())
        setMqttBrokerActive(object.value("mqtt-broker-active").toBool());
    if (object.value("combine-tree-cues").isBool())
        setCombineTreeCues(object.value("combine-tree-cues").toBool());
    // toInt() gives 0 for a number with a fraction, so 2.5 ends as 1 after the clamp in
    // setAppNumber.
    if (object.value("app-number").isDouble())
        setAppNumber(object.value("app-number").toInt());
    if (object.value("app-font").isString())
        setAppFont(object.value("app-font").toString());
    // Going through the public setters means that a changed folder is also created and announced
    // while loading.
    const struct
    {
        const char *key;
        void (AppProperties::*setter)(const QString &);
    } folders[] = {{"show-path", &AppProperties::setShowPath},
                   {"backup-path", &AppProperties::setBackupPath},
                   {"library-path", &AppProperties::setLibraryPath},
                   {"records-path", &AppProperties::setRecordsPath},
                   {"log-path", &AppProperties::setLogPath}};
    for (const auto &folder : folders) {
        if (object.value(folder.key).isString())
            (this->*folder.setter)(object.value(folder.key).toString());
    }
    // Taken only while nobody is logged in. For a logged-in user this path has already located the
    // file being read, and changing it here would send later saves elsewhere.
    if (object.value("appsettings-path").isString() && userName().isEmpty())
        setAppSettingsPath(object.value("appsettings-path").toString());
    if (object.value("window-config").isObject())
        m_windowConfig->setTableProperties(object.value("window-config").toObject());
    if (object.value("radio-client").isObject())
        setRadioClientSettings(object.value("radio-client").toObject());
}

void AppProperties::reloadForUser(const QString &userName)
{
    {
        QMutexLocker lock(&m_mutex);
        // Set before loading, since the name decides which folder the settings are read from.
        m_userName = userName;
    }
    // Drops marks from earlier changes, so that the test at the end reacts only to what this load
    // changes.
    m_reloadPending = false;
    loadSettings();
    // The five folders are announced even when their templates are unchanged. Two users may share
    // "%DOCUMENTS%/TARVEL/%USER%/Shows/", for which setShowPath sees no change, yet the expanded
    // folders differ. After a logout such a folder is announced as an empty text.
    emit showPathChanged(makeFolder(expandPath(showPath())));
    emit backupPathChanged(makeFolder(expandPath(backupPath())));
    emit libraryExportPathChanged(makeFolder(expandPath(libraryPath())));
    emit recordsPathChanged(makeFolder(expandPath(recordsPath())));
    emit logPathChanged(makeFolder(expandPath(logPath())));
    if (m_reloadPending) {
        m_reloadPending = false;
        emit doAppReload();
    }
}

// --- Themes --------------------------------------------------------------------

namespace {
// The "dark-mode" flag of a style sheet's QMainWindow rules; `dark` is left
// as it is when the sheet does not parse or says nothing.
void readDarkMode(const QString &text, bool *dark)
{
    QCss::Parser parser(text);
    QCss::StyleSheet sheet;
    if (!parser.parse(&sheet))
        return;
    // The parsed sheet keeps rules in more than one place, so those listed by element name are
    // added to the general ones before the search.
    QVector<QCss::StyleRule> rules = sheet.styleRules;
    for (auto it = sheet.nameIndex.cbegin(); it != sheet.nameIndex.cend(); ++it)
        rules << it.value();
    for (const QCss::StyleRule &rule : qAsConst(rules)) {
        bool mainWindow = false;
        for (const QCss::Selector &selector : rule.selectors) {
            // Accepts the plain selector only: "QMainWindow { dark-mode: true; }" counts, while
            // "QMainWindow QLabel" consists of two basic selectors and is passed over.
            if (selector.basicSelectors.size() == 1 &&
                selector.basicSelectors.first().elementName == QLatin1String("QMainWindow"))
                mainWindow = true;
        }
        if (!mainWindow)
            continue;
        for (const QCss::Declaration &declaration : rule.declarations) {
            if (declaration.d->property != QLatin1String("dark-mode") || declaration.d->values.isEmpty())
                continue;
            // Any text other than "true" or "false" leaves the flag as it was.
            const QString value = declaration.d->values.first().variant.toString();
            if (value == QLatin1String("true"))
                *dark = true;
            else if (value == QLatin1String("false"))
                *dark = false;
        }
    }
}
} // namespace

void AppProperties::loadThemes(const QString &folderPath)
{
    const QDir folder(folderPath);
    const QStringList files =
        folder.entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    QList<Theme> themes;
    for (const QString &name : files) {
        Theme theme;
        // Only the part before the first dot is the name, so "Dark.qss" and "Dark.v2.qss" are both
        // called "Dark".
        theme.name = name.section(QLatin1Char('.'), 0, 0);
        theme.file = folder.path() + QLatin1Char('/') + name;
        QFile file(theme.file);
        // A sheet that cannot be opened still enters the list, with the dark flag at its default,
        // true.
        if (file.open(QIODevice::ReadOnly))
            readDarkMode(QString::fromUtf8(file.readAll()), &theme.dark);
        themes << theme;
    }
    // Taken only after the files are read, so getters in other threads do not wait for the disk.
    QMutexLocker lock(&m_mutex);
    m_themes = themes;
    // Without a theme called "Dark" the current selection stays, which is empty at construction.
    // If several files carry that name, the last in sorted order is selected.
    for (const Theme &theme : qAsConst(themes)) {
        if (theme.name == QLatin1String("Dark")) {
            m_theme = theme.name;
            m_themeFile = theme.file;
            m_darkTheme = theme.dark;
        }
    }
}
