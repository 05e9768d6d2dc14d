#include "cues/pbholder.h"

PBHolder::PBHolder(SimpleCue *simpleCue, TimeCue *timeCue, ShowSettings *showSettings, QObject *parent)
    : QObject(parent)
{
    Q_UNUSED(simpleCue)
    Q_UNUSED(timeCue)
    Q_UNUSED(showSettings)
}

void PBHolder::processCommand(const QString &command, const QJsonObject &data, const QString &user)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
    Q_UNUSED(user)
}

void PBHolder::clear() {}

QJsonObject PBHolder::toJson() const
{
    return QJsonObject();
}

void PBHolder::fromJson(const QJsonObject &json)
{
    Q_UNUSED(json)
}

QJsonObject PBHolder::statusJson(bool full)
{
    Q_UNUSED(full)
    return QJsonObject();
}

void PBHolder::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}
