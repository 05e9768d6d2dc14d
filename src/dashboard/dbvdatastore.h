#pragma once

#include "dashboard/dbvdatabuffer.h"
#include "dashboard/dbvsample.h"

#include <QHash>
#include <QUuid>

// The sample histories of the registered parameters, one buffer per uuid.
//
// Thread: no lock of its own; used only under the data manager's lock.
class DbvDataStore
{
public:
    // A new empty buffer under uuid, replacing any buffer it had (its
    // sequence restarts). Returns uuid.
    QUuid addParameter(const QUuid &uuid);
    // Drops the buffer; an unknown uuid is ignored.
    void removeParameter(const QUuid &uuid);
    bool contains(const QUuid &uuid) const { return m_buffers.contains(uuid); }
    // Appends to the uuid's buffer; nothing for an unknown uuid.
    void addValue(const QUuid &uuid, double time, const DbvSampleValue &value);

    // The newest sample. An unknown uuid gives value 0 of kind UInt32; a
    // registered parameter without samples the all-zero sample (kind Int8).
    DbvSample lastSample(const QUuid &uuid) const;
    // A shared copy of the buffer; a new empty one for an unknown uuid.
    DbvDataBuffer history(const QUuid &uuid) const;

private:
    QHash<QUuid, DbvDataBuffer> m_buffers;
};
