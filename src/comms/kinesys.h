#pragma once

#include "comms/mediaclient.h"
#include "comms/trackerrecords.h"
#include "comms/trackingsnapshot.h"
#include "comms/warninggate.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class Items;

// The "KINESYS NET" position stream both ways, without sockets.
//
// Packet: a 30-byte header ("KINESYS NET", 0, then little-endian 3, 1, 1,
// the sequence number, a one-byte record count, nine zero bytes) and one
// 10-byte big-endian record per axis: id (device i: i × 100 + 2; axis a of
// construct i: 10000 + i × 100 + a; modulo 65536), position (signed 32-bit,
// mm or cdeg, truncated toward zero), speed (low 16 bits of the truncated
// value), 0, fault flag (1 for Error or Offline).
//
// Reading checks, in this order: the text up to the first zero byte, the
// header values, the sequence number (a repeat of the last one, or 0 as the
// first, is ignored; stored before the next check), the length (count × 10
// + 30). A record's tracker is id ÷ 100 and its slot id mod 100 (0-5: x, y,
// z, pitch, tilt, rotate; higher slots change no field).
//
// Thread: one owner thread.
class Kinesys final : public QObject
{
    Q_OBJECT
public:
    static constexpr int HeaderSize = 30;
    static constexpr int RecordSize = 10;
    static constexpr int MaxRecordsPerPacket = 255;

    static QString defaultAddress() { return QStringLiteral("239.195.0.1"); }
    static constexpr int defaultPort() { return 6061; }

    // items: the show to write, null on the reading side.
    Kinesys(Items *items, QObject *parent);

    // The packets of one send: all device and construct axis records with
    // media output, at most 255 per packet, each packet with its own
    // sequence number. With no record one 30-byte packet with a count of 0.
    QList<QByteArray> writePackets();
    QList<QByteArray> writePackets(const TrackingSnapshot &snapshot);

    // The tracker ids this datagram touched, each once, in the order of
    // their first record; empty when any check fails (nothing changed).
    QList<int> readPacket(const QByteArray &datagram);

    MediaClient::TrackerData *tracker(int id) const { return m_trackers.value(id); }
    int trackerCount() const { return m_trackers.size(); }

    quint16 sequence() const { return m_sequence; }
    void setSequence(quint16 sequence) { m_sequence = sequence; }

private:
    // A rejected datagram, told at most every WarningGate::IntervalMs.
    void reject(const QString &reason);

    Items *const m_items; // not owned; null when reading
    quint16 m_sequence = 1;
    TrackerRecords m_trackers{65536 / 100 + 1}; // every tracker id a record id can give
    quint16 m_lastSequence = 0;
    WarningGate m_warnings;
};
