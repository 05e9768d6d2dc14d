/*
 * Decodes tracking datagrams made of nested chunks. decode accepts exactly one root chunk and
 * passes its payload to decodeData or decodeInfo, which parse into local variables and store
 * results only when the whole packet has proved well formed; a bad packet thus changes nothing but
 * m_error. DATA packets collect in m_assembly until their frame is complete and then replace
 * m_trackers. INFO packets fill m_names, from which a frame takes its tracker names on completion.
 */
#include "platform/psn/psndecoder.h"

#include <QtEndian>

#include <cstring>

namespace {

// Chunk ids have a meaning only within their parent: 0x0001 is the tracker list in a DATA packet
// and the system name in an INFO packet.
constexpr quint16 PacketHeaderId = 0x0000;
constexpr quint16 DataTrackerListId = 0x0001;
constexpr quint16 InfoSystemNameId = 0x0001;
constexpr quint16 InfoTrackerListId = 0x0002;
constexpr quint16 InfoTrackerNameId = 0x0000;
// Eight bytes of timestamp and four single bytes. A longer header is accepted and its rest
// ignored.
constexpr int PacketHeaderSize = 12;

enum DataValue : quint16 { Pos = 0, Speed = 1, Ori = 2, Status = 3, Accel = 4, Target = 5, Timestamp = 6 };

struct Chunk
{
    quint16 id = 0;
    bool hasChildren = false;
    QByteArray payload;
};

// Splits a payload into its chunks. False when a header is cut short or a
// length runs past the end of the payload.
bool splitChunks(const QByteArray &bytes, QVector<Chunk> *chunks, QString *error)
{
    int offset = 0;
    // An empty payload gives no chunks and no error, so callers that need a chunk must check for
    // it. On failure the chunks found so far stay in the list.
    while (offset < bytes.size()) {
        if (bytes.size() - offset < 4) {
            *error = QStringLiteral("chunk header cut short at byte %1").arg(offset);
            return false;
        }
        const quint32 header = qFromLittleEndian<quint32>(bytes.constData() + offset);
        // The low 16 bits are the id, the next 15 the length without this header, the top bit the
        // children flag. Bytes 01 00 08 80 read as 0x80080001: id 1, length 8, with children.
        const int length = int((header >> 16) & 0x7FFF);
        offset += 4;
        // Compared with what remains after the header. Length 0 is valid and gives an empty
        // payload; the loop still moves on by the 4 header bytes.
        if (length > bytes.size() - offset) {
            *error = QStringLiteral("chunk 0x%1 claims %2 bytes, %3 remain")
                         .arg(header & 0xFFFF, 4, 16, QLatin1Char('0'))
                         .arg(length)
                         .arg(bytes.size() - offset);
            return false;
        }
        Chunk chunk;
        chunk.id = quint16(header & 0xFFFF);
        chunk.hasChildren = (header & 0x80000000u) != 0;
        chunk.payload = bytes.mid(offset, length);
        chunks->append(chunk);
        offset += length;
    }
    return true;
}

// Leaves the target untouched when the payload is short; bytes after the twelfth are ignored.
bool readVec3(const Chunk &chunk, PsnDecoder::Vec3 *out)
{
    if (chunk.payload.size() < 12)
        return false;
    const char *p = chunk.payload.constData();
    out->x = qFromLittleEndian<float>(p);
    out->y = qFromLittleEndian<float>(p + 4);
    out->z = qFromLittleEndian<float>(p + 8);
    return true;
}

struct Header
{
    quint64 timestamp = 0;
    quint8 versionHigh = 0;
    quint8 versionLow = 0;
    quint8 frameId = 0;
    quint8 packetCount = 0;
};

bool readHeader(const Chunk &chunk, Header *out)
{
    if (chunk.payload.size() < PacketHeaderSize)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(chunk.payload.constData());
    out->timestamp = qFromLittleEndian<quint64>(p);
    out->versionHigh = p[8];
    out->versionLow = p[9];
    out->frameId = p[10];
    out->packetCount = p[11];
    return true;
}

} // namespace

// True means that the datagram was well formed, not that a frame is complete: a DATA packet in the
// middle of a frame also gives true. The error text is cleared first and so describes the latest
// datagram only.
bool PsnDecoder::decode(const QByteArray &datagram)
{
    m_error.clear();
    QVector<Chunk> roots;
    if (!splitChunks(datagram, &roots, &m_error))
        return false;
    if (roots.size() != 1) {
        m_error = roots.isEmpty() ? QStringLiteral("empty datagram")
                                  : QStringLiteral("more than one packet in one datagram");
        return false;
    }
    const Chunk &root = roots.constFirst();
    if (root.id == DataPacketId)
        return decodeData(root.payload);
    if (root.id == InfoPacketId)
        return decodeInfo(root.payload);
    m_error = QStringLiteral("unknown packet 0x%1").arg(root.id, 4, 16, QLatin1Char('0'));
    return false;
}

