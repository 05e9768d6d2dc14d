/*
 * Turns show snapshots into PosiStageNet packets and received datagrams back into tracker records,
 * converting units both ways. For sending, a snapshot is flattened into entries with tracker ids,
 * and buildPackets() fills one packet after another from them, predicting each size before it
 * builds and serializes the chunk tree. For receiving, one decoder gathers frames, and a newly
 * completed frame is copied field by field into records that keep their old values where nothing
 * usable arrived.
 */
#include "comms/posistagenet.h"

#include "comms/psn_chunk.h"
#include "platform/logcategories.h"

#include <QDateTime>
#include <QDebug>
#include <QtEndian>

#include <cmath>

namespace {

const char *const PosiStageNetPrefix = "PosiStageNet:";

// Ids are unique only within their parent chunk: 0x0001 is the tracker list in a DATA packet, the
// system name in an INFO packet and the speed in a data tracker.
constexpr quint16 DataPacketId = 0x6755;
constexpr quint16 InfoPacketId = 0x6756;
constexpr quint16 HeaderId = 0x0000;
constexpr quint16 DataTrackerListId = 0x0001;
constexpr quint16 InfoSystemNameId = 0x0001;
constexpr quint16 InfoTrackerListId = 0x0002;
constexpr quint16 InfoTrackerNameId = 0x0000;
constexpr quint16 PosId = 0x0000;
constexpr quint16 SpeedId = 0x0001;
constexpr quint16 OriId = 0x0002;
constexpr quint16 AccelId = 0x0004;
constexpr quint16 TargetId = 0x0005;

constexpr int ChunkHeader = psn_chunk::HeaderSize;
constexpr int Vec3Chunk = ChunkHeader + 12;
// Root, packet header chunk and tracker list chunk.
constexpr int PacketOverhead = ChunkHeader + (ChunkHeader + 12) + ChunkHeader;
// These sizes must match what addTrackerData() adds: four vectors for a device, five for the other
// kinds, which also have an orientation. With a 4-byte chunk header, a vector takes 16 bytes, a
// device 68 and a construct 84.
constexpr int DeviceTrackerSize = ChunkHeader + 4 * Vec3Chunk;
constexpr int ObjectTrackerSize = ChunkHeader + 5 * Vec3Chunk;
constexpr int InfoTrackerOverhead = ChunkHeader + ChunkHeader;

constexpr double MetresPerMm = 1.0 / 1000.0;
constexpr double RadPerCdeg = M_PI / 18000.0;
constexpr float MmPerMetre = 1000.0f;
constexpr float CdegPerRad = 5729.578f; // 18000 / pi

psn_chunk *vec3Chunk(quint16 id, double x, double y, double z, const QString &name)
{
    char bytes[12];
    qToLittleEndian<float>(float(x), bytes);
    qToLittleEndian<float>(float(y), bytes + 4);
    qToLittleEndian<float>(float(z), bytes + 8);
    return new psn_chunk(id, QByteArray(bytes, 12), name);
}

// A name cut to at most maxBytes of UTF-8 without splitting a character.
QByteArray cutUtf8(const QByteArray &text, int maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // end is the first byte dropped. If it is a continuation byte (10xxxxxx), the cut lies inside
    // a character, so it moves back to that character's lead byte, which is dropped too. Cutting
    // the bytes 61 C3 A9 to 2 leaves 61 alone.
    int end = qMax(0, maxBytes);
    while (end > 0 && (uchar(text.at(end)) & 0xC0) == 0x80)
        --end;
    return text.left(end);
}

// Sets each field to its component × factor when the product is finite.
using PsnField = float MediaClient::TrackerData::*;
void setFinite(MediaClient::TrackerData *record, const PsnField (&fields)[3], const PsnDecoder::Vec3 &value,
               float factor)
{
    const float components[3] = {value.x, value.y, value.z};
    for (int i = 0; i < 3; ++i) {
        // Tested after scaling, because a finite value can overflow: 1e36 m times 1000 exceeds the
        // float range. Each component is judged alone, so a bad x does not hold back y.
        const float scaled = components[i] * factor;
        if (std::isfinite(scaled))
            record->*fields[i] = scaled;
    }
}

using T = MediaClient::TrackerData;
const PsnField PositionFields[3] = {&T::x, &T::y, &T::z};
const PsnField SpeedFields[3] = {&T::speedX, &T::speedY, &T::speedZ};
// Rotations about x, y and z go to p, t and r, the order in which addTrackerData() sends elements
// 3 to 5 of the position.
const PsnField OrientationFields[3] = {&T::p, &T::t, &T::r};
const PsnField AccelFields[3] = {&T::accelX, &T::accelY, &T::accelZ};
const PsnField TargetFields[3] = {&T::targetX, &T::targetY, &T::targetZ};

} // namespace

