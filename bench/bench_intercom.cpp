// Intercom server benchmark.
//
// The intercom server (listener, stations, relay) in a thread of its own
// with 20 stations on loopback, all logged in; two of them send 44.1 kHz
// mono audio in 10 ms packets (441 samples) for the run. Every packet
// carries its send time in its first samples. Printed:
// 1. relay latency (send to arrival at each listener) p50, p99, max.
//    Target: p99 at most 20 ms.
// 2. CPU share of the server thread (of one core).
// 3. bytes per second the server writes to the stations.
// 4. time of one credential check of the back-end access.
// 5. chat round trip between two stations (text there, answer back).
//
//   ../shared/tools/isolated build/bench/bench_intercom [seconds, default 10]

#include "comms/intercom/radioserversocket.h"
#include "core/appproperties.h"
#include "core/utils.h"
#include "show/access.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <time.h>
#include <vector>

namespace {

constexpr int kStations = 20;
constexpr int kSenders = 2;
constexpr int kSamplesPerPacket = 441;

// Started once in main() and read by senders and receivers alike, all in the main thread, so a
// stamp can be subtracted from an arrival time without any clock offset.
QElapsedTimer g_clock;

// One client on the main thread. Its socket moves data only while events are processed, which
// spin() and the chat loop do.
struct Station
{
    QTcpSocket socket;
    // Handed to every readPackets() call, as a packet may arrive split over several reads.
    QByteArray buffer;
    QJsonObject login;
    qint64 bytesIn = 0;
    // May be empty: packets are then still read and counted, but dropped, as during the login.
    std::function<void(const QJsonObject &)> onPacket;

    // Takes the packet by value because it adds the login to its own copy. Every packet carries
    // the credentials, so an empty object is enough to log in.
    void send(QJsonObject packet)
    {
        packet.insert(QStringLiteral("access"), login);
        packet.insert(QStringLiteral("password"), QString());
        socket.write(Utils::jsonToPacket(packet));
    }
    void read()
    {
        // Must come before readPackets(), which takes the bytes out of the socket.
        bytesIn += socket.bytesAvailable();
        QList<QByteArray> pieces;
        Utils::readPackets(&socket, buffer, pieces);
        for (const QByteArray &piece : pieces) {
            const QJsonObject packet = QJsonDocument::fromJson(piece).object();
            if (onPacket)
                onPacket(packet);
        }
    }
};

// Nearest rank on a sorted copy: for 200 values and p = 0.99 the index is int(197.01 + 0.5) = 197,
// the third largest. p = 1 gives the maximum, and an empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// The clock belongs to one thread and can be read from another, but only while that thread lives.
// Both readings are therefore taken before serverThread quits.
double threadCpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Processes events all the time instead of sleeping, since the sockets and the pacing timer live
// in this thread. The load this causes is not part of the result: the CPU figure comes from the
// server thread's own clock.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    g_clock.start();

    AppProperties settings;
    settings.setAppPass(QString());
    Access back(&settings, false);
    const QStringList users{QStringLiteral("bench-a"), QStringLiteral("bench-b"), QStringLiteral("bench-c")};
    for (const QString &name : users) {
        // An account that is already there is left as it is, so no name is added twice.
        bool present = false;
        for (const Access::UserAccess *user : back.users())
            present = present || user->username == name;
        if (!present) {
            Access::UserAccess *user = back.addUser(name);
            back.setUserProperty(user->uuid, QStringLiteral("password"), name + QStringLiteral("-pass"));
            back.setUserProperty(user->uuid, QStringLiteral("type"), QStringLiteral("operator"));
        }
    }
    std::vector<QJsonObject> logins;
    for (const QString &name : users) {
        // Logs in as a client would, over the same settings, to get the credentials the stations
        // send. The three logins are shared out in turn: stations 0, 3, 6 and so on use the first.
        Access front(&settings, true);
        front.logIn(name, name + QStringLiteral("-pass"));
        logins.push_back(front.credentialsToJson());
    }

