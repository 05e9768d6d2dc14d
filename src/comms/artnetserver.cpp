/*
 * Receives Art-Net datagrams and sorts them by opcode: a poll is answered with a broadcast reply,
 * a DMX packet goes to storeDmx(). That writes the levels into the store, notes which channels
 * differ, and then emits its signals while the packet's sender, Net and changed channels can be
 * read through the current...() methods. Those details are reset once the signals have been
 * handled, so a receiver must use them during the call. A timer separately counts recent packets.
 * m_mutex is held only around the store and the rate, not while a signal is emitted.
 */
#include "comms/artnetserver.h"

#include "comms/artnetcodec.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

namespace {
const char *const kArtNetServerPrefix = "ArtNetServer:";
constexpr int RateIntervalMs = 100;
constexpr qint64 RateWindowMs = 1000;
// With 150 datagrams waiting, three calls of readPendingDatagrams() take 64, 64 and 22, and other
// events can run between them.
constexpr int ReadBatch = 64;

qint64 monotonicMs()
{
    // Started by the first call and shared by all receivers. Only differences between readings
    // matter, so the starting point is free.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
} // namespace

ArtNetServer::ArtNetServer(QObject *parent, quint16 port)
    : QObject(parent), m_port(port), m_clock(monotonicMs)
{
    m_socket = new QUdpSocket(this);
    // A failed bind is only warned of: the receiver then hears nothing.
    if (!m_socket->bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        qCWarning(lcLink) << kArtNetServerPrefix << "cannot bind UDP port" << port << m_socket->errorString();
    connect(m_socket, &QUdpSocket::readyRead, this, &ArtNetServer::readPendingDatagrams);
    m_rateTimer = new QTimer(this);
    m_rateTimer->setInterval(RateIntervalMs);
    connect(m_rateTimer, &QTimer::timeout, this, &ArtNetServer::packetsPerSecond);
    m_rateTimer->start();
}

ArtNetServer::~ArtNetServer() = default;

void ArtNetServer::setClock(Clock clock)
{
    // An empty function restores the real clock, so m_clock can be called without a check.
    m_clock = clock ? std::move(clock) : Clock(monotonicMs);
}

QByteArray ArtNetServer::dmxStore() const
{
    QMutexLocker lock(&m_mutex);
    return m_store;
}

quint8 ArtNetServer::dmxValue(int id) const
{
    QMutexLocker lock(&m_mutex);
    // The size test also covers the store before the first packet, when it is empty.
    return id >= 0 && id < m_store.size() ? quint8(m_store.at(id)) : 0;
}

double ArtNetServer::packetsPerSecondValue() const
{
    QMutexLocker lock(&m_mutex);
    return m_packetsPerSecond;
}

void ArtNetServer::readPendingDatagrams()
{
    // At most a batch per call, so that a flood cannot hold the worker
    // thread (and the watchdog and show server beside it) in this loop; the
    // rest follows from the event loop.
    for (int i = 0; i < ReadBatch && m_socket->hasPendingDatagrams(); ++i) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(m_socket->pendingDatagramSize());
        handleDatagram(datagram.data(), datagram.senderAddress(), int(datagram.interfaceIndex()),
                       datagram.destinationAddress());
    }
    if (m_socket->hasPendingDatagrams())
        QMetaObject::invokeMethod(this, &ArtNetServer::readPendingDatagrams, Qt::QueuedConnection);
}

void ArtNetServer::handleDatagram(const QByteArray &datagram, const QHostAddress &sender, int interfaceIndex,
                                  const QHostAddress &destination)
{
    const ArtNetCodec::ArtNetHeader header = ArtNetCodec::readHeader(datagram);
    switch (header.opcode) {
    case 0:
        // A datagram whose own opcode is 0 is dropped in the same way.
        return; // refused header
    case ArtNetCodec::OpPoll:
        if (ArtNetCodec::readPoll(datagram).valid)
            sendPollReply(replyAddress(interfaceIndex, sender, destination));
        return;
    case ArtNetCodec::OpDmx:
        storeDmx(datagram, sender);
        return;
    case ArtNetCodec::OpPollReply:
    case ArtNetCodec::OpSync:
        return;
    default:
        qCDebug(lcLink).noquote() << QStringLiteral("value %1").arg(header.opcode, 0, 16);
        return;
    }
}

quint32 ArtNetServer::replyAddress(int interfaceIndex, const QHostAddress &sender,
                                   const QHostAddress &destination)
{
    if (interfaceIndex > 0) {
        const QNetworkInterface interface = QNetworkInterface::interfaceFromIndex(interfaceIndex);
        quint32 first = 0;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // An interface can have several IPv4 addresses; the one in the sender's subnet is
            // preferred, since the sender can reach it directly. A negative prefix length means
            // that the netmask is unknown, so that entry can only serve as the fallback below.
            if (!sender.isNull() && entry.prefixLength() >= 0 && sender.isInSubnet(ip, entry.prefixLength()))
                return ip.toIPv4Address();
            if (first == 0)
                first = ip.toIPv4Address();
        }
        if (first != 0)
            return first;
    }
    bool isIpv4 = false;
    const quint32 ip = destination.toIPv4Address(&isIpv4);
    // A poll is often sent to a broadcast address, which does not identify this host and so cannot
    // be advertised.
    if (isIpv4 && !destination.isBroadcast() && !destination.isMulticast() && ip != 0)
        return ip;
    return 0;
}

