/*
 * Loads the installation id from the user's settings once, at construction, and stores a fresh one
 * when none can be read.
 */
#include "app/appproperties.h"

#include "core/systemconfig.h"

#include <QDebug>
#include <QSettings>

namespace {
const char *const kPrefix = "AppProperties:";
const QString kAppIdKey = QStringLiteral("appsettings/app-id");
} // namespace

AppProperties::AppProperties(QObject *parent) : QObject(parent)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                       SystemConfig::applicationName());
    const QVariant stored = settings.value(kAppIdKey);
    m_appId = QUuid::fromString(stored.toString());
    if (m_appId.isNull()) {
        // A missing key and unreadable text both give a null uuid; only the second is worth a
        // warning, as the first is a normal first start.
        if (stored.isValid())
            qWarning() << kPrefix << "stored installation id is not a uuid; a new one is made";
        m_appId = QUuid::createUuid();
        settings.setValue(kAppIdKey, m_appId.toString());
    }
}

QString AppProperties::appIdText() const
{
    return m_appId.toString(QUuid::WithBraces);
}
