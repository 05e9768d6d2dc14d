/*
 * Keeps the settings of one installation in the application's QSettings store and holds copies in
 * members for quick reads. Construction prepares the uptime count, the window configuration and
 * the themes, then loads stored values, largely through the setters that later changes use. A
 * typical setter changes its member under m_mutex, releases the lock, and calls storeStation,
 * which writes the value and emits settingsChanged. The password takes a longer path, because its
 * stored text may be protected, a salted digest or plain. Uptime reports come from an hourly
 * timer, or from a flag that a faster timer polls.
 */
#include "core/appproperties.h"

#include "core/systemconfig.h"
#include "core/windowconfig.h"
#include "platform/dataprotection/dataprotection.h"
#include "platform/logcategories.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>
#include <QTimer>

#include <sodium.h>

namespace {
const char *const kAppPropertiesPrefix = "AppProperties:";
const QString kAppIdKey = QStringLiteral("appsettings/app-id");
const QString kAppNameKey = QStringLiteral("appsettings/app-name");
const QString kCustomLoggingUrlKey = QStringLiteral("appsettings/custom-logging-url");
const QString kArtNetSourcesKey = QStringLiteral("appsettings/artnet-sources");
const QString kUptimeKey = QStringLiteral("appsettings/uptime");
const QString kAppPassKey = QStringLiteral("appsettings/app-pass");
const QString kLinkIpKey = QStringLiteral("appsettings/link-ip");
const QString kClientLinkIdKey = QStringLiteral("appsettings/client-link-id");
const QString kServerLinkIdKey = QStringLiteral("appsettings/server-link-id");
const QString kServerLastBackupKey = QStringLiteral("appsettings/server-last-backup");
const QString kRadioClientLinkIdKey = QStringLiteral("appsettings/radio-client-link-id");
const QString kRadioServerLinkIdKey = QStringLiteral("appsettings/radio-server-link-id");
// Read by loadSettings only when the newer key is absent; setServerLastBackup then writes the path
// under the newer key.
const QString kOldLastBackupKey = QStringLiteral("serversettings/lastbackup");
const QString kDebugConsoleKey = QStringLiteral("appsettings/debug-console");
} // namespace

// QSettings cannot be copied, so the object has to be built in the return statement itself, where
// C++17 creates it directly in the caller. Objects opened on the same store within one process see
// each other's changes at once, which lets loadSettings keep its own object open while the setters
// write through others.
QSettings AppProperties::appSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                     SystemConfig::applicationName());
}

AppProperties::AppProperties(QObject *parent) : QObject(parent)
{
    QSettings settings = appSettings();

    m_sessionStart = QDateTime::currentSecsSinceEpoch();
    // With nothing stored the count starts at 0, and the key is first written by uptimeReport().
    if (settings.contains(kUptimeKey)) {
        bool ok = false;
        m_totalAtStart = settings.value(kUptimeKey).toLongLong(&ok);
        if (!ok || m_totalAtStart < 0) {
            qCWarning(lcCore) << kAppPropertiesPrefix
                              << "stored uptime is not a number of seconds; counted from 0";
            m_totalAtStart = 0;
        }
        settings.setValue(kUptimeKey, m_totalAtStart);
        emit settingsChanged();
    }
    m_uptimeTimer = new QTimer(this);
    // The empty qOverload picks the slot without arguments; the signal of the same name takes two.
    connect(m_uptimeTimer, &QTimer::timeout, this, qOverload<>(&AppProperties::uptimeReport));
    m_uptimeTimer->start(UptimeReportIntervalMs);

    // Only a provisional id: loadAppId replaces it with the stored one, or stores it when there is
    // none to use.
    m_appId = QUuid::createUuid();
    m_appName = QStringLiteral("TARVEL ") + QSysInfo::machineHostName();
    m_artNetSources = settings.value(kArtNetSourcesKey).toStringList();
    // Has to exist before loadSettings, because loading a changed user setting saves at once, and
    // toJson() reads the tables from this object.
    m_windowConfig = new WindowConfig(this);
    connect(m_windowConfig, &WindowConfig::saveTableProperty, this, [this] { saveSettingsFile(); });
    // Comes before loadSettings, since setTheme can select only names that are already in the
    // theme list.
    loadThemes(QCoreApplication::applicationDirPath() + QStringLiteral("/themes"));
    loadSettings();

    m_requestWatcher = new QTimer(this);
    connect(m_requestWatcher, &QTimer::timeout, this, [this] {
        // The exchange reads and clears the flag in one step, so a request set from another thread
        // just after it is not lost but stays for the next tick.
        if (!m_uptimeRequested.exchange(false))
            return;
        m_requestWatcher->stop();
        uptimeReport();
    });
    m_requestWatcher->start(UptimeRequestWatchMs);

    QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // Renames the older folder only when the new one does not exist yet, so two folders are never
    // merged.
    if (documents.exists(QStringLiteral("Tar-Vel")) && !documents.exists(QStringLiteral("TARVEL")))
        documents.rename(QStringLiteral("Tar-Vel"), QStringLiteral("TARVEL"));
}

