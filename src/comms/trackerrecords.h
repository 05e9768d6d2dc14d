#pragma once

#include "comms/mediaclient.h"

#include <QHash>
#include <QList>

// The tracker records of one sender, by tracker id: created empty the first
// time an id arrives, updated in place afterwards, never removed while the
// decoder that owns them lives (consumers get pointers to them).
class TrackerRecords final
{
public:
    // maxRecords: ids beyond this many are refused (null).
    explicit TrackerRecords(int maxRecords) : m_maxRecords(maxRecords) {}
    ~TrackerRecords() { qDeleteAll(m_records); }
    TrackerRecords(const TrackerRecords &) = delete;
    TrackerRecords &operator=(const TrackerRecords &) = delete;

    MediaClient::TrackerData *value(int id) const { return m_records.value(id); }
    int size() const { return m_records.size(); }

    // The record of id, created when new; appends id to touched unless it is
    // there. Null (and nothing appended) when the record would be one too
    // many.
    MediaClient::TrackerData *touch(int id, QList<int> *touched)
    {
        MediaClient::TrackerData *record = m_records.value(id);
        if (!record) {
            if (m_records.size() >= m_maxRecords)
                return nullptr;
            record = new MediaClient::TrackerData;
            m_records.insert(id, record);
        }
        if (!touched->contains(id))
            touched->append(id);
        return record;
    }

private:
    const int m_maxRecords;
    QHash<int, MediaClient::TrackerData *> m_records; // owned
};
