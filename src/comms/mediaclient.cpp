#include "comms/mediaclient.h"

#include "comms/dornbeck.h"
#include "comms/kinesys.h"
#include "comms/posistagenet.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

const char *const Prefix = "MediaClient:";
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
    qRegisterMetaType<MediaClient::TrackerData *>("MediaClient::TrackerData*");
    qRegisterMetaType<MediaType>("MediaType");
}

bool MediaClient::isOpen(MediaType type) const
{
    const QUdpSocket *socket = type == MediaPosiStageNet ? m_psnSocket
                               : type == MediaKinesys    ? m_kinesysSocket
                                                         : m_wagonSocket;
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

void MediaClient::openSocket(QUdpSocket *socket, quint16 port, const QHostAddress &group)
{
    // A port taken by another program leaves the socket silent; said once
    // here for the operator's log.
    if (!socket->bind(m_endpoints.bindAddress, port,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        qWarning() << Prefix << "cannot listen on port" << port << ":" << socket->errorString();
        return;
    }
    if (!group.isNull() && !socket->joinMulticastGroup(group))
        qWarning() << Prefix << "cannot join" << group.toString() << ":" << socket->errorString();
}

template <typename Handler> void MediaClient::readAll(QUdpSocket *socket, Handler handle)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        QHostAddress sender = datagram.senderAddress();
        bool isIpv4 = false;
        const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
        if (isIpv4)
            sender = QHostAddress(ipv4);
        handle(sender.toString(), datagram.data());
    }
}

template <typename Decoder>
Decoder *MediaClient::decoderFor(QHash<QString, Decoder *> &table, const QString &sender, MediaType type)
{
    Decoder *decoder = table.value(sender);
    if (decoder)
        return decoder;
    if (table.size() >= MaxSendersPerProtocol) {
        QSet<QString> &refused = m_refusedSenders[type];
        if (!refused.contains(sender) && refused.size() < MaxRefusedRemembered) {
            refused.insert(sender);
            qWarning() << Prefix << "datagrams from" << sender << "dropped: already" << MaxSendersPerProtocol
                       << "senders of media type" << int(type);
        }
        return nullptr;
    }
    if constexpr (std::is_same<Decoder, Dornbeck>::value)
        decoder = new Dornbeck(this);
    else
        decoder = new Decoder(nullptr, this);
    table.insert(sender, decoder);
    return decoder;
}

void MediaClient::readPsn()
{
    readAll(m_psnSocket, [this](const QString &sender, const QByteArray &bytes) {
        PosiStageNet *decoder = decoderFor(m_psnSenders, sender, MediaPosiStageNet);
        if (!decoder)
            return;
        const QList<int> ids = decoder->readPacket(bytes);
        for (int id : ids)
            emit newData(sender, id, decoder->systemName(), decoder->tracker(id), MediaPosiStageNet);
    });
}

void MediaClient::readKinesys()
{
    readAll(m_kinesysSocket, [this](const QString &sender, const QByteArray &bytes) {
        Kinesys *decoder = decoderFor(m_kinesysSenders, sender, MediaKinesys);
        if (!decoder)
            return;
        const QList<int> ids = decoder->readPacket(bytes);
        for (int id : ids)
            emit newData(sender, id, KinesysServerName, decoder->tracker(id), MediaKinesys);
    });
}

void MediaClient::readWagons()
{
    readAll(m_wagonSocket, [this](const QString &sender, const QByteArray &bytes) {
        qDebug().noquote() << "DK Datagram:" << QString::fromLatin1(bytes.toHex());
        Dornbeck *decoder = decoderFor(m_wagonSenders, sender, MediaWagon);
        if (!decoder)
            return;
        const QList<int> ids = decoder->readPacket(bytes);
        for (int id : ids)
            emit newData(sender, id, WagonServerName, decoder->tracker(id), MediaWagon);
    });
}
