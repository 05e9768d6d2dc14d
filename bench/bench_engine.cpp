// Motion engine benchmark: the cost of one tick and the regularity of the
// ticks with 50, 200 and 500 simulated devices, all in a universal-time
// motion (so every device is Active and its simulator moves every tick),
// while this thread handles the simulators' status reports as the back end's
// worker thread would.
//
// Prints, per device count, p50 / p99 / max of the tick's work (µs) and of
// the start-to-start interval (ms), the late ticks, and the engine's
// "busy-avg". Targets: p99 work under 2 ms at 500 devices; p99 interval
// within 20 ± 1 ms on an otherwise idle machine.
//
//   ../shared/tools/isolated build/bench/bench_engine [seconds per run, default 6]

#include "benchcommon.h"
#include "benchstats.h"
#include "core/showsettings.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

struct Samples
{
    std::vector<qint64> start; // ns
    std::vector<qint64> work;  // ns
    std::atomic_int count{0};
};

void run(int devices, int seconds)
{
    ShowSettings settings;
    Items items(false, &settings, nullptr);
    for (int i = 0; i < devices; ++i) {
        Device *device =
            items.appendDevice(new Device(&items, QStringLiteral("Hoist %1").arg(i + 1), false, &settings,
                                          QStringLiteral("127.0.31.200"), 502, QString()));
        device->setSetting(Device::Simulation, true, false);
        device->reference(0, false);
        device->move(QUuid(), 0, 800, 1000, 1000, 0, false);
        device->setUniversalTimer(double(i % 8) / 8.0, 500, 4000, false);
    }

    const int capacity = seconds * 60 + 100;
    Samples samples;
    samples.start.resize(size_t(capacity));
    samples.work.resize(size_t(capacity));

    Engine::setStartDelayForTests(0);
    auto engine = std::make_unique<Engine>(false, &items, nullptr, nullptr);
    items.setEngineMutex(engine->mutex());
    engine->setTickObserver([&samples, capacity](qint64 startNs, qint64 workNs) {
        const int i = samples.count;
        if (i >= capacity)
            return;
        samples.start[size_t(i)] = startNs;
        samples.work[size_t(i)] = workNs;
        samples.count = i + 1;
    });

    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double busyAvg = engine->busyAvg();
    int active = 0;
    for (Device *device : *items.devices())
        active += device->status() == 5;
    items.setEngineMutex(nullptr);
    engine.reset();

    // The first second warms up (simulators start, brakes release).
    const int n = samples.count;
    const int skip = qMin(50, n / 4);
    std::vector<double> work, interval;
    int late = 0;
    for (int i = skip; i < n; ++i) {
        work.push_back(double(samples.work[size_t(i)]) / 1000.0);
        if (i > skip) {
            const double ms = double(samples.start[size_t(i)] - samples.start[size_t(i - 1)]) / 1e6;
            interval.push_back(ms);
            late += ms >= 24.0;
        }
    }
    std::printf("%7d %6d %7d | %8.1f %8.1f %8.1f | %7.2f %7.2f %7.2f %7.2f | %5d | %8.2f\n", devices, active,
                int(work.size()), percentile(work, 0.5), percentile(work, 0.99),
                work.empty() ? 0.0 : *std::max_element(work.begin(), work.end()), percentile(interval, 0.5),
                percentile(interval, 0.99),
                interval.empty() ? 0.0 : *std::min_element(interval.begin(), interval.end()),
                interval.empty() ? 0.0 : *std::max_element(interval.begin(), interval.end()), late, busyAvg);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommon::SimulatedDevicesSession session;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(2, QByteArray(argv[1]).toInt()) : 6;

    std::printf("engine tick, %d s per run, period %d ms\n", seconds, Engine::DefaultPeriod);
    std::printf("devices active   ticks |   work µs: p50      p99      max | interval ms: p50     p99     "
                "min     max |  late | busy-avg\n");
    for (int devices : {50, 200, 500})
        run(devices, seconds);
    return 0;
}
