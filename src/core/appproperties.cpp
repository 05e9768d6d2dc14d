#include "core/appproperties.h"

#include "core/systemconfig.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>

namespace {
const char *const kPrefix = "AppProperties:";
const QString kAppIdKey = QStringLiteral("appsettings/app-id");
const QString kAppNameKey = QStringLiteral("appsettings/app-name");
const QString kCustomLoggingUrlKey = QStringLiteral("appsettings/custom-logging-url");
const QString kUptimeKey = QStringLiteral("appsettings/uptime");
const QString kAppPassKey = QStringLiteral("appsettings/app-pass");
const QString kLinkIpKey = QStringLiteral("appsettings/link-ip");
const QString kClientLinkIdKey = QStringLiteral("appsettings/client-link-id");
const QString kServerLinkIdKey = QStringLiteral("appsettings/server-link-id");
const QString kServerLastBackupKey = QStringLiteral("appsettings/server-last-backup");

QSettings appSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                     SystemConfig::applicationName());
}
} // namespace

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
    m_appPass = settings.value(kAppPassKey).toString();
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
    appSettings().setValue(key, value);
}
} // namespace

QString AppProperties::appPass() const
{
    return lockedRead(m_mutex, m_appPass);
}

void AppProperties::setAppPass(const QString &password)
{
    lockedStore(m_mutex, m_appPass, kAppPassKey, password);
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
