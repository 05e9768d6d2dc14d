#pragma once

#include "comms/mediaclient.h"
#include "comms/trackerrecords.h"
#include "comms/trackingsnapshot.h"
#include "comms/warninggate.h"
#include "platform/psn/psndecoder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class Items;
class psn_chunk;

// PosiStageNet both ways, without sockets.
//
// Out: every device, construct and scenic object with media output becomes
// one tracker (device i: id i; construct i: 1000 + i; scenic object i:
// 10000 + i; positions count every object of the list). dataPackets() and
// infoPackets() give the packets of one send, at most 17 trackers and 1500
// bytes each; every packet takes the next frame id (1 at creation, wrapping
// 255 -> 0), INFO and DATA alike, with a frame packet count of 1.
// Positions are sent in m, speeds in m/s, accelerations in m/s², angles in
// rad; a device is a vertical drive and is sent on y.
//
// In: readPacket() decodes one datagram of this object's sender with a
// decoder of its own and updates that sender's tracker records (mm, mm/s,
// mm/s², cdeg). A frame id seen last time is not reported again.
//
// Thread: one owner thread (the sender's loop or the receiver's thread).
class PosiStageNet final : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Device, Construct, ScenicObject };

    static constexpr int MaxTrackersPerPacket = 17;
    static constexpr int PacketBudget = 1500; // bytes
    // Most tracker records kept per sender; further ids are ignored.
    static constexpr int MaxTrackers = 4096;

    static QString defaultAddress() { return QStringLiteral("236.10.10.10"); }
    static constexpr int defaultPort() { return 56565; }

    // items: the show to send, null on the receiving side.
    PosiStageNet(Items *items, QObject *parent);

    // The packets of one send from the show (values copied under the engine
    // mutex, packets built outside it), or from a given snapshot. Empty when
    // no object has media output.
    QList<QByteArray> dataPackets();
    QList<QByteArray> dataPackets(const TrackingSnapshot &snapshot);
    // systemName: the station name in UTF-8. A packet that would pass 1500
    // bytes takes fewer trackers; a name that does not fit on its own is cut
    // to fit (the system name to leave room for one tracker).
    QList<QByteArray> infoPackets(const QByteArray &systemName);
    QList<QByteArray> infoPackets(const QByteArray &systemName, const TrackingSnapshot &snapshot);

    // One tracker's chunks, added to a tracker list chunk; a null object
    // adds nothing. maxNameBytes < 0: the whole name.
    static void addTrackerInfo(psn_chunk *list, const TrackingSnapshot::Object *object, quint16 trackerId,
                               int maxNameBytes = -1);
    static void addTrackerData(psn_chunk *list, const TrackingSnapshot::Object *object, Kind kind,
                               quint16 trackerId);

    // The ids of the trackers this datagram updated, in ascending order;
    // empty for a datagram that does not decode or completes no new frame.
    // Non-finite values leave their fields unchanged.
    QList<int> readPacket(const QByteArray &datagram);

    // This sender's record of a tracker, or null.
    MediaClient::TrackerData *tracker(int id) const { return m_trackers.value(id); }
    int trackerCount() const { return m_trackers.size(); }
    QString systemName() const { return m_systemName; }

    // The frame id the next packet takes.
    quint8 frameId() const { return m_frameId; }
    void setFrameId(quint8 frameId) { m_frameId = frameId; }

private:
    struct Entry
    {
        const TrackingSnapshot::Object *object;
        Kind kind;
        quint16 id;
    };
    static QVector<Entry> entries(const TrackingSnapshot &snapshot);
    QList<QByteArray> buildPackets(bool info, const QByteArray &systemName, const TrackingSnapshot &snapshot);
    psn_chunk *packetHeader(bool info);

    Items *const m_items; // not owned; null when receiving
    const qint64 m_startTime;
    quint8 m_frameId = 1;

    // Receiving side.
    PsnDecoder m_decoder;
    TrackerRecords m_trackers{MaxTrackers};
    QString m_systemName;
    bool m_haveLastFrame = false;
    quint8 m_lastFrameId = 0;
    WarningGate m_warnings; // rejected datagrams
};
