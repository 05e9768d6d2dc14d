#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

// Stands in for the decoder of the psn-cpp kit (psn::psn_decoder), which
// this machine lacks. Like the kit's decoder it reads PosiStageNet datagrams
// of the published format, one at a time, and keeps what the latest ones
// said: the last completed DATA frame with its trackers, the system name of
// the latest INFO packet and the tracker names it announced.
//
// Wire format: every chunk is a 32-bit little-endian header (bits 0-15 id,
// bits 16-30 payload length in bytes, bit 31 "has sub-chunks") followed by
// its payload. A DATA packet (0x6755) holds a packet header (0x0000: 64-bit
// timestamp, version high, version low, frame id, frame packet count) and a
// tracker list (0x0001) of trackers (chunk id = tracker id) whose value
// chunks are position 0x0000, speed 0x0001, orientation 0x0002, status
// 0x0003 (one float), acceleration 0x0004, target position 0x0005 (three
// floats each) and timestamp 0x0006 (64-bit). An INFO packet (0x6756) holds
// its header, the system name (0x0001) and a tracker list (0x0002) of
// trackers holding a name chunk (0x0000). All numbers little-endian, floats
// IEEE 754 single precision.
//
// Every chunk length is checked against what remains of its parent; a
// datagram with a chunk that overruns, a value chunk of the wrong size or an
// unknown root is rejected whole and changes nothing. Unknown chunks inside
// a known packet are skipped. A frame split over several DATA packets
// (frame packet count above 1) completes when all its packets with the same
// frame id arrived; a packet of another frame id starts a new frame.
//
// Not thread-safe: one owner thread.
class PsnDecoder final
{
public:
    struct Vec3
    {
        float x = 0;
        float y = 0;
        float z = 0;
    };

    // One tracker of a DATA frame; a value is meaningful only when its
    // presence flag is set. The name comes from the latest INFO packet that
    // named this tracker id.
    struct Tracker
    {
        quint16 id = 0;
        QString name;
        Vec3 pos;    // m
        Vec3 speed;  // m/s
        Vec3 ori;    // rad
        Vec3 accel;  // m/s²
        Vec3 target; // m
        float status = 0;
        quint64 timestamp = 0;
        bool hasName = false;
        bool hasPos = false;
        bool hasSpeed = false;
        bool hasOri = false;
        bool hasStatus = false;
        bool hasAccel = false;
        bool hasTarget = false;
        bool hasTimestamp = false;
    };

    static constexpr quint16 DataPacketId = 0x6755;
    static constexpr quint16 InfoPacketId = 0x6756;
    // Most tracker names kept from INFO packets (a sender has at most 65536
    // ids, but nothing from the network grows without bound).
    static constexpr int MaxNames = 4096;

    // Decodes one datagram; false (and nothing changed) when it is not a
    // well-formed DATA or INFO packet. errorString() tells why.
    bool decode(const QByteArray &datagram);

    // Whether a DATA frame has been completed yet, and the frame id of the
    // last one completed.
    bool hasCompletedFrame() const { return m_hasFrame; }
    quint8 lastFrameId() const { return m_lastFrameId; }
    // The trackers of the last completed DATA frame, by ascending id.
    const QMap<quint16, Tracker> &trackers() const { return m_trackers; }
    // The system name of the latest INFO packet (UTF-8 decoded); empty
    // until one arrived.
    QString systemName() const { return m_systemName; }
    QString errorString() const { return m_error; }

private:
    bool decodeData(const QByteArray &payload);
    bool decodeInfo(const QByteArray &payload);

    bool m_hasFrame = false;
    quint8 m_lastFrameId = 0;
    QMap<quint16, Tracker> m_trackers;
    QString m_systemName;
    QHash<quint16, QString> m_names;

    // The frame being assembled from several packets.
    bool m_assembling = false;
    quint8 m_assemblyFrameId = 0;
    int m_assemblyPackets = 0;
    QMap<quint16, Tracker> m_assembly;

    QString m_error;
};
