// IO-link benchmark: back-end IO devices polling libmodbus IO servers on
// loopback, as the back-end worker runs them.
//
//   bench_iolink [devices=50] [seconds=10]
//
// Each device has 5 datablocks of 32 int16 cells; the devices share 10
// servers (127.0.14.100 to .109, one port from 502 up per device), which run
// in a child process and change 10 % of their registers every 100 ms. The
// devices live in a worker thread that also takes the 100 ms status delta.
// Prints the reads per datablock per second, the CPU use of this process,
// the worker's event-loop latency, the build time of the delta's text (the
// IO part of the back end's status text; wall and CPU) and the time to
// remove as many unreachable devices. Binds ports below 1024, so run it as
// root inside a private network namespace (the isolated tool).
#include "core/utils.h"
#include "framework/blackholelistener.h"
#include "framework/processcpu.h"
#include "io/io.h"
#include "io/iomodbus.h"
#include "modbusbenchservers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ModbusBench::Blocks;
using ModbusBench::Cells;
using ModbusBench::Servers;

QString serverAddress(int index)
{
    return ModbusBench::serverAddress(QStringLiteral("127.0.14."), index);
}

// The servers: device d talks to server d % 10 on port 502 + d / 10.
[[noreturn]] void runServers(int devices)
{
    ModbusBench::runServers(QStringLiteral("127.0.14."), 502, devices);
}

QJsonArray datablocks()
{
    return ModbusBench::datablocks();
}

IO *makeDevice(const QString &ip, int port, const QJsonArray &blocks)
{
    return IO::fromJson(QJsonObject{{"name", "Rack"},
                                    {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                    {"ip", ip},
                                    {"port", port},
                                    {"protocol", "modbus-reg-correction"},
                                    {"datablocks", blocks}},
                        false, nullptr);
}

// Runs fn in the worker's thread and waits for it.
template <typename Fn> void inWorker(QObject *context, Fn fn)
{
    QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

// CPU time of the calling thread, ms.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(std::min<double>(values.size() - 1, p * values.size()))];
}

} // namespace