void ArtNetServer::sendPollReply(quint32 ipv4)
{
    m_socket->writeDatagram(ArtNetCodec::pollReply(ipv4), QHostAddress::Broadcast, m_port);
}

void ArtNetServer::storeDmx(const QByteArray &datagram, const QHostAddress &sender)
{
    const ArtNetCodec::ArtDmxData dmx = ArtNetCodec::readDmx(datagram);
    if (!dmx.valid)
        return;
    m_changed.clear();
    {
        QMutexLocker lock(&m_mutex);
        // Created by the first valid packet, even one whose Net is not stored, so readers see
        // either no bytes or the full 8192.
        if (m_store.isEmpty())
            m_store = QByteArray(ArtNetCodec::StoreSize, '\0');
        // A packet with Net 16 or higher, or with Length 0, changes no level but is still counted
        // and announced below.
        if (dmx.net < ArtNetCodec::BlockCount && dmx.length > 0) {
            // Length may exceed one block; the cut to 512 keeps the data from running into the
            // next Net.
            const int count = qMin(int(dmx.length), ArtNetCodec::BlockSize);
            const int base = dmx.net * ArtNetCodec::BlockSize;
            char *store = m_store.data();
            const char *data = dmx.data.constData();
            for (int i = 0; i < count; ++i) {
                // Compared with the previous level, so a repeated packet yields an empty list, as
                // does a first packet holding only zeros. Channel 5 of Net 2 is listed as 2 * 512
                // + 5 = 1029.
                if (store[base + i] != data[i]) {
                    store[base + i] = data[i];
                    m_changed.append(base + i);
                }
            }
        }
    }
    // Set before the emissions below, whose receivers read them. The mutex is already released,
    // because those receivers may call dmxStore(), which locks it again, and it is not recursive.
    m_currentSender = sender;
    m_currentNet = dmx.net;
    m_currentLength = dmx.length;
    // The first packet gets number 1, which leaves 0 to mean that none has arrived.
    ++m_packetCount;
    m_receiveTimes.push_back(m_clock());
    // One check per packet instead of one empty emission per channel while
    // nothing listens (the DMX command takes the list with the packet).
    static const QMetaMethod storageSignal = QMetaMethod::fromSignal(&ArtNetServer::dmxStorageUpdated);
    if (isSignalConnected(storageSignal)) {
        for (int id : qAsConst(m_changed))
            emit dmxStorageUpdated(id);
    }
    emit dmxMessageReceived();
    m_changed.clear();
    m_currentSender = QHostAddress();
    m_currentNet = -1;
    m_currentLength = 0;
}

void ArtNetServer::packetsPerSecond()
{
    const qint64 now = m_clock();
    // Times are appended in order, so the expired ones are at the front and the loop can stop at
    // the first one that stays. At 5000 ms a packet from 3999 is dropped and one from 4000 is
    // kept.
    while (!m_receiveTimes.empty() && now - m_receiveTimes.front() > RateWindowMs)
        m_receiveTimes.pop_front();
    const double count = double(m_receiveTimes.size());
    {
        QMutexLocker lock(&m_mutex);
        // Both values are whole counts held in doubles, so the exact comparison is reliable.
        if (count == m_packetsPerSecond)
            return;
        m_packetsPerSecond = count;
    }
    // Emitted after the lock is released, because a receiver that calls packetsPerSecondValue()
    // takes the same mutex.
    emit dmxPackedPerSecondUpdated();
}
