/*
 * Collects table properties in memory and delays their saving: each report restarts a single-shot
 * timer, and its timeout or flush() emits the whole object.
 */
#include "core/windowconfig.h"

#include <QTimer>

WindowConfig::WindowConfig(QObject *parent) : QObject(parent), m_timer(new QTimer)
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { emit saveTableProperty(m_properties); });
}

WindowConfig::~WindowConfig()
{
    delete m_timer;
}

void WindowConfig::setTableProperties(const QJsonObject &properties)
{
    // A running save timer is left alone, so a pending save then emits this new object.
    m_properties = properties;
    emit tablePropertiesUpdate(m_properties);
}

bool WindowConfig::isSavePending() const
{
    return m_timer->isActive();
}

void WindowConfig::flush()
{
    if (!m_timer->isActive())
        return;
    // Stopped first, or the timeout would emit the same save again.
    m_timer->stop();
    emit saveTableProperty(m_properties);
}

void WindowConfig::tablePropertyUpdate(QString tableName, QJsonObject jsonObject)
{
    m_timer->stop();
    m_properties.insert(tableName, jsonObject);
    m_timer->start(SaveDelayMs);
}
