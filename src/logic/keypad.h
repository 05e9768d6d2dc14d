#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "logic/logic.h"

// The container of the show's buttons.
// Currently holds only what the show document and the items container use.
class Keypad final : public QObject
{
    Q_OBJECT
public:
    Keypad(Logic::Models models, int clientMode, QObject *parent);

    void processMessageFromRemote(const QString &command, const QJsonObject &data);
    // Removes every member.
    void clear();

    // {"buttons": [...]}
    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    QJsonObject statusToJson(bool full);
    void statusFromJson(const QJsonObject &status);

signals:
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);
};
