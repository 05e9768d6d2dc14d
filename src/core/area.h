#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include "io/logic.h"

// The ordered list of a show's zones.
// Currently holds only what the show document and the items container use.
class Area final : public QObject
{
    Q_OBJECT
public:
    // stationUuid is this installation's application id; clientMode 0 back
    // end, 1 front-end mirror.
    Area(Logic::Models models, QUuid stationUuid, int clientMode, QObject *parent);

    // The zone router for commands whose first word is "zone".
    void processMessageFromRemote(const QString &command, const QJsonObject &data);
    // Removes every zone.
    void clear();

    // {"zones": [...]}
    QJsonObject toJson() const;
    void fromJson(const QJsonObject &area);

signals:
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
};
