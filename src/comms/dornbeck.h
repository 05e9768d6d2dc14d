#pragma once

#include "comms/mediaclient.h"
#include "comms/trackerrecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

// Reader of the wagon position records of one sender, without sockets.
//
// A datagram holds records of one form back to back, its length telling
// the form: 28-byte records (x, y in mm, heading in mrad, speeds x, y in
// mm/s, turning speed in mrad/s) when the length is a multiple of 28 (84
// and its multiples included), otherwise 21-byte records (x, y, z in mm)
// when it is a multiple of 21; anything else is ignored. All little-endian;
// each record starts with 2 and ends with 13, and a record with another
// marker is skipped on its own. Headings become cdeg as heading × 18 / π
// truncated toward zero.
//
// Thread: one owner thread.
class Dornbeck final : public QObject
{
    Q_OBJECT
public:
    static constexpr int HeadingRecordSize = 28;
    static constexpr int HeightRecordSize = 21;
    static constexpr int DefaultPort = 7783;

    explicit Dornbeck(QObject *parent = nullptr);

    // The wagon ids this datagram updated, each once, in the order of their
    // first valid record.
    QList<int> readPacket(const QByteArray &datagram);

    MediaClient::TrackerData *tracker(int id) const { return m_trackers.value(id); }
    int trackerCount() const { return m_trackers.size(); }

private:
    // Calls fill with each record of recordSize bytes whose markers are
    // right, and the wagon's tracker record.
    template <typename Fill> QList<int> readRecords(const QByteArray &datagram, int recordSize, Fill fill);

    TrackerRecords m_trackers{256}; // one per wagon id
};