AppProperties::~AppProperties()
{
    // Has to happen here: child objects are deleted by the QObject destructor, when the mutex and
    // strings that a save reads are already gone.
    m_windowConfig->flush();
}

// Call it without holding m_mutex. A slot connected to settingsChanged may run directly and call a
// getter, which would lock the same non-recursive mutex again and hang.
void AppProperties::storeStation(const QString &key, const QVariant &value)
{
    appSettings().setValue(key, value);
    emit settingsChanged();
}

// Tells the two stored forms apart by decoded length. Base64 of an id decodes to 16 bytes, whereas
// the brace form has 32 hex digits, all valid Base64 characters, and decodes to 24 bytes once
// braces and dashes are skipped. The brace form is then parsed as text and stored again as Base64.
void AppProperties::loadAppId(QSettings &settings)
{
    const QVariant stored = settings.value(kAppIdKey);
    const QByteArray bytes = QByteArray::fromBase64(stored.toString().toLatin1());
    QUuid id = bytes.size() == 16 ? QUuid::fromRfc4122(bytes) : QUuid::fromString(stored.toString());
    if (id.isNull()) {
        if (stored.isValid())
            qCWarning(lcCore) << kAppPropertiesPrefix
                              << "stored installation id is not a uuid; a new one is made";
        setAppId(m_appId);
    } else if (bytes.size() != 16) {
        setAppId(id); // brace form of an earlier version
    } else {
        m_appId = id;
    }
}

void AppProperties::setAppId(const QUuid &id)
{
    m_appId = id;
    storeStation(kAppIdKey, QString::fromLatin1(id.toRfc4122().toBase64()));
}

QString AppProperties::appIdText() const
{
    return m_appId.toString(QUuid::WithBraces);
}

QString AppProperties::appName() const
{
    QMutexLocker lock(&m_mutex);
    return m_appName;
}

void AppProperties::setAppName(const QString &name)
{
    // A name whose only "=" characters are its last two looks like the
    // Base64 text of an id stored in its place by an older version.
    const QStringList parts = name.split(QLatin1Char('='));
    // "abc==" splits into "abc", "" and "" and is refused; "a=b" gives two parts and "a=b=" has a
    // filled middle part, so both are accepted.
    if (parts.size() == 3 && parts.at(1).isEmpty() && parts.at(2).isEmpty())
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_appName = name;
    }
    storeStation(kAppNameKey, name);
}

bool AppProperties::debugConsole() const
{
    QMutexLocker lock(&m_mutex);
    return m_debugConsole;
}

void AppProperties::setDebugConsole(bool on)
{
    {
        QMutexLocker lock(&m_mutex);
        m_debugConsole = on;
    }
    storeStation(kDebugConsoleKey, on);
}

QString AppProperties::customLoggingUrl() const
{
    QMutexLocker lock(&m_mutex);
    return m_customLoggingUrl;
}

void AppProperties::setCustomLoggingUrl(const QString &url)
{
    {
        QMutexLocker lock(&m_mutex);
        if (url == m_customLoggingUrl)
            return;
        m_customLoggingUrl = url;
    }
    storeStation(kCustomLoggingUrlKey, url);
}

QStringList AppProperties::artNetSources() const
{
    QMutexLocker lock(&m_mutex);
    return m_artNetSources;
}

void AppProperties::setArtNetSources(const QStringList &sources)
{
    {
        QMutexLocker lock(&m_mutex);
        if (sources == m_artNetSources)
            return;
        m_artNetSources = sources;
    }
    storeStation(kArtNetSourcesKey, sources);
    // Emitted after the lock is released and the list is stored, so a slot can call
    // artNetSources() and gets the new list.
    emit artNetSourcesChanged(sources);
}