PosiStageNet::PosiStageNet(Items *items, QObject *parent)
    : QObject(parent), m_items(items), m_startTime(QDateTime::currentMSecsSinceEpoch())
{
}

// --- sending --------------------------------------------------------------

QList<QByteArray> PosiStageNet::dataPackets()
{
    return dataPackets(TrackingSnapshot::collect(m_items, false));
}

QList<QByteArray> PosiStageNet::dataPackets(const TrackingSnapshot &snapshot)
{
    return buildPackets(false, QByteArray(), snapshot);
}

QList<QByteArray> PosiStageNet::infoPackets(const QByteArray &systemName)
{
    return infoPackets(systemName, TrackingSnapshot::collect(m_items, true));
}

QList<QByteArray> PosiStageNet::infoPackets(const QByteArray &systemName, const TrackingSnapshot &snapshot)
{
    return buildPackets(true, systemName, snapshot);
}

QVector<PosiStageNet::Entry> PosiStageNet::entries(const TrackingSnapshot &snapshot)
{
    // The entries point into the snapshot, which must outlive the list. Ids come from the place in
    // the show's list, not in the snapshot, so construct 3 stays 1003 whichever other objects have
    // media output.
    QVector<Entry> list;
    list.reserve(snapshot.devices.size() + snapshot.constructs.size() + snapshot.scenicObjects.size());
    for (const TrackingSnapshot::Object &object : snapshot.devices)
        list.append({&object, Kind::Device, quint16(object.listPosition)});
    for (const TrackingSnapshot::Object &object : snapshot.constructs)
        list.append({&object, Kind::Construct, quint16(1000 + object.listPosition)});
    for (const TrackingSnapshot::Object &object : snapshot.scenicObjects)
        list.append({&object, Kind::ScenicObject, quint16(10000 + object.listPosition)});
    return list;
}

psn_chunk *PosiStageNet::packetHeader(bool info)
{
    // Milliseconds since this object was built. The wall clock may be set back, so a negative
    // difference is sent as 0.
    const qint64 timestamp = QDateTime::currentMSecsSinceEpoch() - m_startTime;
    char bytes[12];
    qToLittleEndian<quint64>(quint64(qMax<qint64>(0, timestamp)), bytes);
    bytes[8] = 2; // version high
    bytes[9] = 2; // version low
    // Taking the id advances the counter, so this method must run exactly once per packet.
    bytes[10] = char(m_frameId++);
    bytes[11] = 1; // frame packet count: every packet is a frame of its own
    return new psn_chunk(HeaderId, QByteArray(bytes, 12),
                         info ? QStringLiteral("INFO_PACKET_HEADER") : QStringLiteral("DATA_PACKET_HEADER"));
}

