// test-labels: integration
#include <QtTest>

#include "comms/artnetcodec.h"
#include "comms/artnetserver.h"
#include "framework/artnetpackets.h"
#include "framework/testenv.h"
#include "framework/tshark.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

// The receiver on a real socket: poll replies to the broadcast address with
// the address of the interface the poll came in on, refused datagrams from
// an independent sender (Python), the store and its signals, and the rate
// (stepped by hand through an injected clock, and once with a live stream).
namespace {
using ArtNetPackets::artDmx;
const quint16 Port = 26419;
const QHostAddress Source(QStringLiteral("127.0.19.5"));
const QHostAddress Local(QStringLiteral("127.0.0.1"));

QByteArray levels(int count, int offset)
{
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[i] = char(1 + (i + offset) % 250);
    return out;
}

bool runSender(const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 QStringList{TestEnv::sourceDir() + QStringLiteral("/tests/comms/artnet_sender.py")} +
                     arguments);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << "sender failed:" << python.readAllStandardError();
        return false;
    }
    if (out)
        *out = python.readAllStandardOutput();
    return true;
}
} // namespace

class ArtNetServerTest : public QObject
{
    Q_OBJECT

    // Receives the broadcast replies: bound to the broadcast address, so the
    // unicast polls still go to the receiver alone.
    struct ReplyListener
    {
        QUdpSocket socket;
        QList<QNetworkDatagram> replies;
        bool open()
        {
            if (!socket.bind(QHostAddress::Broadcast, Port,
                             QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
                return false;
            QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
                while (socket.hasPendingDatagrams()) {
                    const QNetworkDatagram datagram = socket.receiveDatagram();
                    if (ArtNetCodec::readHeader(datagram.data()).opcode == ArtNetCodec::OpPollReply)
                        replies << datagram;
                }
            });
            return true;
        }
    };

private slots:
    void pollReplyAdvertisesInterfaceAddress()
    {
        ArtNetServer server(nullptr, Port);
        ReplyListener listener;
        QVERIFY(listener.open());
        QUdpSocket poller;
        QVERIFY(poller.bind(Source, 0));
        poller.writeDatagram(QByteArray::fromHex("4172742D4E6574000020000E0000"), Local, Port);
        QTRY_COMPARE_WITH_TIMEOUT(listener.replies.size(), 1, 10000);
        const QNetworkDatagram reply = listener.replies.first();
        QCOMPARE(reply.data().size(), 214);
        QCOMPARE(reply.destinationPort(), int(Port));
        QCOMPARE(reply.data().mid(10, 4).toHex(), QByteArray("7f000001"));

        if (Tshark::available()) {
            const QStringList values =
                Tshark::udpFields(reply.data(), 6454,
                                  {"artnet.poll_reply.ip_address", "artnet.poll_reply.port_nr",
                                   "artnet.poll_reply.short_name"});
            QCOMPARE(values, QStringList({"127.0.0.1", "6454", "BRX - Ostrik"}));
        }

        // Python sends what a healthy node never does, then one good poll:
        // only that poll is answered, and only the well-formed ArtDmx among
        // the datagrams is stored.
        QSignalSpy messages(&server, &ArtNetServer::dmxMessageReceived);
        QVERIFY(runSender({"malformed", Local.toString(), QString::number(Port), Source.toString()}));
        QTRY_COMPARE_WITH_TIMEOUT(listener.replies.size(), 2, 10000);
        QCOMPARE(messages.count(), 2); // Length 24 of Net 2, and Net 16
        const QByteArray store = server.dmxStore();
        QCOMPARE(store.mid(2 * 512, 24), QByteArray(10, char(0x33)) + QByteArray(14, '\0'));
        QCOMPARE(store.count(char(0x44)), 0);
        QTest::qWait(200);
        QCOMPARE(listener.replies.size(), 2);
    }

