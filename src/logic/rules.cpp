#include "logic/rules.h"

Rules::Rules(Logic::Models models, int clientMode, QObject *parent) : QObject(parent)
{
    Q_UNUSED(models)
    Q_UNUSED(clientMode)
}

void Rules::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void Rules::clear() {}

QJsonObject Rules::toJson() const
{
    return QJsonObject();
}

void Rules::fromJson(const QJsonObject &json)
{
    Q_UNUSED(json)
}

QJsonObject Rules::statusToJson(bool full)
{
    Q_UNUSED(full)
    return QJsonObject();
}

void Rules::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}
