// Art-Net input benchmark: 16 Nets x 44 ArtDmx packets per second over
// loopback, every channel changing in every packet, with 500 simulated
// devices and 200 construct axes on their simulators bound over the 512
// command slots (device i to slot i % 512 + 1, the z axis of construct j to
// slot (500 + j) % 512 + 1).
// The receiver and the command object run in their own worker thread as in
// the back end, at the show thread's nice value where that is granted; a
// sender thread paces the packets.
//
// Prints: the worker thread's CPU share (target <= 10 %), also per handled
// packet and as the share at the full rate; p50 / p99 / max
// from a packet's sending to its last move call (target p99 <= 5 ms, a
// quarter of the 20 ms engine tick; the 16 packets of a round are sent in
// one burst, so the last of them waits for the 15 before it); and the cost
// of a watchdog tick, steady and at the stop of everything, as a share of
// its 100 ms period.
//
//   ../shared/tools/isolated build/bench/bench_artnet [seconds, default 10]

#include "benchcommon.h"
#include "benchstats.h"
#include "comms/artdmxcommand.h"
#include "comms/artnetserver.h"
#include "core/realtimescheduling.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
constexpr quint16 Port = 36454;
constexpr int Nets = 16;
constexpr int Rate = 44;
constexpr int Devices = 500;
constexpr int Axes = 200;

qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 threadCpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

QByteArray packet(int net, int round)
{
    QByteArray out("Art-Net", 8);
    out += QByteArray::fromHex("0050000E");
    out += char(round & 0xFF); // Sequence
    out += char(0);
    out += char(0);
    out += char(net);
    out += char(2);
    out += char(0);
    QByteArray data(512, '\0');
    for (int i = 0; i < 512; ++i)
        data[i] = char((i + round) & 0xFF);
    // Channel 0 carries the round (its low byte), which finds the send time
    // again. Command channels alternate between the two moves, so they change too.
    for (int slot = 0; slot < 32; ++slot)
        data[slot * 16 + 10] = char(round % 2 ? 255 : 127);
    return out + data;
}

// Send times by Net and sequence byte.
std::array<std::array<std::atomic<qint64>, 256>, Nets> g_sent;

} // namespace

