#include "logic/keypad.h"

Keypad::Keypad(Logic::Models models, int clientMode, QObject *parent) : QObject(parent)
{
    Q_UNUSED(models)
    Q_UNUSED(clientMode)
}

void Keypad::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void Keypad::clear() {}

QJsonObject Keypad::toJson() const
{
    return QJsonObject();
}

void Keypad::fromJson(const QJsonObject &json)
{
    Q_UNUSED(json)
}

QJsonObject Keypad::statusToJson(bool full)
{
    Q_UNUSED(full)
    return QJsonObject();
}

void Keypad::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}
