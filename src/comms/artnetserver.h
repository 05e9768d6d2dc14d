#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QVector>

#include <deque>
#include <functional>

class QTimer;
class QUdpSocket;

// The back end's Art-Net receiver. Listens on a UDP port (6454 unless a test
// gives another) on the IPv4 any-address in shared mode, answers each ArtPoll
// with one ArtPollReply broadcast, keeps the levels of 16 DMX blocks (Net 0 to
// 15, 512 channels each) in one 8192-byte store, and counts the ArtDmx packets
// of the last second. It never sends ArtDmx.
//
// Thread: lives in the back end's worker thread; the socket, the rate timer
// and every signal run there, so the DMX command object (same thread) reads
// the store directly while handling a signal. Other threads (the Art-Net
// pages in the GUI thread) read only through dmxStore(), dmxValue() and
// packetsPerSecondValue(), which copy under m_mutex.
class ArtNetServer final : public QObject
{
    Q_OBJECT
public:
    // Monotonic milliseconds; receive times and the rate window use it.
    using Clock = std::function<qint64()>;

    explicit ArtNetServer(QObject *parent = nullptr, quint16 port = 6454);
    ~ArtNetServer() override;

    // Replaces the clock (tests step time by hand). Worker thread.
    void setClock(Clock clock);

    // A copy of the store: empty before the first accepted ArtDmx packet,
    // then 8192 bytes, channel c of Net n at n * 512 + c. Any thread.
    QByteArray dmxStore() const;
    // One channel (0-8191) of the store; 0 outside it or before the first
    // packet. Any thread.
    quint8 dmxValue(int id) const;
    // ArtDmx packets in the last 1000 ms, as last reported. Any thread.
    double packetsPerSecondValue() const;

    // While a dmxStorageUpdated or dmxMessageReceived of a packet is handled
    // (worker thread): the packet's sender and its Net field.
    QHostAddress currentSender() const { return m_currentSender; }
    int currentNet() const { return m_currentNet; }
    // The packet's Length field (data bytes, also those read as 0).
    int currentLength() const { return m_currentLength; }
    // The store channels (Net * 512 + channel) the packet changed, in
    // ascending order: those of its dmxStorageUpdated signals, so that a
    // receiver of dmxMessageReceived can take them in one call instead of
    // one signal each.
    const QVector<int> &currentChanged() const { return m_changed; }
    // Counts the accepted ArtDmx packets; the current one's number while its
    // signals are handled (worker thread).
    quint64 currentPacket() const { return m_packetCount; }

    // Handles one datagram as if it had arrived from sender on the interface
    // with that index (0 for unknown). The socket hands every datagram here.
    void handleDatagram(const QByteArray &datagram, const QHostAddress &sender = QHostAddress(),
                        int interfaceIndex = 0, const QHostAddress &destination = QHostAddress());

    // The IPv4 address (host order) a reply advertises for a poll that came
    // from sender on that interface: the interface's address in the sender's
    // subnet, else its first IPv4 address, else destination when that is a
    // unicast IPv4 address, else 0.0.0.0.
    static quint32 replyAddress(int interfaceIndex, const QHostAddress &sender,
                                const QHostAddress &destination);

signals:
    // One channel of the store changed; id = Net * 512 + channel.
    void dmxStorageUpdated(int id);
    // One ArtDmx packet was accepted, after all its dmxStorageUpdated.
    void dmxMessageReceived();
    // The packets-per-second value changed.
    void dmxPackedPerSecondUpdated();

public slots:
    void readPendingDatagrams();
    // The rate step: forgets receive times more than 1000 ms old (one
    // exactly 1000 ms old stays) and reports a changed count.
    void packetsPerSecond();

private:
    void sendPollReply(quint32 ipv4);
    void storeDmx(const QByteArray &datagram, const QHostAddress &sender);

    quint16 m_port;
    QUdpSocket *m_socket = nullptr;
    QTimer *m_rateTimer = nullptr;
    Clock m_clock;

    // Worker thread only.
    std::deque<qint64> m_receiveTimes; // monotonic ms, oldest first
    QVector<int> m_changed;            // reused per packet; emptied after it
    QHostAddress m_currentSender;
    int m_currentNet = -1;
    int m_currentLength = 0;
    quint64 m_packetCount = 0;

    mutable QMutex m_mutex; // guards the two below; written only by the worker
    QByteArray m_store;
    double m_packetsPerSecond = 0;
};
