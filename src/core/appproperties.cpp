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
const QString kArtNetSourcesKey = QStringLiteral("appsettings/artnet-sources");
const QString kUptimeKey = QStringLiteral("appsettings/uptime");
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