    void storeSignals()
    {
        ArtNetServer server(nullptr, 0);
        QList<int> order;
        // currentChanged() lists, while a packet is handled, the channels of
        // its dmxStorageUpdated signals; it is empty between packets.
        QVector<int> signalled;
        int listsDiffering = 0;
        connect(&server, &ArtNetServer::dmxStorageUpdated, this, [&](int id) {
            order << id;
            signalled << id;
        });
        connect(&server, &ArtNetServer::dmxMessageReceived, this, [&] {
            order << -1;
            if (server.currentChanged() != signalled)
                ++listsDiffering;
            signalled.clear();
        });

        QCOMPARE(server.dmxStore(), QByteArray());
        server.handleDatagram(artDmx(3, 0, 512, levels(512, 0)));
        QCOMPARE(server.dmxStore().size(), 8192);
        QList<int> expected;
        for (int id = 1536; id < 2048; ++id)
            expected << id;
        expected << -1;
        QCOMPARE(order, expected);

        order.clear();
        server.handleDatagram(artDmx(3, 0, 512, levels(512, 0)));
        QCOMPARE(order, QList<int>{-1});

        // SubUni does not choose the block; data past 512 is ignored.
        order.clear();
        server.handleDatagram(artDmx(0, 0, 2, QByteArray::fromHex("0102")));
        server.handleDatagram(artDmx(0, 5, 600, QByteArray::fromHex("0a02") + QByteArray(598, char(9))));
        QCOMPARE(order.mid(0, 4), QList<int>({0, 1, -1, 0}));
        QCOMPARE(order.count(-1), 2);
        QCOMPARE(server.dmxValue(0), quint8(10));
        QCOMPARE(server.dmxValue(511), quint8(9));
        QCOMPARE(server.dmxValue(512), quint8(0));

        // Length 0 and Net 16 change nothing but count as packets.
        order.clear();
        const QByteArray before = server.dmxStore();
        server.handleDatagram(artDmx(1, 0, 0, levels(4, 0)));
        server.handleDatagram(artDmx(16, 0, 4, levels(4, 0)));
        QCOMPARE(order, QList<int>({-1, -1}));
        QCOMPARE(server.dmxStore(), before);

        // Length beyond the data: the missing channels become 0.
        server.handleDatagram(artDmx(5, 0, 24, QByteArray(24, char(7))));
        order.clear();
        server.handleDatagram(artDmx(5, 0, 24, QByteArray(10, char(7))));
        QCOMPARE(order.size(), 15);
        QCOMPARE(order.first(), 5 * 512 + 10);
        QCOMPARE(order.at(13), 5 * 512 + 23);
        QCOMPARE(server.dmxStore().mid(5 * 512, 24), QByteArray(10, char(7)) + QByteArray(14, '\0'));
        QCOMPARE(listsDiffering, 0);
        QVERIFY(server.currentChanged().isEmpty());

        // Opcodes without a handler leave one trace and nothing else.
        order.clear();
        QTest::ignoreMessage(QtDebugMsg, "value 9900");
        server.handleDatagram(QByteArray::fromHex("4172742D4E6574000099000E00000000"));
        server.handleDatagram(QByteArray::fromHex("4172742D4E6574000052000E0000"));
        QVERIFY(order.isEmpty());
    }

    void rateWindow()
    {
        ArtNetServer server(nullptr, 0);
        qint64 now = 0;
        server.setClock([&now] { return now; });
        QList<double> reported;
        connect(&server, &ArtNetServer::dmxPackedPerSecondUpdated, this,
                [&] { reported << server.packetsPerSecondValue(); });

        // 40 packets at 25 ms, stepping the rate every 100 ms as the timer does.
        for (int i = 0; i < 40; ++i) {
            now = i * 25;
            server.handleDatagram(artDmx(0, 0, 1, QByteArray(1, char(i))));
            if (now % 100 == 0)
                server.packetsPerSecond();
        }
        now = 1000;
        server.packetsPerSecond();
        QCOMPARE(server.packetsPerSecondValue(), 40.0); // the packet at 0 is exactly 1000 ms old
        now = 1001;
        server.packetsPerSecond();
        QCOMPARE(server.packetsPerSecondValue(), 39.0);
        reported.clear();
        for (now = 1100; now <= 2100; now += 100)
            server.packetsPerSecond();
        QCOMPARE(reported, QList<double>({36, 32, 28, 24, 20, 16, 12, 8, 4, 0}));
        server.packetsPerSecond();
        QCOMPARE(reported.size(), 10);
    }

    void liveStreamRateFallsToZero()
    {
        ArtNetServer server(nullptr, Port + 1);
        QList<double> reported;
        connect(&server, &ArtNetServer::dmxPackedPerSecondUpdated, this,
                [&] { reported << server.packetsPerSecondValue(); });
        QElapsedTimer lastPacket;
        connect(&server, &ArtNetServer::dmxMessageReceived, this, [&] { lastPacket.start(); });

        QProcess python;
        python.start(QStringLiteral("python3"),
                     {TestEnv::sourceDir() + QStringLiteral("/tests/comms/artnet_sender.py"), "stream",
                      Local.toString(), QString::number(Port + 1), Source.toString(), "40", "80", "4"});
        QTRY_VERIFY_WITH_TIMEOUT(python.state() == QProcess::NotRunning, 30000);
        QCOMPARE(python.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!reported.isEmpty() && reported.last() == 0, 10000);
        QVERIFY(lastPacket.elapsed() >= 1000);
        QVERIFY(*std::max_element(reported.begin(), reported.end()) >= 20);
        for (int i = 1; i < reported.size(); ++i)
            QVERIFY(reported.at(i) != reported.at(i - 1));
        QCOMPARE(server.dmxValue(4 * 512), quint8(0x80));
        QCOMPARE(server.dmxValue(4 * 512 + 10), quint8(0xFF));
    }
};

QTEST_GUILESS_MAIN(ArtNetServerTest)
#include "tst_artnetserver.moc"