int main(int argc, char **argv)
{
    const int devices = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int seconds = argc > 2 ? std::max(2, atoi(argv[2])) : 10;

    const pid_t child = fork();
    if (child == 0)
        runServers(devices);
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QThread::msleep(300); // the servers bind

    QThread worker;
    worker.start(QThread::HighestPriority);
    QObject context;
    context.moveToThread(&worker);

    std::vector<IO *> ios;
    long reads = 0; // worker thread only
    std::vector<double> lateness, deltaMs, deltaCpuMs, deltaCells;
    QTimer *latencyTimer = nullptr;
    QTimer *deltaTimer = nullptr;
    bool measuring = false;

    inWorker(&context, [&] {
        for (int d = 0; d < devices; ++d) {
            IO *io = makeDevice(serverAddress(d % Servers), 502 + d / Servers, datablocks());
            QObject::connect(io->modbusLink(), &IOModbus::procesExternalRegister, &context, [&] {
                if (measuring)
                    ++reads;
            });
            ios.push_back(io);
        }
        latencyTimer = new QTimer(&context);
        latencyTimer->setTimerType(Qt::PreciseTimer);
        auto *sinceTick = new QElapsedTimer;
        sinceTick->start();
        QObject::connect(latencyTimer, &QTimer::timeout, &context, [&, sinceTick] {
            if (measuring)
                lateness.push_back(std::max<qint64>(0, sinceTick->nsecsElapsed() / 1000 - 10000) / 1000.0);
            sinceTick->restart();
        });
        latencyTimer->start(10);
        deltaTimer = new QTimer(&context);
        deltaTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(deltaTimer, &QTimer::timeout, &context, [&] {
            QElapsedTimer build;
            build.start();
            const double cpuStart = threadCpuMs();
            // The IO part of the back end's status text, as the items write it.
            QByteArray delta;
            for (IO *io : ios) {
                const int before = delta.size();
                if (before > 0)
                    delta.append(',');
                if (!io->appendStatusText(false, delta))
                    delta.truncate(before);
            }
            delta.prepend("{\"ios\":[").append("]}");
            if (measuring) {
                deltaMs.push_back(build.nsecsElapsed() / 1e6);
                deltaCpuMs.push_back(threadCpuMs() - cpuStart);
                deltaCells.push_back(delta.count("\"cell-uuid\""));
            }
        });
        deltaTimer->start(100);
    });

    // Warm up until every device is connected.
    QElapsedTimer warmUp;
    warmUp.start();
    int connected = 0;
    while (warmUp.elapsed() < 15000) {
        QThread::msleep(200);
        inWorker(&context, [&] {
            connected = int(std::count_if(ios.begin(), ios.end(), [](IO *io) {
                return io->statusText() == QLatin1String("CONNECTED");
            }));
        });
        if (connected == devices)
            break;
    }
    QThread::msleep(1000);

    const double cpuStart = processCpuSeconds();
    QElapsedTimer wall;
    inWorker(&context, [&] { measuring = true; });
    wall.start();
    QThread::sleep(unsigned(seconds));
    inWorker(&context, [&] { measuring = false; });
    const double elapsed = wall.elapsed() / 1000.0;
    const double cpu = processCpuSeconds() - cpuStart;

    inWorker(&context, [&] {
        delete latencyTimer;
        delete deltaTimer;
        for (IO *io : ios)
            io->shutdown();
        ios.clear();
    });
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);

    // Removal of devices that are connecting to an unreachable address.
    BlackHoleListener hole(QStringLiteral("127.0.14.99"));
    std::vector<QPointer<IOModbus>> links;
    inWorker(&context, [&] {
        for (int d = 0; d < devices; ++d) {
            ios.push_back(makeDevice(hole.address(), hole.port(), datablocks()));
            links.push_back(ios.back()->modbusLink());
        }
    });
    QThread::msleep(300); // inside their connection waits
    double removeMs = 0;
    inWorker(&context, [&] {
        QElapsedTimer remove;
        remove.start();
        for (IO *io : ios)
            io->shutdown();
        removeMs = remove.nsecsElapsed() / 1e6;
        ios.clear();
    });
    QElapsedTimer gone;
    gone.start();
    while (gone.elapsed() < 10000 &&
           std::any_of(links.begin(), links.end(), [](const QPointer<IOModbus> &l) { return !l.isNull(); })) {
        inWorker(&context, [] {});
        QThread::msleep(5);
    }
    const double goneMs = gone.elapsed();

    worker.quit();
    worker.wait();

    const double totalCells = double(devices) * Blocks * Cells;
    double meanCells = 0;
    for (double c : deltaCells)
        meanCells += c;
    meanCells = deltaCells.empty() ? 0 : meanCells / deltaCells.size();
    std::printf("bench_iolink: %d devices x %d datablocks x %d int16 cells, %d servers, %.1f s measured\n",
                devices, Blocks, Cells, Servers, elapsed);
    std::printf("  connected devices            %d of %d\n", connected, devices);
    std::printf("  reads per datablock          %.2f /s   (target >= 1.9)\n",
                reads / (devices * Blocks * elapsed));
    std::printf("  CPU of this process          %.1f %% of one core\n", 100.0 * cpu / elapsed);
    std::printf("  worker event-loop latency    p50 %.2f ms, p99 %.2f ms, max %.2f ms   (target < 10)\n",
                percentile(lateness, 0.5), percentile(lateness, 0.99), percentile(lateness, 1.0));
    std::printf("  status delta build time      mean %.3f ms, p99 %.3f ms, max %.3f ms   (target <= 5)\n",
                deltaMs.empty() ? 0 : std::accumulate(deltaMs.begin(), deltaMs.end(), 0.0) / deltaMs.size(),
                percentile(deltaMs, 0.99), percentile(deltaMs, 1.0));
    // The build's own CPU time: the wall time above less the time the
    // worker waited for a core, which on a loaded machine dominates its p99.
    std::printf("  status delta build CPU       mean %.3f ms, p99 %.3f ms, max %.3f ms\n",
                deltaCpuMs.empty()
                    ? 0
                    : std::accumulate(deltaCpuMs.begin(), deltaCpuMs.end(), 0.0) / deltaCpuMs.size(),
                percentile(deltaCpuMs, 0.99), percentile(deltaCpuMs, 1.0));
    std::printf("  cells per delta              mean %.0f (%.1f %% of all cells), max %.0f\n", meanCells,
                100.0 * meanCells / totalCells, percentile(deltaCells, 1.0));
    std::printf(
        "  remove %d unreachable devices %.2f ms   (target < 100); all link threads gone after %.0f ms\n",
        devices, removeMs, goneMs);
    return 0;
}