void AppProperties::requestUptimeReport()
{
    // The flag is set before the start is queued. If the watcher is just serving an earlier
    // request, the queued start runs after its stop() and wakes it again.
    m_uptimeRequested = true;
    // The watcher stops itself after serving a request; a later request (a
    // back end started again) wakes it in its own thread.
    QMetaObject::invokeMethod(m_requestWatcher, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void AppProperties::uptimeReport()
{
    // A clock set back during the session would give a negative time; it is counted as 0.
    const qint64 session = qMax<qint64>(0, QDateTime::currentSecsSinceEpoch() - m_sessionStart);
    // Built from the total at start each time, not from the last report, so frequent reports count
    // nothing twice. With 7200 s stored, a report after 3600 s gives 10800 and one after 7200 s
    // gives 14400.
    const qint64 total = m_totalAtStart + session;
    {
        QMutexLocker lock(&m_mutex);
        m_total = total;
    }
    storeStation(kUptimeKey, total);
    emit uptimeReport(total, session);
}

namespace {
// The value arrives as a reference, so the copy is made by the return statement while the lock is
// held. Passing a copy instead would read the member before locking.
QString lockedRead(QMutex &mutex, const QString &value)
{
    QMutexLocker lock(&mutex);
    return value;
}

void lockedSet(QMutex &mutex, QString &member, const QString &value)
{
    QMutexLocker lock(&mutex);
    member = value;
}
} // namespace

bool AppProperties::requiresAppPass() const
{
    QMutexLocker lock(&m_mutex);
    // A digest or an unreadable value also counts, so a password that cannot be recovered does not
    // turn into no password.
    return !m_appPass.isEmpty() || !m_legacyPassSalt.isEmpty() || m_appPassUnreadable;
}

QString AppProperties::appPass() const
{
    QMutexLocker lock(&m_mutex);
    return m_appPass;
}

bool AppProperties::appPassMatches(const QString &password) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_legacyPassSalt.isEmpty()) {
        // With only a digest on hand, the given password is hashed with the stored salt and the
        // results are compared. loadAppPass has checked both sizes, so the lengths agree.
        const QByteArray digest = passwordDigest(m_legacyPassSalt, password);
        return digest.size() == m_legacyPassDigest.size() &&
               sodium_memcmp(digest.constData(), m_legacyPassDigest.constData(), size_t(digest.size())) == 0;
    }
    // An empty m_appPass matches nothing, not even an empty text. Callers have to ask
    // requiresAppPass() to tell "none needed" from "wrong".
    if (m_appPass.isEmpty())
        return false;
    // Digests of equal length keep the comparison's time independent of
    // where, and whether in length, the texts differ.
    const QByteArray key(crypto_generichash_KEYBYTES, '\x5a');
    const QByteArray expected = passwordDigest(key, m_appPass);
    const QByteArray given = passwordDigest(key, password);
    return sodium_memcmp(expected.constData(), given.constData(), size_t(expected.size())) == 0;
}

void AppProperties::setAppPass(const QString &password)
{
    {
        QMutexLocker lock(&m_mutex);
        m_appPass = password;
        // A new password ends both fallback states; a salt left here would make appPassMatches go
        // on checking the old digest.
        m_legacyPassSalt.clear();
        m_legacyPassDigest.clear();
        m_appPassUnreadable = false;
    }
    const QString stored = DataProtection(settingsFileFolder()).protect(password.toUtf8());
    if (stored.isEmpty()) {
        qCWarning(lcCore) << kAppPropertiesPrefix
                          << "the server password cannot be protected; it is kept for this session only";
        return;
    }
    storeStation(kAppPassKey, stored);
}

// Tries the stored forms in turn: protected text, the "b2" digest, and last plain text, which is
// stored again in protected form.
void AppProperties::loadAppPass(QSettings &settings)
{
    if (!settings.contains(kAppPassKey)) {
        // Stores the password held in memory, which is empty at the first start. On a later reload
        // this keeps a password that could not be protected and so was never stored.
        setAppPass(appPass());
        return;
    }
    const QString stored = settings.value(kAppPassKey).toString();
    if (DataProtection::isProtected(stored)) {
        QByteArray plain;
        if (DataProtection(settingsFileFolder()).unprotect(stored, &plain)) {
            QMutexLocker lock(&m_mutex);
            m_appPass = QString::fromUtf8(plain);
            return;
        }
        qCWarning(lcCore) << kAppPropertiesPrefix
                          << "the stored server password cannot be opened (key file missing or changed);"
                          << "no front end can log in until a new password is set";
        QMutexLocker lock(&m_mutex);
        m_appPassUnreadable = true;
        return;
    }
    const QStringList parts = stored.split(QLatin1Char(':'));
    // Needs exactly three parts, the first being "b2"; a plain password such as "a:b" has two and
    // falls through to the plain case.
    if (parts.size() == 3 && parts.at(0) == QLatin1String("b2")) {
        const QByteArray salt = QByteArray::fromBase64(parts.at(1).toLatin1());
        const QByteArray digest = QByteArray::fromBase64(parts.at(2).toLatin1());
        QMutexLocker lock(&m_mutex);
        // Wrong sizes mean a damaged entry. It is treated as unreadable, so a password stays
        // required, and passwordDigest never gets a key of unsuitable length.
        if (salt.size() == int(crypto_generichash_KEYBYTES) &&
            digest.size() == int(crypto_generichash_BYTES)) {
            m_legacyPassSalt = salt;
            m_legacyPassDigest = digest;
        } else {
            m_appPassUnreadable = true;
        }
        return;
    }
    // A password stored in the clear: from now on only protected.
    if (!stored.isEmpty())
        qCWarning(lcCore) << kAppPropertiesPrefix
                          << "the stored server password was kept in the clear; it is now stored protected";
    setAppPass(stored);
}

