// Motion engine benchmark: the cost of one tick and the regularity of the
// ticks with 50, 200 and 500 simulated devices, all in a universal-time
// motion (so every device is Active and its simulator moves every tick),
// while this thread handles the simulators' status reports as the back end's
// worker thread would.
//
// Prints, per device count, p50 / p99 / max of the tick's work (µs) and of
// the start-to-start interval (ms), the late ticks, and the engine's
// "busy-avg", each once on an otherwise idle machine and once loaded with
// one busy process per core, and whether the engine got real-time
// scheduling. Targets: p99 work under 2 ms at 500 devices; p99 interval
// within 20 ± 1 ms idle; with real-time scheduling granted, loaded p99
// interval within 20 ± 0.5 ms and loaded p99 work at most 2 ms at 500
// devices.
//
//   ../shared/tools/isolated build/bench/bench_engine [seconds per run, default 6]

#include "benchcommon.h"
#include "benchstats.h"
#include "core/realtimescheduling.h"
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
#include <memory>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Samples
{
    std::vector<qint64> start; // ns
    std::vector<qint64> work;  // ns
    std::atomic_int count{0};
};

// One busy process per core, at normal priority, for the loaded runs. The
// children only spin; they are ended by their process ids.
class BusyLoad
{
public:
    explicit BusyLoad(int processes)
    {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the benchmark
                if (getppid() == 1)
                    _exit(0);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_children.push_back(pid);
        }
    }
    ~BusyLoad()
    {
        for (pid_t pid : m_children)
            kill(pid, SIGKILL);
        for (pid_t pid : m_children)
            waitpid(pid, nullptr, 0);
    }
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;

private:
    std::vector<pid_t> m_children;
};

void run(int devices, int seconds, bool loaded)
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

    {
        std::unique_ptr<BusyLoad> load;
        if (loaded)
            load = std::make_unique<BusyLoad>(int(sysconf(_SC_NPROCESSORS_ONLN)));
        QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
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
    std::printf("%-6s %7d %6d %7d | %8.1f %8.1f %8.1f | %7.2f %7.2f %7.2f %7.2f | %5d | %8.2f | %s\n",
                loaded ? "loaded" : "idle", devices, active, int(work.size()), percentile(work, 0.5),
                percentile(work, 0.99), work.empty() ? 0.0 : *std::max_element(work.begin(), work.end()),
                percentile(interval, 0.5), percentile(interval, 0.99),
                interval.empty() ? 0.0 : *std::min_element(interval.begin(), interval.end()),
                interval.empty() ? 0.0 : *std::max_element(interval.begin(), interval.end()), late, busyAvg,
                RealtimeScheduling::granted(RealtimeScheduling::Engine) ? "yes" : "no");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommon::SimulatedDevicesSession session;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(2, QByteArray(argv[1]).toInt()) : 6;

    const RealtimeScheduling::Plan plan = RealtimeScheduling::plan(RealtimeScheduling::ceiling());
    std::printf("engine tick, %d s per run, period %d ms; real-time ceiling %d (engine SCHED_FIFO %d)\n",
                seconds, Engine::DefaultPeriod, RealtimeScheduling::ceiling(), plan.engine);
    std::printf(
        "load   devices active   ticks |   work µs: p50      p99      max | interval ms: p50     p99     "
        "min     max |  late | busy-avg | real-time\n");
    for (bool loaded : {false, true}) {
        for (int devices : {50, 200, 500})
            run(devices, seconds, loaded);
    }
    return 0;
}
