#include "logic/paneldisplay.h"

PanelDisplay::PanelDisplay(Logic::Models models, int clientMode, QObject *parent) : QObject(parent)
{
    Q_UNUSED(models)
    Q_UNUSED(clientMode)
}

void PanelDisplay::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void PanelDisplay::clear() {}

QJsonObject PanelDisplay::toJson() const
{
    return QJsonObject();
}

void PanelDisplay::fromJson(const QJsonObject &json)
{
    Q_UNUSED(json)
}

QJsonObject PanelDisplay::statusToJson(bool full)
{
    Q_UNUSED(full)
    return QJsonObject();
}

void PanelDisplay::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}