QList<QByteArray> PosiStageNet::buildPackets(bool info, const QByteArray &systemName,
                                             const TrackingSnapshot &snapshot)
{
    QList<QByteArray> packets;
    const QVector<Entry> list = entries(snapshot);
    // Returns before any header is built, so an empty snapshot uses up no frame id, and no INFO
    // packet goes out for the system name alone.
    if (list.isEmpty())
        return packets;

    // Room for the packet frame and at least one tracker with an empty name.
    const QByteArray name =
        info ? cutUtf8(systemName, PacketBudget - PacketOverhead - ChunkHeader - InfoTrackerOverhead)
             : QByteArray();
    const int fixed = PacketOverhead + (info ? ChunkHeader + name.size() : 0);
    // Must agree with what addTrackerInfo() and addTrackerData() build, since the split into
    // packets relies on it. A Latin-1 name takes one byte per character.
    const auto trackerSize = [info](const Entry &entry) {
        if (info)
            return InfoTrackerOverhead + entry.object->name.toLatin1().size();
        return entry.kind == Kind::Device ? DeviceTrackerSize : ObjectTrackerSize;
    };

    int next = 0;
    // Fills packets greedily in list order, up to the tracker limit or the byte budget, whichever
    // comes first. With a 4-byte chunk header, 20 constructs make two packets: 17 take 24 + 17 ×
    // 84 = 1452 bytes, and 3 follow.
    while (next < list.size()) {
        int size = fixed;
        int count = 0;
        while (next + count < list.size() && count < MaxTrackersPerPacket) {
            const int add = trackerSize(list.at(next + count));
            if (size + add > PacketBudget)
                break;
            size += add;
            ++count;
        }
        // A tracker that does not fit alone: its name is cut (only INFO names
        // can be that long).
        const int maxNameBytes = count == 0 ? PacketBudget - fixed - InfoTrackerOverhead : -1;
        // Taking one tracker anyway keeps the loop moving; with a count of 0 it would never end.
        // The name limit is not negative in this case, because the system name was cut to leave
        // room for a tracker's overhead, so it cannot be mistaken for the -1 that means the whole
        // name.
        if (count == 0)
            count = 1;

        psn_chunk root(info ? InfoPacketId : DataPacketId, QByteArray(),
                       info ? QStringLiteral("INFO_PACKET") : QStringLiteral("DATA_PACKET"));
        root.addChild(packetHeader(info));
        if (info)
            root.addChild(new psn_chunk(InfoSystemNameId, name, QStringLiteral("INFO_SYSTEM_NAME")));
        auto *trackers =
            info ? new psn_chunk(InfoTrackerListId, QByteArray(), QStringLiteral("INFO_TRACKER_LIST"))
                 : new psn_chunk(DataTrackerListId, QByteArray(), QStringLiteral("DATA_TRACKER_LIST"));
        root.addChild(trackers);
        for (int i = next; i < next + count; ++i) {
            const Entry &entry = list.at(i);
            if (info)
                addTrackerInfo(trackers, entry.object, entry.id, maxNameBytes);
            else
                addTrackerData(trackers, entry.object, entry.kind, entry.id);
        }
        // Advanced before serializing, so the continue below passes over the failed packet's
        // trackers instead of trying them again forever.
        next += count;

        QByteArray packet;
        packet.reserve(PacketBudget);
        if (!root.serialize(packet, PacketBudget, 0)) {
            // Sizes are computed above, so this is a fault of this class.
            qCWarning(lcLink) << PosiStageNetPrefix << "a packet of" << count << "trackers does not fit"
                              << PacketBudget << "bytes";
            continue;
        }
        packets.append(packet);
    }
    return packets;
}

void PosiStageNet::addTrackerInfo(psn_chunk *list, const TrackingSnapshot::Object *object, quint16 trackerId,
                                  int maxNameBytes)
{
    if (!list || !object)
        return;
    QByteArray name = object->name.toLatin1();
    if (maxNameBytes >= 0)
        name.truncate(maxNameBytes);
    auto *tracker = new psn_chunk(trackerId, QByteArray(), QStringLiteral("INFO_TRACKER"));
    tracker->addChild(new psn_chunk(InfoTrackerNameId, name, QStringLiteral("INFO_TRACKER_NAME")));
    list->addChild(tracker);
}

