// Motion engine benchmark: the cost of one tick and the regularity of the
// ticks with 50, 200, 500 and 2,000 simulated devices, all in a
// universal-time motion (so every device is Active and its simulator moves
// every tick), while this thread handles the simulators' status reports as
// the back end's worker thread would.
//
// Then 200 constructs × 7 axes, each with two direct links onto simulated
// devices, every construct on a long run of its z axis, so all
// 400 links track: the tick's work (target p99 at most 15 % of the period,
// no late tick), the status propagation its simulator reports cause on this
// thread per tick (target at most 10 % of a period) and the constructs'
// part of the 100 ms status delta (target built in at most 5 % of 100 ms; its size is
// printed).
//
// Prints, per device count, p50 / p99 / max of the tick's work (µs) and of
// the start-to-start interval (ms), the late ticks, and the engine's
// "busy-avg", each once on an otherwise idle machine and once loaded with
// one busy process per core, whether the engine got real-time scheduling,
// and the machine's load average before each run. Targets: p99 work at most
// 2 ms up to 2,000 devices; p99 interval within 20 ± 1 ms idle; with
// real-time scheduling granted, p99 interval within 20 ± 0.5 ms and p99
// work at most 2 ms, idle and loaded, up to 2,000 devices.
//
//   ../shared/tools/isolated build/bench/bench_engine [seconds per run, default 6] [devices | constructs]
//   (a device count: only that count's runs; "constructs": only the constructs' run)

#include "benchcommon.h"
#include "benchstats.h"
#include "core/realtimescheduling.h"
#include "core/showsettings.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/link.h"
#include "motion/motioncontrol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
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

    // Sized for a run of that many seconds; records every tick of engine.
    explicit Samples(int seconds) : capacity(seconds * 60 + 100)
    {
        start.resize(size_t(capacity));
        work.resize(size_t(capacity));
    }
    void observe(Engine &engine)
    {
        engine.setTickObserver([this](qint64 startNs, qint64 workNs) {
            const int i = count;
            if (i >= capacity)
                return;
            start[size_t(i)] = startNs;
            work[size_t(i)] = workNs;
            count = i + 1;
        });
    }
    const int capacity;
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
    const std::string loadBefore = loadAverageText();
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

    Samples samples(seconds);

    Engine::setStartDelayForTests(0);
    auto engine = std::make_unique<Engine>(false, &items, nullptr, nullptr);
    items.setEngineMutex(engine->mutex());
    samples.observe(*engine);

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
    std::printf("%-6s %7d %6d %7d | %8.1f %8.1f %8.1f | %7.2f %7.2f %7.2f %7.2f | %5d | %8.2f | %-9s | %s\n",
                loaded ? "loaded" : "idle", devices, active, int(work.size()), percentile(work, 0.5),
                percentile(work, 0.99), work.empty() ? 0.0 : *std::max_element(work.begin(), work.end()),
                percentile(interval, 0.5), percentile(interval, 0.99),
                interval.empty() ? 0.0 : *std::min_element(interval.begin(), interval.end()),
                interval.empty() ? 0.0 : *std::max_element(interval.begin(), interval.end()), late, busyAvg,
                RealtimeScheduling::granted(RealtimeScheduling::Engine) ? "yes" : "no", loadBefore.c_str());
    std::fflush(stdout);
}

// Times the queued calls the engine makes on this thread (the delivery of
// the simulators' reports and the status propagation it sets off).
class TimedApp final : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!watched || receiver != watched || event->type() != QEvent::MetaCall)
            return QCoreApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const bool result = QCoreApplication::notify(receiver, event);
        delivery.push_back(double(timer.nsecsElapsed()) / 1000.0);
        return result;
    }
    QObject *watched = nullptr;
    std::vector<double> delivery; // µs
};

