#include "cues/timeline.h"

TimeLine::TimeLine(Items *items, ShowSettings *showSettings, QObject *parent) : QObject(parent)
{
    Q_UNUSED(items)
    Q_UNUSED(showSettings)
}

void TimeLine::processCommand(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void TimeLine::clear() {}

QJsonObject TimeLine::toJson() const
{
    return QJsonObject();
}

void TimeLine::fromJson(const QJsonObject &json)
{
    Q_UNUSED(json)
}

QJsonObject TimeLine::statusJson(bool full)
{
    Q_UNUSED(full)
    return QJsonObject();
}

void TimeLine::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}
