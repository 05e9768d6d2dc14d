#include "comms/radioclient.h"

#include "core/appproperties.h"

#include <QJsonObject>

RadioClient::RadioClient(AppProperties *settings, QObject *parent) : QObject(parent)
{
    if (settings)
        m_enabled = settings->radioClientSettings().value(QLatin1String("enable")).toBool(false);
}

void RadioClient::setMute(bool mute)
{
    m_muted = mute;
    emit muteStatus();
}

void RadioClient::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enableStatus();
}
