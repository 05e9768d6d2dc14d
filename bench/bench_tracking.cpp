// Position tracking benchmark.
//
// Sender: one send for 500 devices, 200 constructs and 100 scenic objects,
// all with media output, from a real show container: the engine-mutex hold
// of the copy, the PosiStageNet DATA build and the Kinesys build, each as a
// share of the 50 ms send period and of the 20 ms engine tick, measured on a
// thread with the sender's real-time role (as the sender thread runs them)
// while the show stays on this thread. Targets: builds <= 2 % of 50 ms,
// mutex hold <= 1 % of 20 ms, idle and with one busy process per core.
//
// Receiver: the CPU share of the receiving thread while 4 PosiStageNet
// senders each send 100 trackers at 60 Hz over loopback.
//
//   ../shared/tools/isolated build/bench/bench_tracking [receiver seconds, default 5]

#include "comms/kinesys.h"
#include "comms/mediaclient.h"
#include "comms/posistagenet.h"
#include "comms/trackingsnapshot.h"
#include "core/realtimescheduling.h"
#include "framework/trackingshow.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/scenicobject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int Iterations = 400;
constexpr quint16 BenchPort = 51899;

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// µs per call of f, over Iterations calls: p50 and p99.
std::pair<double, double> measure(const std::function<void()> &f)
{
    std::vector<double> us;
    us.reserve(Iterations);
    for (int i = 0; i < Iterations; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        us.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    return {percentile(us, 0.5), percentile(us, 0.99)};
}

void row(const char *what, std::pair<double, double> us, double periodMs)
{
    std::printf("%-34s %9.1f %9.1f %9.2f %% %9.2f %%  (of %g ms)\n", what, us.first, us.second,
                us.first / (periodMs * 10.0), us.second / (periodMs * 10.0), periodMs);
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void benchSender()
{
    TrackingShow show;
    for (int i = 0; i < 500; ++i)
        TrackingShow::setValues(show.addDevice(true), 1000 + i, 100, 50);
    bool constructsOut = true;
    for (int i = 1; i <= 200; ++i) {
        Construct *construct = show.addConstruct(true);
        constructsOut = constructsOut && TrackingShow::setMediaOutput(construct, true);
        const QList<Axis *> axes = construct->axes();
        for (Axis *axis : axes)
            TrackingShow::setValues(axis, 100.0 * axis->type() + i, 10, 5);
    }
    for (int i = 1; i <= 100; ++i)
        show.addScenicObject(true)->setTrackedPosition(i, 0, 0, 0, 0, 0);

    // The copy as the sender makes it: into a snapshot kept from send to
    // send. Should the constructs not yet carry a media output setting,
    // their copy is timed in the same hold by hand.
    TrackingSnapshot reused;
    const auto copy = [&show, &reused, constructsOut] {
        TrackingSnapshot::collect(show.items(), false, reused);
        if (!constructsOut) {
            PriorityMutexLocker locker(show.items()->engineMutex());
            const QList<Construct *> &constructs = *show.items()->constructs();
            for (int i = 0; i < constructs.size(); ++i)
                reused.constructs.append(TrackingSnapshot::constructObject(*constructs.at(i), i + 1, false));
        }
    };
    copy();
    const TrackingSnapshot full = reused;

    PosiStageNet psn(nullptr, nullptr);
    Kinesys kinesys(nullptr, nullptr);
    const int psnPackets = psn.dataPackets(full).size();
    const int kinesysPackets = kinesys.writePackets(full).size();
    std::printf("Sender: %d devices, %d constructs, %d scenic objects; %d PosiStageNet DATA packets, "
                "%d Kinesys packets per send\n",
                full.devices.size(), full.constructs.size(), full.scenicObjects.size(), psnPackets,
                kinesysPackets);
    if (!constructsOut)
        std::printf("(constructs have no media output setting yet: their copy is added by hand)\n");
    // The sender's part runs on a thread of its own with the sender's role.
    std::thread sender([&] {
        const bool realtime = RealtimeScheduling::applyToCurrentThread(RealtimeScheduling::TrackingSender);
        std::printf("sender thread: %s\n", realtime ? "real-time (SCHED_FIFO)" : "normal priority");
        std::printf("\n%-34s %9s %9s %11s %11s\n", "", "p50 us", "p99 us", "p50 share", "p99 share");
        // The hold and the emptying of the old entries before it; the
        // snapshot's lists keep their capacity from the first copy above.
        row("engine-mutex hold (whole copy)", measure(copy), 20);
        // For comparison: a fresh snapshot each time grows its lists under
        // the mutex (and frees them after it).
        row("copy into a fresh snapshot", measure([&] { TrackingSnapshot::collect(show.items(), false); }),
            20);
        row("PosiStageNet DATA build", measure([&] { psn.dataPackets(full); }), 50);
        row("Kinesys build", measure([&] { kinesys.writePackets(full); }), 50);
        row("PosiStageNet INFO build (no names)", measure([&] { psn.infoPackets("Desk", full); }), 50);
        std::printf("\n");
    });
    sender.join();
}

// Four senders, each with its own source address, 100 trackers at 60 Hz.
void benchReceiver(int seconds)
{
    TrackingSnapshot snapshot;
    for (int i = 1; i <= 100; ++i) {
        TrackingSnapshot::Object device;
        device.listPosition = i;
        device.position[0] = i;
        snapshot.devices.append(device);
    }

    MediaClient::Endpoints endpoints;
    endpoints.psnPort = BenchPort;
    MediaClient client(endpoints, nullptr);
    client.socketInit(1, 0, 0);
    std::atomic_long reports{0};
    QObject::connect(&client, &MediaClient::newData, [&reports] { ++reports; });

    std::atomic_bool running{true};
    QThread *senders = QThread::create([&] {
        QUdpSocket sockets[4];
        PosiStageNet builders[4] = {
            {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}};
        for (int s = 0; s < 4; ++s)
            sockets[s].bind(QHostAddress(QStringLiteral("127.0.18.%1").arg(90 + s)), 0);
        QElapsedTimer clock;
        clock.start();
        qint64 frame = 0;
        while (running) {
            for (int s = 0; s < 4; ++s) {
                for (const QByteArray &packet : builders[s].dataPackets(snapshot))
                    sockets[s].writeDatagram(packet, QHostAddress::LocalHost, BenchPort);
            }
            ++frame;
            const qint64 due = frame * 1000 / 60;
            const qint64 wait = due - clock.elapsed();
            if (wait > 0)
                QThread::msleep(ulong(wait));
        }
    });

    const double cpuStart = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    senders->start();
    QTimer::singleShot(seconds * 1000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    const double cpu = threadCpuSeconds() - cpuStart;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    running = false;
    senders->wait();
    delete senders;

    std::printf("Receiver: 4 PosiStageNet senders x 60 Hz x 100 trackers for %.1f s\n", elapsed);
    std::printf("  tracker reports %ld (%.0f per s, expected about 24000 per s)\n", long(reports),
                double(reports) / elapsed);
    std::printf("  receiving thread CPU %.3f s = %.2f %% of one core\n", cpu, 100.0 * cpu / elapsed);
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietMessages);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    benchSender();
    benchReceiver(seconds);
    return 0;
}
