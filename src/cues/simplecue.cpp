#include "cues/simplecue.h"

SimpleCue::SimpleCue(Items *items, ShowSettings *showSettings, QObject *parent) : QObject(parent)
{
    Q_UNUSED(items)
    Q_UNUSED(showSettings)
}

void SimpleCue::processCommand(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void SimpleCue::clear() {}

void SimpleCue::clearDeviceTargets() {}

void SimpleCue::clearConstructTargets() {}

void SimpleCue::clearIoTargets() {}

int SimpleCue::topCueCount() const
{
    return 0;
}

int SimpleCue::cueCount() const
{
    return 0;
}

QJsonObject SimpleCue::toJson() const
{
    return QJsonObject();
}

void SimpleCue::fromJson(const QJsonObject &json)
{
    Q_UNUSED(json)
}

QJsonObject SimpleCue::statusJson(bool full)
{
    Q_UNUSED(full)
    return QJsonObject();
}

void SimpleCue::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}