void PosiStageNet::addTrackerData(psn_chunk *list, const TrackingSnapshot::Object *object, Kind kind,
                                  quint16 trackerId)
{
    if (!list || !object)
        return;
    auto *tracker = new psn_chunk(trackerId, QByteArray(), QStringLiteral("PSN_DATA_TRACKER"));
    const double *p = object->position;
    const double *s = object->speed;
    const double *a = object->accel;
    const double *t = object->target;
    switch (kind) {
    case Kind::Device:
        // The single axis of a device is element 0 and goes out on y: 2500 mm becomes (0, 2.5, 0).
        // No orientation is added, which gives the four vectors of DeviceTrackerSize.
        tracker->addChild(vec3Chunk(PosId, 0, p[0] * MetresPerMm, 0, QStringLiteral("DATA_TRACKER_POS")));
        tracker->addChild(vec3Chunk(SpeedId, 0, s[0] * MetresPerMm, 0, QStringLiteral("DATA_TRACKER_SPEED")));
        tracker->addChild(vec3Chunk(AccelId, 0, a[0] * MetresPerMm, 0, QStringLiteral("DATA_TRACKER_ACCEL")));
        tracker->addChild(
            vec3Chunk(TargetId, 0, t[0] * MetresPerMm, 0, QStringLiteral("DATA_TRACKER_TRGTPOS")));
        break;
    case Kind::Construct:
        tracker->addChild(vec3Chunk(PosId, p[0] * MetresPerMm, p[1] * MetresPerMm, p[2] * MetresPerMm,
                                    QStringLiteral("DATA_TRACKER_POS")));
        tracker->addChild(vec3Chunk(SpeedId, s[0] * MetresPerMm, s[1] * MetresPerMm, s[2] * MetresPerMm,
                                    QStringLiteral("DATA_TRACKER_SPEED")));
        tracker->addChild(vec3Chunk(OriId, p[3] * RadPerCdeg, p[4] * RadPerCdeg, p[5] * RadPerCdeg,
                                    QStringLiteral("DATA_TRACKER_ORI")));
        tracker->addChild(vec3Chunk(AccelId, a[0] * MetresPerMm, a[1] * MetresPerMm, a[2] * MetresPerMm,
                                    QStringLiteral("DATA_TRACKER_ACCEL")));
        tracker->addChild(vec3Chunk(TargetId, t[0] * MetresPerMm, t[1] * MetresPerMm, t[2] * MetresPerMm,
                                    QStringLiteral("DATA_TRACKER_TRGTPOS")));
        break;
    case Kind::ScenicObject:
        tracker->addChild(vec3Chunk(PosId, p[0] * MetresPerMm, p[1] * MetresPerMm, p[2] * MetresPerMm,
                                    QStringLiteral("DATA_TRACKER_POS")));
        // Speed, acceleration and target go out as zeros whatever the snapshot holds; the chunks
        // are still added, so ObjectTrackerSize fits this kind too.
        tracker->addChild(vec3Chunk(SpeedId, 0, 0, 0, QStringLiteral("DATA_TRACKER_SPEED")));
        tracker->addChild(vec3Chunk(OriId, p[3] * RadPerCdeg, p[4] * RadPerCdeg, p[5] * RadPerCdeg,
                                    QStringLiteral("DATA_TRACKER_ORI")));
        tracker->addChild(vec3Chunk(AccelId, 0, 0, 0, QStringLiteral("DATA_TRACKER_ACCEL")));
        tracker->addChild(vec3Chunk(TargetId, 0, 0, 0, QStringLiteral("DATA_TRACKER_TRGTPOS")));
        break;
    }
    list->addChild(tracker);
}

// --- receiving ------------------------------------------------------------

QList<int> PosiStageNet::readPacket(const QByteArray &datagram)
{
    QList<int> updated;
    if (!m_decoder.decode(datagram)) {
        int suppressed = 0;
        if (m_warnings.open(&suppressed))
            qCWarning(lcLink) << PosiStageNetPrefix << "datagram ignored:" << m_decoder.errorString() << "("
                              << suppressed << "more held back)";
        return updated;
    }
    // A frame may span several datagrams; until it is complete, no record changes.
    if (!m_decoder.hasCompletedFrame())
        return updated;
    const quint8 frame = m_decoder.lastFrameId();
    // m_haveLastFrame lets a first frame with id 0 through, as m_lastFrameId also starts at 0.
    // Only equality is tested, so the wrap from 255 to 0 needs no special case.
    if (m_haveLastFrame && frame == m_lastFrameId)
        return updated;
    m_haveLastFrame = true;
    m_lastFrameId = frame;
    if (!m_decoder.systemName().isEmpty())
        m_systemName = m_decoder.systemName();

    const QMap<quint16, PsnDecoder::Tracker> &trackers = m_decoder.trackers();
    // The map iterates by ascending id, which gives the returned list its order. A null record
    // means the sender's record limit is reached; only that tracker is skipped, and the rest still
    // update.
    for (const PsnDecoder::Tracker &in : trackers) {
        MediaClient::TrackerData *record = m_trackers.touch(in.id, &updated);
        if (!record) {
            int suppressed = 0;
            if (m_warnings.open(&suppressed))
                qCWarning(lcLink) << PosiStageNetPrefix << "tracker" << in.id
                                  << "ignored: the sender already has" << MaxTrackers << "trackers ("
                                  << suppressed << "more held back)";
            continue;
        }
        if (in.hasName && !in.name.isEmpty())
            record->name = in.name;
        // A vector that was not sent leaves its three fields as they were. A received 2.5 m is
        // stored as 2500 mm, and 1.5708 rad as about 9000 cdeg.
        if (in.hasPos)
            setFinite(record, PositionFields, in.pos, MmPerMetre);
        if (in.hasSpeed)
            setFinite(record, SpeedFields, in.speed, MmPerMetre);
        if (in.hasOri)
            setFinite(record, OrientationFields, in.ori, CdegPerRad);
        if (in.hasAccel)
            setFinite(record, AccelFields, in.accel, MmPerMetre);
        if (in.hasTarget)
            setFinite(record, TargetFields, in.target, MmPerMetre);
        if (in.hasStatus && std::isfinite(in.status))
            record->status = in.status;
    }
    return updated;
}