void runConstructs(TimedApp &app, int constructs, int seconds)
{
    ShowSettings settings;
    Items items(false, &settings, nullptr);
    int linkCount = 0;
    for (int c = 0; c < constructs; ++c) {
        Construct *construct = items.appendConstruct(
            new Construct(&items, QStringLiteral("Truss %1").arg(c + 1), false, &settings, items.devices(),
                          items.constructRoots(), QString()));
        construct->setSetting(Construct::Premove, 0, false);
        construct->sendLocalSettings();
        Axis *z = construct->getAxis(Axis::Z);
        z->setSetting(Axis::Active, true, false);
        z->sendLocalSettings();
        for (int l = 0; l < 2; ++l) {
            Device *device = items.appendDevice(
                new Device(&items, QStringLiteral("Hoist %1.%2").arg(c + 1).arg(l + 1), false, &settings,
                           QStringLiteral("127.0.16.200"), 502, QString()));
            device->setSetting(Device::Simulation, true, false);
            device->setSetting(Device::MaxPosition, 100000, false);
            device->setSetting(Device::MinPosition, -100000, false);
            device->setSetting(Device::MaxSpeed, 2000, false);
            device->setSetting(Device::MaxAccel, 2000, false);
            device->setSetting(Device::DeadmanDecel, 4000, false);
            device->setSetting(Device::StaticWindow, 100000, false);
            device->setSetting(Device::DynamicWindow, 100000, false);
            device->sendLocalSettings();
            device->reference(0, false);
            construct->addNewLink(false);
            Link *link = construct->links().constLast();
            construct->setLinkType(link, Link::DirectZ, false);
            construct->setLinkParameter(link, Link::Offset, z->position(), false);
            construct->setLinkMotion(link, device, false);
            ++linkCount;
        }
        construct->setStatusLevel(5); // let the motion start before the first report
        // A long run, longer than the measurement.
        z->move(z->positionWithoutOffset() + (c % 2 ? 5000 : -5000), 200 + c % 7 * 10, 500, 500, 0, false);
    }

    Samples samples(seconds);
    std::vector<double> deltaUs;
    std::vector<double> deltaBytes;
    QTimer deltaTimer;
    QObject::connect(&deltaTimer, &QTimer::timeout, [&] {
        QElapsedTimer timer;
        timer.start();
        // The constructs' part of the items' delta (their axes and links).
        QJsonArray delta;
        for (Construct *construct : qAsConst(*items.constructs())) {
            const QJsonObject status = construct->statusToJson(false);
            if (!status.isEmpty())
                delta.append(status);
        }
        deltaUs.push_back(double(timer.nsecsElapsed()) / 1000.0);
        deltaBytes.push_back(double(QJsonDocument(delta).toJson(QJsonDocument::Compact).size()));
    });
    deltaTimer.start(100);

    Engine::setStartDelayForTests(0);
    auto engine = std::make_unique<Engine>(false, &items, nullptr, nullptr);
    items.setEngineMutex(engine->mutex());
    app.watched = engine.get();
    app.delivery.clear();
    samples.observe(*engine);

    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    deltaTimer.stop();
    app.watched = nullptr;
    int tracking = 0;
    for (Construct *construct : *items.constructs()) {
        for (Link *link : construct->links())
            tracking += link->isTrackingLatched();
    }
    items.setEngineMutex(nullptr);
    engine.reset();

    const int n = samples.count;
    const int skip = qMin(50, n / 4);
    std::vector<double> work;
    int late = 0;
    for (int i = skip; i < n; ++i) {
        work.push_back(double(samples.work[size_t(i)]) / 1000.0);
        if (i > skip)
            late += double(samples.start[size_t(i)] - samples.start[size_t(i - 1)]) / 1e6 >= 24.0;
    }
    const std::vector<double> delivery(app.delivery.begin() + qMin<long>(skip, long(app.delivery.size())),
                                       app.delivery.end());
    const double period = Engine::DefaultPeriod * 1000.0;
    std::printf(
        "%10d %5d %8d | %8.1f %8.1f (%4.1f %%) | %5d | %8.1f %8.1f (%4.1f %%) | %8.1f %8.1f (%4.1f %%) "
        "%8.0f\n",
        constructs, linkCount, tracking, percentile(work, 0.5), percentile(work, 0.99),
        100.0 * percentile(work, 0.99) / period, late, percentile(delivery, 0.5), percentile(delivery, 0.99),
        100.0 * percentile(delivery, 0.99) / period, percentile(deltaUs, 0.5), percentile(deltaUs, 0.99),
        100.0 * percentile(deltaUs, 0.99) / 100000.0, percentile(deltaBytes, 0.5));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommon::SimulatedDevicesSession session;
    TimedApp app(argc, argv);
    const int seconds = argc > 1 ? qMax(2, QByteArray(argv[1]).toInt()) : 6;
    const QByteArray which = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const bool constructsOnly = which == "constructs";
    bool isCount = false;
    const int onlyCount = which.toInt(&isCount);
    if (!which.isEmpty() && !constructsOnly && (!isCount || onlyCount < 1 || onlyCount > 20000)) {
        std::fprintf(stderr, "bench_engine: the second argument is a device count (1 to 20000) or "
                             "\"constructs\"\n");
        return 1;
    }
    const std::vector<int> counts =
        isCount ? std::vector<int>{onlyCount} : std::vector<int>{50, 200, 500, 2000};

    const RealtimeScheduling::Plan plan = RealtimeScheduling::plan(RealtimeScheduling::ceiling());
    std::printf("engine tick, %d s per run, period %d ms; real-time ceiling %d (engine SCHED_FIFO %d)\n",
                seconds, Engine::DefaultPeriod, RealtimeScheduling::ceiling(), plan.engine);
    std::printf(
        "load   devices active   ticks |   work µs: p50      p99      max | interval ms: p50     p99     "
        "min     max |  late | busy-avg | real-time | before the run\n");
    for (bool loaded : {false, true}) {
        for (int devices : counts) {
            if (!constructsOnly)
                run(devices, seconds, loaded);
        }
    }
    std::printf("targets: work p99 <= 2000 µs; interval p99 within 20 ± 0.5 ms with real-time scheduling "
                "(20 ± 1 ms idle without)\n");
    if (isCount)
        return 0;

    std::printf("\nconstructs with tracking links, %d s\n", seconds);
    std::printf(
        "constructs links tracking | tick µs: p50      p99 (period) |  late | propagation µs: p50 p99 "
        "(period) | delta µs: p50  p99 (100 ms)  bytes\n");
    runConstructs(app, 200, seconds);
    return 0;
}
