/*
 * Encodes axis positions into KINESYS NET datagrams and decodes such datagrams into tracker
 * records. Writing flattens a snapshot into one list of records, devices first, and cuts it into
 * packets. Reading finishes its checks before it touches a tracker, so a rejected datagram changes
 * no position, though its sequence number may already be stored. Both directions share the layout:
 * little-endian header fields from byte 12, big-endian records from byte 30. The sending counter
 * and the last number received are kept apart.
 */
#include "comms/kinesys.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace {

const char *const KinesysPrefix = "Kinesys:";
const QByteArray Magic = QByteArrayLiteral("KINESYS NET");

// One axis before encoding; the values stay double until truncate32() cuts them at writing.
struct Record
{
    quint16 id;
    double position;
    double speed;
    bool fault;
};

// Truncated toward zero; values beyond 32 bits saturate (a position of the
// model never gets there, but a cast out of range is undefined).
qint32 truncate32(double value)
{
    // NaN and infinities become 0. Finite values lose their fraction: 3.9 gives 3 and -3.9 gives
    // -3.
    if (!std::isfinite(value))
        return 0;
    const double t = std::trunc(value);
    if (t >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (t <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(t);
}

using KinesysField = float MediaClient::TrackerData::*;
// Indexed by the slot, id mod 100. SlotSpeeds must keep the same order, since one index picks both
// the position and the speed.
const KinesysField SlotPositions[6] = {&MediaClient::TrackerData::x, &MediaClient::TrackerData::y,
                                       &MediaClient::TrackerData::z, &MediaClient::TrackerData::p,
                                       &MediaClient::TrackerData::t, &MediaClient::TrackerData::r};
const KinesysField SlotSpeeds[6] = {&MediaClient::TrackerData::speedX, &MediaClient::TrackerData::speedY,
                                    &MediaClient::TrackerData::speedZ, &MediaClient::TrackerData::speedP,
                                    &MediaClient::TrackerData::speedT, &MediaClient::TrackerData::speedR};

bool isFault(int statusLevel)
{
    return statusLevel == 1 || statusLevel == 4; // Error, Offline
}

} // namespace

Kinesys::Kinesys(Items *items, QObject *parent) : QObject(parent), m_items(items) {}

QList<QByteArray> Kinesys::writePackets()
{
    return writePackets(TrackingSnapshot::collect(m_items, false));
}

QList<QByteArray> Kinesys::writePackets(const TrackingSnapshot &snapshot)
{
    QVector<Record> records;
    records.reserve(snapshot.devices.size() + 7 * snapshot.constructs.size());
    for (const TrackingSnapshot::Object &device : snapshot.devices)
        records.append({quint16(device.listPosition * 100 + 2), device.position[0], device.speed[0],
                        isFault(device.statusLevel)});
    for (const TrackingSnapshot::Object &construct : snapshot.constructs) {
        for (int axis = 0; axis < 7; ++axis)
            records.append({quint16(10000 + construct.listPosition * 100 + axis), construct.position[axis],
                            construct.speed[axis], isFault(construct.statusLevel)});
    }

    QList<QByteArray> packets;
    int next = 0;
    // The body runs once even without records, which gives the packet with a count of 0. 300
    // records make two packets, 255 and 45 records in 2580 and 480 bytes.
    do {
        const int count = qMin(MaxRecordsPerPacket, records.size() - next);
        // Zero-filled, so the byte after the 11 characters of the name is already the 0 at which
        // readPacket() ends the text, and bytes 21 to 29 need no writing.
        QByteArray packet(HeaderSize + count * RecordSize, '\0');
        char *p = packet.data();
        memcpy(p, Magic.constData(), size_t(Magic.size()));
        qToLittleEndian<quint16>(3, p + 12);
        qToLittleEndian<quint16>(1, p + 14);
        qToLittleEndian<quint16>(1, p + 16);
        qToLittleEndian<quint16>(m_sequence++, p + 18);
        p[20] = char(count);
        for (int i = 0; i < count; ++i) {
            const Record &record = records.at(next + i);
            char *r = p + HeaderSize + i * RecordSize;
            qToBigEndian<quint16>(record.id, r);
            qToBigEndian<qint32>(truncate32(record.position), r + 2);
            // Keeps the low 16 bits in two's complement: -5 goes out as 65531 and the signed read
            // in readPacket() makes it -5 again.
            qToBigEndian<quint16>(quint16(quint32(truncate32(record.speed)) & 0xFFFF), r + 6);
            r[8] = 0;
            r[9] = record.fault ? 1 : 0;
        }
        packets.append(packet);
        next += count;
    } while (next < records.size());
    return packets;
}

void Kinesys::reject(const QString &reason)
{
    int suppressed = 0;
    if (m_warnings.open(&suppressed))
        qCWarning(lcLink).noquote() << KinesysPrefix << "datagram ignored:" << reason << "(" << suppressed
                                    << "more held back)";
}

QList<int> Kinesys::readPacket(const QByteArray &datagram)
{
    QList<int> touched;
    const int zero = datagram.indexOf('\0');
    // Data with another name is dropped without a warning; only datagrams that carry the right
    // name get as far as reject().
    if (datagram.left(zero < 0 ? datagram.size() : zero) != Magic)
        return touched;
    // Must precede the reads below, which reach up to byte 20.
    if (datagram.size() < HeaderSize) {
        reject(QStringLiteral("%1 bytes, shorter than a header").arg(datagram.size()));
        return touched;
    }
    const char *p = datagram.constData();
    if (qFromLittleEndian<quint16>(p + 12) != 3 || qFromLittleEndian<quint16>(p + 14) == 0 ||
        qFromLittleEndian<quint16>(p + 16) != 1) {
        reject(QStringLiteral("unknown header values"));
        return touched;
    }
    const quint16 sequence = qFromLittleEndian<quint16>(p + 18);
    // Only the number directly before counts as a repeat: 7, 8, 7 are all read. As the number is
    // stored ahead of the length check, a datagram 8 of wrong length also makes a following
    // correct 8 a repeat.
    if (sequence == m_lastSequence)
        return touched;
    m_lastSequence = sequence;
    // Read as unsigned, since a count above 127 would turn negative in a signed char.
    const int count = uchar(p[20]);
    // The exact match keeps the record loop inside the datagram: a count of 3 needs 60 bytes.
    if (datagram.size() != count * RecordSize + HeaderSize) {
        reject(QStringLiteral("%1 bytes do not hold %2 records").arg(datagram.size()).arg(count));
        return touched;
    }
    for (int i = 0; i < count; ++i) {
        const char *r = p + HeaderSize + i * RecordSize;
        const quint16 id = qFromBigEndian<quint16>(r);
        const float position = float(qFromBigEndian<qint32>(r + 2));
        const float speed = float(qFromBigEndian<qint16>(r + 6));
        const int slot = id % 100;
        // Called before the slot is tested, so a record of slot 6 or higher also goes through
        // touch() although it sets no field.
        MediaClient::TrackerData *record = m_trackers.touch(id / 100, &touched);
        // Slots 0-5 are x, y, z, pitch, tilt, rotate; the circuit axis and
        // higher slots carry nothing a record holds.
        if (record && slot < 6) {
            record->*SlotPositions[slot] = position;
            record->*SlotSpeeds[slot] = speed;
        }
    }
    return touched;
}
