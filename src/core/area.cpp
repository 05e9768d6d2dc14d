/*
 * Accepts its constructor arguments, zone commands and show JSON without using them; no state is
 * kept, so toJson() returns an empty object.
 */
#include "core/area.h"

Area::Area(Logic::Models models, QUuid stationUuid, int clientMode, QObject *parent) : QObject(parent)
{
    Q_UNUSED(models)
    Q_UNUSED(stationUuid)
    Q_UNUSED(clientMode)
}

void Area::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void Area::clear() {}

QJsonObject Area::toJson() const
{
    return QJsonObject();
}

void Area::fromJson(const QJsonObject &area)
{
    Q_UNUSED(area)
}
