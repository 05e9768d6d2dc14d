#include "cues/timecodes.h"

Timecodes::Timecodes(int clientMode, TimerEngine *timerEngine, QObject *parent) : QObject(parent)
{
    Q_UNUSED(clientMode)
    Q_UNUSED(timerEngine)
}

bool Timecodes::isEnabled() const
{
    return false;
}

void Timecodes::processCommand(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void Timecodes::clear() {}

QJsonObject Timecodes::toJson() const
{
    return QJsonObject();
}

void Timecodes::fromJson(const QJsonObject &json)
{
    Q_UNUSED(json)
}

QJsonObject Timecodes::statusJson(bool full)
{
    Q_UNUSED(full)
    return QJsonObject();
}

void Timecodes::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}
