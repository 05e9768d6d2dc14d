/*
 * Listens on three UDP sockets, one per tracking protocol, and turns their datagrams into newData
 * signals. socketInit() opens or closes each socket; readyRead then leads to readSocket(), which
 * finds or makes the decoder for the sender's address, lets it read the datagram and emits one
 * signal per tracker id returned. A decoder serves one sender address, because it keeps state
 * between datagrams. Sockets and decoders are children of the client, and the sender tables
 * survive a socketInit().
 */
#include "comms/mediaclient.h"

#include "comms/dornbeck.h"
#include "comms/kinesys.h"
#include "comms/posistagenet.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

const char *const MediaClientPrefix = "MediaClient:";
const QString KinesysServerName = QStringLiteral("KINESYS NET");
const QString WagonServerName = QStringLiteral("Dornbeck");
// Refused sender addresses remembered for their one warning.
constexpr int MaxRefusedRemembered = 1024;

} // namespace

MediaClient::MediaClient(QObject *parent) : MediaClient(Endpoints(), parent) {}

MediaClient::MediaClient(const Endpoints &endpoints, QObject *parent)
    : QObject(parent), m_endpoints(endpoints)
{
    registerMetaTypes();
    m_psnSocket = new QUdpSocket(this);
    m_kinesysSocket = new QUdpSocket(this);
    m_wagonSocket = new QUdpSocket(this);
    connect(m_psnSocket, &QUdpSocket::readyRead, this, &MediaClient::readPsn);
    connect(m_kinesysSocket, &QUdpSocket::readyRead, this, &MediaClient::readKinesys);
    connect(m_wagonSocket, &QUdpSocket::readyRead, this, &MediaClient::readWagons);
}

MediaClient::~MediaClient()
{
    socketInit(0, 0, 0);
}

void MediaClient::registerMetaTypes()
{
    // Queued connections look argument types up by name, so the strings have to match the spelling
    // in the signal.
    qRegisterMetaType<MediaClient::TrackerData *>("MediaClient::TrackerData*");
    qRegisterMetaType<MediaType>("MediaType");
}

bool MediaClient::isOpen(MediaType type) const
{
    const QUdpSocket *socket = type == MediaPosiStageNet ? m_psnSocket
                               : type == MediaKinesys    ? m_kinesysSocket
                                                         : m_wagonSocket;
    // A socket whose bind failed is not in this state; one that is bound but could not join its
    // group is, and counts as open.
    return socket->state() == QAbstractSocket::BoundState;
}

int MediaClient::senderCount(MediaType type) const
{
    switch (type) {
    case MediaPosiStageNet:
        return m_psnSenders.size();
    case MediaKinesys:
        return m_kinesysSenders.size();
    case MediaWagon:
        return m_wagonSenders.size();
    }
    return 0;
}

// Each socket is closed first, so a repeated call with a positive value binds it anew; zero or
// less leaves it closed. The decoders and their trackers are kept.
void MediaClient::socketInit(int positionPSN, int positionK, int positionDK)
{
    m_psnSocket->close();
    if (positionPSN > 0)
        openSocket(m_psnSocket, m_endpoints.psnPort, m_endpoints.psnGroup);
    m_kinesysSocket->close();
    if (positionK > 0)
        openSocket(m_kinesysSocket, m_endpoints.kinesysPort, m_endpoints.kinesysGroup);
    m_wagonSocket->close();
    if (positionDK > 0)
        openSocket(m_wagonSocket, m_endpoints.wagonPort, QHostAddress());
}

// Sharing lets programs that also share the port listen beside this one. A null group means no
// multicast, as for the wagons. A failed join only warns: the socket stays bound and still takes
// datagrams sent straight to it.
void MediaClient::openSocket(QUdpSocket *socket, quint16 port, const QHostAddress &group)
{
    // A port taken by another program leaves the socket silent; said once
    // here for the operator's log.
    if (!socket->bind(m_endpoints.bindAddress, port,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        qCWarning(lcLink) << MediaClientPrefix << "cannot listen on port" << port << ":"
                          << socket->errorString();
        return;
    }
    if (!group.isNull() && !socket->joinMulticastGroup(group))
        qCWarning(lcLink) << MediaClientPrefix << "cannot join" << group.toString() << ":"
                          << socket->errorString();
}

template <typename Decoder, typename ServerName>
void MediaClient::readSocket(QUdpSocket *socket, QHash<QString, Decoder *> &table, MediaType type,
                             ServerName serverName)
{
    // Drains the socket, because QUdpSocket does not announce further datagrams while one is left
    // unread.
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        QHostAddress address = datagram.senderAddress();
        bool isIpv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIpv4);
        // An IPv4 address mapped into IPv6 is reduced to plain IPv4, so a sender has one key in
        // the table whichever form the socket reports.
        if (isIpv4)
            address = QHostAddress(ipv4);
        // The key leaves out the port: two programs on one machine share a decoder, and with it
        // the last sequence number of a Kinesys stream.
        const QString sender = address.toString();
        if (type == MediaWagon)
            qCDebug(lcLink).noquote() << "DK Datagram:" << QString::fromLatin1(datagram.data().toHex());
        Decoder *decoder = decoderFor(table, sender, type);
        if (!decoder)
            continue;
        const QList<int> ids = decoder->readPacket(datagram.data());
        // A datagram the decoder refuses returns no ids and so emits nothing. The name is asked
        // for after the reading, and the signal carries the pointer from tracker(), not a copy of
        // the record.
        for (int id : ids)
            emit newData(sender, id, serverName(decoder), decoder->tracker(id), type);
    }
}

template <typename Decoder>
Decoder *MediaClient::decoderFor(QHash<QString, Decoder *> &table, const QString &sender, MediaType type)
{
    Decoder *decoder = table.value(sender);
    if (decoder)
        return decoder;
    // The limit stops only new addresses; a known sender was already served above.
    if (table.size() >= MaxSendersPerProtocol) {
        QSet<QString> &refused = m_refusedSenders[type];
        // One warning per address and media type. Once 1024 addresses are remembered, further ones
        // are dropped silently, which bounds both the set and the log.
        if (!refused.contains(sender) && refused.size() < MaxRefusedRemembered) {
            refused.insert(sender);
            qCWarning(lcLink) << MediaClientPrefix << "datagrams from" << sender << "dropped: already"
                              << MaxSendersPerProtocol << "senders of media type" << int(type);
        }
        return nullptr;
    }
    // Resolved at compile time because the constructors differ: Dornbeck takes only a parent, the
    // others also the items to write, null here as this side only reads. A plain if would have to
    // compile both calls for each decoder and fail.
    if constexpr (std::is_same<Decoder, Dornbeck>::value)
        decoder = new Dornbeck(this);
    else
        decoder = new Decoder(nullptr, this);
    table.insert(sender, decoder);
    return decoder;
}

void MediaClient::readPsn()
{
    // The name comes from the decoder, so each sender reports its own; the other two protocols use
    // a fixed one.
    readSocket(m_psnSocket, m_psnSenders, MediaPosiStageNet,
               [](const PosiStageNet *decoder) { return decoder->systemName(); });
}

void MediaClient::readKinesys()
{
    readSocket(m_kinesysSocket, m_kinesysSenders, MediaKinesys,
               [](const Kinesys *) { return KinesysServerName; });
}

void MediaClient::readWagons()
{
    readSocket(m_wagonSocket, m_wagonSenders, MediaWagon, [](const Dornbeck *) { return WagonServerName; });
}