int main(int argc, char **argv)
{
    BenchCommon::SimulatedDevicesSession session;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(2, QByteArray(argv[1]).toInt()) : 10;

    QThread worker;
    ShowSettings *settings = new ShowSettings;
    Items *items = new Items(false, settings, nullptr);
    for (int i = 0; i < Devices; ++i) {
        Device *device =
            items->appendDevice(new Device(items, QStringLiteral("Hoist %1").arg(i + 1), false, settings,
                                           QStringLiteral("127.0.19.200"), 502, QString()));
        device->setSetting(Device::Simulation, true, false);
        device->setSetting(Device::MinPosition, 0, false);
        device->setSetting(Device::MaxPosition, 10000, false);
        device->setSetting(Device::ArtDmxSlot, i % ArtDMXCommand::SlotCount + 1, false);
        device->applySimulationMode();
    }
    for (int j = 0; j < Axes; ++j) {
        Construct *construct = items->addConstruct(false);
        construct->setStatusLevel(Utils::StatusOK);
        Axis *axis = construct->axes().at(Axis::Z);
        axis->setSetting(Axis::Active, true, false);
        axis->setSetting(Axis::MinPosition, 0, false);
        axis->setSetting(Axis::MaxPosition, 10000, false);
        axis->setSetting(Axis::ArtDmxSlot, (Devices + j) % ArtDMXCommand::SlotCount + 1, false);
    }
    ArtNetServer *server = new ArtNetServer(nullptr, Port);
    ArtDMXCommand *command = new ArtDMXCommand(server, items);
    std::vector<double> fromSend;
    fromSend.reserve(size_t(seconds * Nets * Rate + 100));
    bool streaming = true; // worker thread
    int handled = 0;
    // Connected after the command object: runs when its moves are done.
    QObject::connect(server, &ArtNetServer::dmxMessageReceived, server, [&] {
        const qint64 now = nowNs();
        if (!streaming)
            return;
        const int net = server->currentNet();
        if (net < 0 || net >= Nets)
            return;
        const qint64 sent = g_sent[size_t(net)][server->dmxValue(net * 512)].load();
        if (sent > 0)
            fromSend.push_back(double(now - sent) / 1e6);
        ++handled;
    });
    for (QObject *object : {static_cast<QObject *>(settings), static_cast<QObject *>(items),
                            static_cast<QObject *>(server), static_cast<QObject *>(command)})
        object->moveToThread(&worker);

    qint64 cpuStart = 0, cpuEnd = 0;
    bool showThreadNice = false;
    QMetaObject::invokeMethod(
        server,
        [&] {
            showThreadNice = RealtimeScheduling::applyShowThreadNice();
            cpuStart = threadCpuNs();
        },
        Qt::QueuedConnection);
    worker.start(QThread::HighestPriority);
    QThread::msleep(100);

    // Sender: every 1/44 s one packet per Net.
    QElapsedTimer wall;
    wall.start();
    {
        QUdpSocket sender;
        sender.bind(QHostAddress(QStringLiteral("127.0.19.9")), 0);
        const qint64 start = nowNs();
        const qint64 period = 1000000000 / Rate;
        for (int round = 0; round < seconds * Rate; ++round) {
            const qint64 due = start + round * period;
            while (nowNs() < due)
                QThread::usleep(200);
            for (int net = 0; net < Nets; ++net) {
                g_sent[size_t(net)][size_t(round & 0xFF)] = nowNs();
                sender.writeDatagram(packet(net, round), QHostAddress::LocalHost, Port);
            }
        }
    }
    QThread::msleep(200);
    QMetaObject::invokeMethod(
        server,
        [&] {
            cpuEnd = threadCpuNs();
            streaming = false;
        },
        Qt::BlockingQueuedConnection);
    const double wallNs = double(wall.nsecsElapsed());

    // Watchdog ticks, timed in the worker: steady (all armed, none due) and
    // the tick that stops everything.
    std::vector<double> steady;
    double expiry = 0;
    QMetaObject::invokeMethod(
        server,
        [&] {
            for (int i = 0; i < 100; ++i) {
                for (int net = 0; net < Nets; ++net) {
                    QByteArray arm = packet(net, 0).left(18); // Length 0: arms, moves nothing
                    arm[16] = arm[17] = 0;
                    server->handleDatagram(arm);
                }
                const qint64 t0 = nowNs();
                command->timeout();
                steady.push_back(double(nowNs() - t0) / 1e6);
            }
            // Armed 1500 ms and stepped once above: the 14th tick now stops
            // every bound device and axis; the dearest tick is that one.
            for (int tick = 0; tick < 15; ++tick) {
                const qint64 t0 = nowNs();
                command->timeout();
                expiry = std::max(expiry, double(nowNs() - t0) / 1e6);
            }
        },
        Qt::BlockingQueuedConnection);

    const int expected = seconds * Rate * Nets;
    std::printf("Art-Net input: %d Nets x %d packets/s, %d devices and %d axes over %d slots, %d s\n", Nets,
                Rate, Devices, Axes, ArtDMXCommand::SlotCount, seconds);
    std::printf("packets handled            %d of %d sent\n", handled, expected);
    std::printf("worker nice                %s\n",
                showThreadNice ? qPrintable(QString::number(RealtimeScheduling::ShowThreadNice))
                               : "0 (raising it not granted)");
    std::printf("worker CPU share           %.1f %%   (target <= 10 %%)\n",
                100.0 * double(cpuEnd - cpuStart) / wallNs);
    // On a loaded machine the socket may drop packets the worker had no
    // time for, which lowers the share above: the cost per handled packet,
    // and the share it makes at the full rate, do not depend on that.
    const double perPacketUs = handled > 0 ? double(cpuEnd - cpuStart) / 1e3 / handled : 0;
    std::printf("worker CPU per packet      %.1f us = %.1f %% at %d packets/s\n", perPacketUs,
                perPacketUs * Nets * Rate / 1e4, Nets * Rate);
    std::printf("send -> last move ms       p50 %.3f  p99 %.3f  max %.3f   (target p99 <= 5)\n",
                percentile(fromSend, 0.5), percentile(fromSend, 0.99),
                fromSend.empty() ? 0.0 : *std::max_element(fromSend.begin(), fromSend.end()));
    std::printf(
        "watchdog tick              steady p99 %.3f ms (%.3f %% of 100 ms), stop-all %.3f ms (%.3f %%)\n",
        percentile(steady, 0.99), percentile(steady, 0.99), expiry, expiry);

    QMetaObject::invokeMethod(
        server,
        [&] {
            delete command;
            delete server;
            delete items;
            delete settings;
        },
        Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
    return 0;
}