bool PsnDecoder::decodeData(const QByteArray &payload)
{
    QVector<Chunk> chunks;
    if (!splitChunks(payload, &chunks, &m_error))
        return false;
    Header header;
    bool haveHeader = false;
    // Keyed by tracker id, so a tracker listed twice in a packet keeps its last entry.
    QMap<quint16, Tracker> trackers;
    for (const Chunk &chunk : qAsConst(chunks)) {
        if (chunk.id == PacketHeaderId) {
            if (!readHeader(chunk, &header)) {
                m_error = QStringLiteral("DATA packet header too short");
                return false;
            }
            haveHeader = true;
        } else if (chunk.id == DataTrackerListId) {
            QVector<Chunk> list;
            if (!splitChunks(chunk.payload, &list, &m_error))
                return false;
            for (const Chunk &trackerChunk : qAsConst(list)) {
                QVector<Chunk> values;
                if (!splitChunks(trackerChunk.payload, &values, &m_error))
                    return false;
                Tracker tracker;
                tracker.id = trackerChunk.id;
                for (const Chunk &value : qAsConst(values)) {
                    bool ok = true;
                    switch (value.id) {
                    case Pos:
                        // One result serves twice: it marks the value as present and, when false,
                        // rejects the whole packet below. The other cases follow the same pattern.
                        ok = tracker.hasPos = readVec3(value, &tracker.pos);
                        break;
                    case Speed:
                        ok = tracker.hasSpeed = readVec3(value, &tracker.speed);
                        break;
                    case Ori:
                        ok = tracker.hasOri = readVec3(value, &tracker.ori);
                        break;
                    case Accel:
                        ok = tracker.hasAccel = readVec3(value, &tracker.accel);
                        break;
                    case Target:
                        ok = tracker.hasTarget = readVec3(value, &tracker.target);
                        break;
                    case Status:
                        ok = tracker.hasStatus = value.payload.size() >= 4;
                        if (ok)
                            tracker.status = qFromLittleEndian<float>(value.payload.constData());
                        break;
                    case Timestamp:
                        ok = tracker.hasTimestamp = value.payload.size() >= 8;
                        if (ok)
                            tracker.timestamp = qFromLittleEndian<quint64>(value.payload.constData());
                        break;
                    default:
                        break; // a value of a later version: skipped
                    }
                    if (!ok) {
                        m_error = QStringLiteral("value chunk %1 of tracker %2 too short")
                                      .arg(value.id)
                                      .arg(tracker.id);
                        return false;
                    }
                }
                trackers.insert(tracker.id, tracker);
            }
        }
    }
    if (!haveHeader) {
        m_error = QStringLiteral("DATA packet without header");
        return false;
    }
    // Rejected because the completion test below would hold for any packet when the count is 0.
    if (header.packetCount == 0) {
        m_error = QStringLiteral("DATA packet with a frame packet count of 0");
        return false;
    }

    // A packet with another frame id abandons the unfinished frame. If frame 7 needs 3 packets and
    // frame 8 begins after 2, those 2 are dropped and m_trackers keeps the last complete frame.
    if (!m_assembling || header.frameId != m_assemblyFrameId) {
        m_assembling = true;
        m_assemblyFrameId = header.frameId;
        m_assemblyPackets = 0;
        m_assembly.clear();
    }
    // A tracker that an earlier packet of the frame also carried is replaced as a whole; its
    // values are not merged.
    for (auto it = trackers.constBegin(); it != trackers.constEnd(); ++it)
        m_assembly.insert(it.key(), it.value());
    ++m_assemblyPackets;
    // With a count of 2, the first packet leaves 1 >= 2 false and the second publishes the frame.
    if (m_assemblyPackets >= header.packetCount) {
        // The whole map is replaced, so a tracker absent from this frame disappears. Names are
        // looked up now; one that arrives later shows from the next complete frame on.
        m_trackers = m_assembly;
        for (auto it = m_trackers.begin(); it != m_trackers.end(); ++it) {
            const auto name = m_names.constFind(it.key());
            if (name != m_names.constEnd()) {
                it->name = name.value();
                it->hasName = true;
            }
        }
        m_lastFrameId = header.frameId;
        m_hasFrame = true;
        m_assembling = false;
        m_assembly.clear();
    }
    return true;
}

bool PsnDecoder::decodeInfo(const QByteArray &payload)
{
    QVector<Chunk> chunks;
    if (!splitChunks(payload, &chunks, &m_error))
        return false;
    Header header;
    bool haveHeader = false;
    bool haveSystemName = false;
    QString systemName;
    // Held back until the header has been found, because a packet without one must not change
    // m_names.
    QVector<QPair<quint16, QString>> names;
    for (const Chunk &chunk : qAsConst(chunks)) {
        if (chunk.id == PacketHeaderId) {
            if (!readHeader(chunk, &header)) {
                m_error = QStringLiteral("INFO packet header too short");
                return false;
            }
            haveHeader = true;
        } else if (chunk.id == InfoSystemNameId) {
            systemName = QString::fromUtf8(chunk.payload);
            haveSystemName = true;
        } else if (chunk.id == InfoTrackerListId) {
            QVector<Chunk> list;
            if (!splitChunks(chunk.payload, &list, &m_error))
                return false;
            for (const Chunk &trackerChunk : qAsConst(list)) {
                QVector<Chunk> fields;
                if (!splitChunks(trackerChunk.payload, &fields, &m_error))
                    return false;
                // Fields with other ids are skipped, and a tracker without a name field adds
                // nothing.
                for (const Chunk &field : qAsConst(fields)) {
                    if (field.id == InfoTrackerNameId)
                        names.append(qMakePair(trackerChunk.id, QString::fromUtf8(field.payload)));
                }
            }
        }
    }
    if (!haveHeader) {
        m_error = QStringLiteral("INFO packet without header");
        return false;
    }
    // A packet without this chunk keeps the earlier system name, while an empty chunk replaces it
    // with an empty one.
    if (haveSystemName)
        m_systemName = systemName;
    for (const auto &name : qAsConst(names)) {
        // The limit stops new ids only: once MaxNames is reached, a known tracker can still be
        // renamed. If an id occurs twice in the packet, the later name wins.
        if (m_names.size() < MaxNames || m_names.contains(name.first))
            m_names.insert(name.first, name.second);
    }
    return true;
}
