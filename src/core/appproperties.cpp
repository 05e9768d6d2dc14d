#include "core/appproperties.h"

#include "core/systemconfig.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>
#include <QTimer>

#include <sodium.h>

namespace {
const char *const kPrefix = "AppProperties:";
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
} // namespace

QSettings AppProperties::appSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                     SystemConfig::applicationName());
}

AppProperties::AppProperties(QObject *parent) : QObject(parent)
{
    QSettings settings = appSettings();

    m_sessionStart = QDateTime::currentSecsSinceEpoch();
    if (settings.contains(kUptimeKey)) {
        bool ok = false;
        m_totalAtStart = settings.value(kUptimeKey).toLongLong(&ok);
        if (!ok || m_totalAtStart < 0) {
            qWarning() << kPrefix << "stored uptime is not a number of seconds; counted from 0";
            m_totalAtStart = 0;
        }
        settings.setValue(kUptimeKey, m_totalAtStart);
    }
    m_uptimeTimer = new QTimer(this);
    connect(m_uptimeTimer, &QTimer::timeout, this, qOverload<>(&AppProperties::uptimeReport));
    m_uptimeTimer->start(UptimeReportIntervalMs);

    const QVariant stored = settings.value(kAppIdKey);
    m_appId = QUuid::fromString(stored.toString());
    if (m_appId.isNull()) {
        if (stored.isValid())
            qWarning() << kPrefix << "stored installation id is not a uuid; a new one is made";
        m_appId = QUuid::createUuid();
        settings.setValue(kAppIdKey, m_appId.toString());
    }

    m_appName = QStringLiteral("TARVEL ") + QSysInfo::machineHostName();
    if (settings.contains(kAppNameKey))
        m_appName = settings.value(kAppNameKey).toString();
    m_customLoggingUrl = settings.value(kCustomLoggingUrlKey).toString();
    m_artNetSources = settings.value(kArtNetSourcesKey).toStringList();
    loadAppPass(settings);
    m_hasLinkIp = settings.contains(kLinkIpKey);
    m_linkIp = m_hasLinkIp ? settings.value(kLinkIpKey).toString() : QStringLiteral("localhost");
    m_clientLinkId = settings.value(kClientLinkIdKey).toString();
    m_serverLinkId = settings.value(kServerLinkIdKey).toString();
    m_serverLastBackup = settings.value(kServerLastBackupKey).toString();

    m_requestWatcher = new QTimer(this);
    connect(m_requestWatcher, &QTimer::timeout, this, [this] {
        if (!m_uptimeRequested.exchange(false))
            return;
        m_requestWatcher->stop();
        uptimeReport();
    });
    m_requestWatcher->start(UptimeRequestWatchMs);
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
    {
        QMutexLocker lock(&m_mutex);
        m_appName = name;
    }
    appSettings().setValue(kAppNameKey, name);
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
    appSettings().setValue(kCustomLoggingUrlKey, url);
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
    appSettings().setValue(kArtNetSourcesKey, sources);
    emit artNetSourcesChanged(sources);
}

void AppProperties::requestUptimeReport()
{
    m_uptimeRequested = true;
    // The watcher stops itself after serving a request; a later request (a
    // back end started again) wakes it in its own thread.
    QMetaObject::invokeMethod(m_requestWatcher, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void AppProperties::uptimeReport()
{
    const qint64 session = qMax<qint64>(0, QDateTime::currentSecsSinceEpoch() - m_sessionStart);
    const qint64 total = m_totalAtStart + session;
    appSettings().setValue(kUptimeKey, total);
    emit uptimeReport(total, session);
}

namespace {
QString lockedRead(QMutex &mutex, const QString &value)
{
    QMutexLocker lock(&mutex);
    return value;
}

void lockedStore(QMutex &mutex, QString &member, const QString &key, const QString &value)
{
    {
        QMutexLocker lock(&mutex);
        member = value;
    }
    AppProperties::appSettings().setValue(key, value);
}
} // namespace

bool AppProperties::requiresAppPass() const
{
    QMutexLocker lock(&m_mutex);
    return !m_appPassSalt.isEmpty();
}

bool AppProperties::appPassMatches(const QString &password) const
{
    QMutexLocker lock(&m_mutex);
    if (m_appPassSalt.isEmpty())
        return false;
    const QByteArray digest = passwordDigest(m_appPassSalt, password);
    return digest.size() == m_appPassDigest.size() &&
           sodium_memcmp(digest.constData(), m_appPassDigest.constData(), size_t(digest.size())) == 0;
}

void AppProperties::setAppPass(const QString &password)
{
    QByteArray salt, digest;
    if (!password.isEmpty() && sodium_init() >= 0) {
        salt.resize(crypto_generichash_KEYBYTES);
        randombytes_buf(salt.data(), size_t(salt.size()));
        digest = passwordDigest(salt, password);
    }
    {
        QMutexLocker lock(&m_mutex);
        m_appPassSalt = salt;
        m_appPassDigest = digest;
    }
    appSettings().setValue(kAppPassKey, salt.isEmpty() ? QString() : storedPassForm(salt, digest));
}

void AppProperties::loadAppPass(QSettings &settings)
{
    const QString stored = settings.value(kAppPassKey).toString();
    if (stored.isEmpty())
        return;
    const QStringList parts = stored.split(QLatin1Char(':'));
    if (parts.size() == 3 && parts.at(0) == QLatin1String("b2")) {
        const QByteArray salt = QByteArray::fromBase64(parts.at(1).toLatin1());
        const QByteArray digest = QByteArray::fromBase64(parts.at(2).toLatin1());
        if (salt.size() == int(crypto_generichash_KEYBYTES) &&
            digest.size() == int(crypto_generichash_BYTES)) {
            m_appPassSalt = salt;
            m_appPassDigest = digest;
            return;
        }
    }
    // A password stored in the clear: keep only its digest from now on.
    qWarning() << kPrefix << "the stored server password was kept in the clear; it is now stored as a digest";
    setAppPass(stored);
}

QByteArray AppProperties::passwordDigest(const QByteArray &salt, const QString &password)
{
    const QByteArray text = password.toUtf8();
    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()),
                       reinterpret_cast<const unsigned char *>(text.constData()), size_t(text.size()),
                       reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()));
    return digest;
}

QString AppProperties::storedPassForm(const QByteArray &salt, const QByteArray &digest)
{
    return QStringLiteral("b2:") + QString::fromLatin1(salt.toBase64()) + QLatin1Char(':') +
           QString::fromLatin1(digest.toBase64());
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
        m_hasLinkIp = true;
    }
    lockedStore(m_mutex, m_linkIp, kLinkIpKey, address);
}

QString AppProperties::clientLinkId() const
{
    return lockedRead(m_mutex, m_clientLinkId);
}

void AppProperties::setClientLinkId(const QString &id)
{
    lockedStore(m_mutex, m_clientLinkId, kClientLinkIdKey, id);
}

QString AppProperties::serverLinkId() const
{
    return lockedRead(m_mutex, m_serverLinkId);
}

void AppProperties::setServerLinkId(const QString &id)
{
    lockedStore(m_mutex, m_serverLinkId, kServerLinkIdKey, id);
}

QString AppProperties::serverLastBackup() const
{
    return lockedRead(m_mutex, m_serverLastBackup);
}

void AppProperties::setServerLastBackup(const QString &path)
{
    lockedStore(m_mutex, m_serverLastBackup, kServerLastBackupKey, path);
}