QString AppProperties::settingsFileFolder()
{
    return QFileInfo(appSettings().fileName()).absolutePath();
}

// A BLAKE2b hash of the UTF-8 text with the salt as key. The result has crypto_generichash_BYTES
// bytes whatever the password's length, which the comparisons in appPassMatches rely on.
QByteArray AppProperties::passwordDigest(const QByteArray &salt, const QString &password)
{
    const QByteArray text = password.toUtf8();
    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()),
                       reinterpret_cast<const unsigned char *>(text.constData()), size_t(text.size()),
                       reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()));
    return digest;
}

QString AppProperties::linkIp() const
{
    return lockedRead(m_mutex, m_linkIp);
}

bool AppProperties::hasLinkIp() const
{
    QMutexLocker lock(&m_mutex);
    return m_hasLinkIp;
}

void AppProperties::setLinkIp(const QString &address)
{
    {
        QMutexLocker lock(&m_mutex);
        // This lock ends with its block because lockedSet takes the same mutex, which is not
        // recursive.
        m_hasLinkIp = true;
    }
    lockedSet(m_mutex, m_linkIp, address);
    storeStation(kLinkIpKey, address);
}

QString AppProperties::clientLinkId() const
{
    return lockedRead(m_mutex, m_clientLinkId);
}

void AppProperties::setClientLinkId(const QString &id)
{
    lockedSet(m_mutex, m_clientLinkId, id);
    storeStation(kClientLinkIdKey, id);
}

QString AppProperties::serverLinkId() const
{
    return lockedRead(m_mutex, m_serverLinkId);
}

void AppProperties::setServerLinkId(const QString &id)
{
    lockedSet(m_mutex, m_serverLinkId, id);
    storeStation(kServerLinkIdKey, id);
}

QString AppProperties::serverLastBackup() const
{
    return lockedRead(m_mutex, m_serverLastBackup);
}

void AppProperties::setServerLastBackup(const QString &path)
{
    lockedSet(m_mutex, m_serverLastBackup, path);
    storeStation(kServerLastBackupKey, path);
}

QString AppProperties::radioClientLinkId() const
{
    return lockedRead(m_mutex, m_radioClientLinkId);
}

void AppProperties::setRadioClientLinkId(const QString &id)
{
    lockedSet(m_mutex, m_radioClientLinkId, id);
    storeStation(kRadioClientLinkIdKey, id);
}

QString AppProperties::radioServerLinkId() const
{
    return lockedRead(m_mutex, m_radioServerLinkId);
}

void AppProperties::setRadioServerLinkId(const QString &id)
{
    lockedSet(m_mutex, m_radioServerLinkId, id);
    storeStation(kRadioServerLinkIdKey, id);
}

// Runs at construction and again from reloadForUser. The user's settings come first, then the
// station values. Keys that are absent leave their members as they are, and setters without a
// comparison write the loaded value back.
void AppProperties::loadSettings()
{
    m_loading = true;
    loadUserObject();
    QSettings settings = appSettings();
    if (settings.contains(kLinkIpKey))
        setLinkIp(settings.value(kLinkIpKey).toString());
    if (settings.contains(kClientLinkIdKey))
        setClientLinkId(settings.value(kClientLinkIdKey).toString());
    if (settings.contains(kRadioClientLinkIdKey))
        setRadioClientLinkId(settings.value(kRadioClientLinkIdKey).toString());
    if (settings.contains(kServerLinkIdKey))
        setServerLinkId(settings.value(kServerLinkIdKey).toString());
    if (settings.contains(kRadioServerLinkIdKey))
        setRadioServerLinkId(settings.value(kRadioServerLinkIdKey).toString());
    if (settings.contains(kServerLastBackupKey))
        setServerLastBackup(settings.value(kServerLastBackupKey).toString());
    else if (settings.contains(kOldLastBackupKey))
        setServerLastBackup(settings.value(kOldLastBackupKey).toString());
    loadAppId(settings);
    loadAppPass(settings);
    if (settings.contains(kAppNameKey))
        setAppName(settings.value(kAppNameKey).toString());
    if (settings.contains(kDebugConsoleKey))
        setDebugConsole(settings.value(kDebugConsoleKey).toBool());
    if (settings.contains(kCustomLoggingUrlKey))
        setCustomLoggingUrl(settings.value(kCustomLoggingUrlKey).toString());
    m_loading = false;
}

qint64 AppProperties::totalUptime() const
{
    QMutexLocker lock(&m_mutex);
    // m_total is 0 until the first report, so the stored total answers until then; afterwards the
    // value is that of the latest report, not of this moment.
    return qMax(m_total, m_totalAtStart);
}
