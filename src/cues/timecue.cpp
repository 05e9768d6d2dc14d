#include "cues/timecue.h"

TimeCue::TimeCue(Items *items, ShowSettings *showSettings, QObject *parent) : QObject(parent)
{
    Q_UNUSED(items)
    Q_UNUSED(showSettings)
}

void TimeCue::processCommand(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void TimeCue::clear() {}

void TimeCue::clearDeviceTargets() {}

void TimeCue::clearConstructTargets() {}

void TimeCue::clearIoTargets() {}

int TimeCue::storeCount() const
{
    return 0;
}

int TimeCue::cueCount() const
{
    return 0;
}

QJsonObject TimeCue::toJson() const
{
    return QJsonObject();
}

void TimeCue::fromJson(const QJsonObject &json)
{
    Q_UNUSED(json)
}

QJsonObject TimeCue::statusJson(bool full)
{
    Q_UNUSED(full)
    return QJsonObject();
}

void TimeCue::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}