    // Credential check time.
    {
        const int checks = 2000;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < checks; ++i)
            back.checkCredentials(logins[size_t(i) % logins.size()]);
        std::printf("credential check: %.1f us each (%d checks)\n", double(t.nsecsElapsed()) / 1e3 / checks,
                    checks);
    }

    QThread serverThread;
    // Port 0 lets the system choose a free port, which is read back once the server listens.
    auto *server =
        new RadioServerSocket(&settings, &back, nullptr, QHostAddress(QStringLiteral("127.0.0.1")), 0);
    server->moveToThread(&serverThread);
    // Deletes the server in its own thread, as Qt carries out deferred deletions when a thread
    // finishes.
    QObject::connect(&serverThread, &QThread::finished, server, &QObject::deleteLater);
    serverThread.start();
    clockid_t serverClock{};
    quint16 port = 0;
    // start() has to run in the server's thread, and pthread_self() names that thread only in
    // here. The blocking call makes sure that port and serverClock are written before they are
    // read below.
    QMetaObject::invokeMethod(
        server,
        [&] {
            server->start();
            port = server->serverPort();
            pthread_getcpuclockid(pthread_self(), &serverClock);
        },
        Qt::BlockingQueuedConnection);
    if (!port) {
        std::printf("server did not listen\n");
        return 1;
    }

    std::vector<std::unique_ptr<Station>> stations;
    for (int i = 0; i < kStations; ++i) {
        auto station = std::make_unique<Station>();
        station->login = logins[size_t(i) % logins.size()];
        // The plain pointer stays valid for the handler: moving the unique_ptr into the vector
        // does not move the Station.
        Station *s = station.get();
        QObject::connect(&s->socket, &QTcpSocket::readyRead, [s] { s->read(); });
        s->socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!s->socket.waitForConnected(5000)) {
            std::printf("station %d did not connect\n", i);
            return 1;
        }
        // As the intercom client does.
        s->socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        s->send(QJsonObject());
        stations.push_back(std::move(station));
    }
    // Gives the logins time to be handled before anything is measured.
    spin(500);

    // Audio: two senders, one packet each per 10 ms.
    std::vector<double> latencies;
    // Room for 100 packets per second from each sender to every station, 40000 for 10 s, so that
    // the vector does not grow while latencies are taken. A sender is not expected to hear itself,
    // hence 38000 arrivals.
    latencies.reserve(size_t(seconds) * 100 * kSenders * kStations);
    for (auto &station : stations) {
        station->onPacket = [&latencies](const QJsonObject &packet) {
            const QByteArray samples =
                QByteArray::fromBase64(packet.value("audio-data").toString().toLatin1());
            // Packets without audio, such as answers to the login, decode to nothing and carry no
            // stamp.
            if (samples.size() < 8)
                return;
            qint64 sent = 0;
            std::memcpy(&sent, samples.constData(), 8);
            // The stamp is taken before the sender encodes the block and read after the receiver
            // has decoded it, so the latency includes base64 and JSON work on both sides.
            latencies.push_back(double(g_clock.nsecsElapsed() - sent) / 1e6);
        };
    }
    QByteArray block(kSamplesPerPacket * 4, '\0');
    // Starts at sample 2, because the first two floats are the 8 bytes of the send time.
    for (int i = 2; i < kSamplesPerPacket; ++i) {
        const float x = float(0.3 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
        std::memcpy(block.data() + i * 4, &x, 4);
    }
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    qint64 packetsSent = 0;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        for (int s = 0; s < kSenders; ++s) {
            // Read anew for each sender, so the second packet is not charged with the time spent
            // sending the first.
            const qint64 now = g_clock.nsecsElapsed();
            std::memcpy(block.data(), &now, 8);
            stations[size_t(s)]->send(
                {{QStringLiteral("audio-data"), QString::fromLatin1(block.toBase64())}});
            ++packetsSent;
        }
    });
    // Login traffic counted so far, to be taken off the total.
    qint64 bytesBefore = 0;
    for (auto &station : stations)
        bytesBefore += station->bytesIn;
    const double cpuBefore = threadCpuSeconds(serverClock);
    QElapsedTimer run;
    run.start();
    pace.start(10);
    spin(seconds * 1000);
    pace.stop();
    // Lets packets still under way arrive. CPU time, bytes and wall time all include this tail, so
    // the shares refer to the same span.
    spin(300);
    const double wall = double(run.nsecsElapsed()) / 1e9;
    const double cpu = threadCpuSeconds(serverClock) - cpuBefore;
    qint64 bytesAfter = 0;
    for (auto &station : stations)
        bytesAfter += station->bytesIn;

    const size_t expected = size_t(packetsSent) * (kStations - 1);
    std::printf("stations %d, senders %d, %d s: %lld packets sent, %zu relays received (expected %zu)\n",
                kStations, kSenders, seconds, static_cast<long long>(packetsSent), latencies.size(),
                expected);
    std::printf("relay latency: p50 %.2f ms, p99 %.2f ms, max %.2f ms (target p99 <= 20 ms)\n",
                percentile(latencies, 0.50), percentile(latencies, 0.99), percentile(latencies, 1.0));
    std::printf("server thread CPU: %.1f %% of one core\n", 100.0 * cpu / wall);
    std::printf("server output: %.0f kB/s\n", double(bytesAfter - bytesBefore) / wall / 1024.0);

    // Chat round trip between station 0 and station 1.
    std::vector<double> trips;
    Station *x = stations[0].get();
    Station *y = stations[1].get();
    qint64 started = 0;
    bool back_ = false;
    // Takes the audio handlers off, so that chat packets do not reach them.
    for (auto &station : stations)
        station->onPacket = nullptr;
    // Station y answers only a ping and x never answers, so the two cannot set each other off.
    y->onPacket = [y](const QJsonObject &packet) {
        if (packet.value("message-data").toString() == QLatin1String("ping"))
            y->send({{QStringLiteral("message-data"), QStringLiteral("pong")}});
    };
    x->onPacket = [&](const QJsonObject &packet) {
        if (packet.value("message-data").toString() == QLatin1String("pong"))
            back_ = true;
    };
    // One ping at a time. After 2 s without an answer the round is given up and adds no trip,
    // which shows in the printed count.
    for (int i = 0; i < 200; ++i) {
        back_ = false;
        started = g_clock.nsecsElapsed();
        x->send({{QStringLiteral("message-data"), QStringLiteral("ping")}});
        QElapsedTimer wait;
        wait.start();
        while (!back_ && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (back_)
            trips.push_back(double(g_clock.nsecsElapsed() - started) / 1e6);
    }
    std::printf("chat round trip: p50 %.2f ms, p99 %.2f ms (%zu of 200)\n", percentile(trips, 0.5),
                percentile(trips, 0.99), trips.size());

    // The sockets close while the server still runs. wait() then holds main() until the thread has
    // ended, because the server uses settings and back, which are destroyed on return.
    stations.clear();
    serverThread.quit();
    serverThread.wait();
    return 0;
}
