#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

class Dornbeck;
class Kinesys;
class PosiStageNet;
class QUdpSocket;

// The source protocol of a received tracker record.
enum MediaType : int {
    MediaPosiStageNet = 0,
    MediaKinesys = 1,
    MediaWagon = 2,
};

// The tracking receiver: three UDP sockets, one per protocol (PosiStageNet,
// the Kinesys multicast, wagon position records), each open only while an
// IO device of the show listens for that protocol (socketInit). Every
// datagram goes to the decoder of its sender address; for every tracker it
// updated, newData reports the sender's record.
//
// Thread: the object, its sockets, its decoders and the receivers of
// newData live in one thread (the back end's worker thread); newData is
// meant for direct connections, its record pointer is valid for the call.
class MediaClient final : public QObject
{
    Q_OBJECT
public:
    // One received tracker in the system's units. Fields a source does not
    // fill keep their last values (0 on a new record).
    struct TrackerData
    {
        QString name;
        float x = 0; // mm
        float y = 0;
        float z = 0;
        float p = 0;      // cdeg, rotation about x
        float t = 0;      // cdeg, about y
        float r = 0;      // cdeg, about z
        float speedX = 0; // mm/s
        float speedY = 0;
        float speedZ = 0;
        float speedP = 0; // cdeg/s
        float speedT = 0;
        float speedR = 0;
        float accelX = 0; // mm/s²
        float accelY = 0;
        float accelZ = 0;
        float targetX = 0; // mm
        float targetY = 0;
        float targetZ = 0;
        float status = 0; // PosiStageNet tracker status, as sent
    };

    // Where each protocol listens; the defaults are the protocols' own.
    struct Endpoints
    {
        quint16 psnPort = 56565;
        QHostAddress psnGroup{QStringLiteral("236.10.10.10")};
        quint16 kinesysPort = 6061;
        QHostAddress kinesysGroup{QStringLiteral("239.195.0.1")};
        quint16 wagonPort = 7783;
        // Address the sockets bind to (any IPv4 address by default).
        QHostAddress bindAddress{QHostAddress::AnyIPv4};
    };

    // Most senders kept per protocol; datagrams from further senders are
    // dropped (one warning per address).
    static constexpr int MaxSendersPerProtocol = 64;

    explicit MediaClient(QObject *parent = nullptr);
    MediaClient(const Endpoints &endpoints, QObject *parent);
    // Closes the sockets (as socketInit(0, 0, 0)).
    ~MediaClient() override;

    // Whether a protocol's socket is bound (0 PosiStageNet, 1 Kinesys, 2 wagon).
    bool isOpen(MediaType type) const;
    // Senders with a decoder for the protocol.
    int senderCount(MediaType type) const;

    static void registerMetaTypes();

public slots:
    // Closes all three sockets, then opens each whose number of listening IO
    // devices is above 0: bound with shared address and address reuse, and
    // joined to its multicast group when it has one.
    void socketInit(int positionPSN, int positionK, int positionDK);

signals:
    void newData(QString sender, int id, QString serverName, MediaClient::TrackerData *trackerData,
                 MediaType mediaType);

private:
    void readPsn();
    void readKinesys();
    void readWagons();
    // Reads the pending datagrams of a socket in arrival order, hands each
    // to the decoder of its sender in the table (created on first use) and
    // reports the trackers it updated.
    template <typename Decoder, typename ServerName>
    void readSocket(QUdpSocket *socket, QHash<QString, Decoder *> &table, MediaType type,
                    ServerName serverName);
    // The decoder of a sender, created on first use; null when the table is
    // full (the datagram is dropped).
    template <typename Decoder>
    Decoder *decoderFor(QHash<QString, Decoder *> &table, const QString &sender, MediaType type);
    void openSocket(QUdpSocket *socket, quint16 port, const QHostAddress &group);

    const Endpoints m_endpoints;
    QUdpSocket *m_psnSocket = nullptr;           // child
    QUdpSocket *m_kinesysSocket = nullptr;       // child
    QUdpSocket *m_wagonSocket = nullptr;         // child
    QHash<QString, PosiStageNet *> m_psnSenders; // decoders are children
    QHash<QString, Kinesys *> m_kinesysSenders;
    QHash<QString, Dornbeck *> m_wagonSenders;
    QSet<QString> m_refusedSenders[3]; // warned once, capped
};

Q_DECLARE_METATYPE(MediaClient::TrackerData *)
Q_DECLARE_METATYPE(MediaType)
