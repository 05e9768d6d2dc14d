#pragma once

#include "io/io.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

// IO devices for tests: settings objects as a show file holds them and a
// handle that shuts a back-end device down when it goes.
namespace IoTestDevice {

struct Shutdown
{
    void operator()(IO *io) const
    {
        if (io)
            io->shutdown();
    }
};
using Handle = std::unique_ptr<IO, Shutdown>;

// A datablock object with one new cell per format; extra keys are merged in.
QJsonObject datablock(const QStringList &formats, const QJsonObject &extra = {});

// A back-end device read from its settings object.
Handle backEnd(const QString &ip, quint16 port, const QString &protocol, const QJsonArray &datablocks = {},
               const QJsonObject &extra = {});

// The cell uuids of the device's first datablock (or of the given one).
QList<QUuid> cells(const IO &io, int datablockIndex = 0);

} // namespace IoTestDevice
