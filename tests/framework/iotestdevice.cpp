/*
 * Builds the JSON settings of a device and its datablocks with newly created uuids, and turns them
 * into an IO object. A test normally makes datablocks first, passes them in an array to the
 * device, and then asks the device for the cell uuids.
 */
#include "framework/iotestdevice.h"

#include "core/utils.h"

namespace IoTestDevice {

QJsonObject datablock(const QStringList &formats, const QJsonObject &extra)
{
    QJsonArray cellArray;
    for (const QString &format : formats)
        cellArray.append(
            QJsonObject{{"cell-uuid", Utils::uuidToText(QUuid::createUuid())}, {"format", format}});
    QJsonObject json{{"datablock-uuid", Utils::uuidToText(QUuid::createUuid())}, {"cells", cellArray}};
    // Merged last, so an extra key replaces a default of the same name, "cells" included.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

Handle backEnd(const QString &ip, quint16 port, const QString &protocol, const QJsonArray &datablocks,
               const QJsonObject &extra)
{
    QJsonObject json{{"name", "Rack"},
                     {"uuid", Utils::uuidToText(QUuid::createUuid())},
                     {"ip", ip},
                     {"port", port},
                     {"protocol", protocol},
                     {"datablocks", datablocks}};
    // Extra keys win here too: an extra "port" overrides the argument.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return Handle(IO::fromJson(json, false, nullptr));
}

QList<QUuid> cells(const IO &io, int datablockIndex)
{
    const QList<QUuid> blocks = io.getDatablocks();
    // An index past the last datablock gives an empty list.
    return datablockIndex < blocks.size() ? io.getCells(blocks.at(datablockIndex)) : QList<QUuid>();
}

} // namespace IoTestDevice
