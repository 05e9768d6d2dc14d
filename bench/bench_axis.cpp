// Axis benchmark.
//
// 1. Paths: Curve::pointAtDistance on a 500-point path (mean and p99 of
//    batches, ns per call; target at most 10 µs, 1/2000 of the 20 ms tick,
//    so that 200 circuit constructs cost at most 10 % of a tick) and
//    Curve::redrawSegments of the same path (µs per rebuild).
// 2. Engine: 200 constructs with all 7 axes active and simulated, moving
//    for the whole run, ticked by the engine's own thread while this thread
//    takes the simulators' status as the back end's worker would. Prints
//    p50 / p99 / max of the tick's work (target: p99 at most 10 % of the
//    period), the late ticks (start-to-start 24 ms or more), how many queued
//    deliveries per tick reached the engine (the one for all axes) and the
//    axes (target 0), and the axes' status updates per tick.
// 3. The same 1400 axes at rest: their status updates during the run
//    (target 0).
//
//   ../shared/tools/isolated build/bench/bench_axis [seconds per run, default 6]

#include "benchstats.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/curve.h"
#include "motion/engine.h"
#include "motion/interpoint.h"
#include "motion/items.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int Constructs = 200;

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Start times and work of the engine's ticks (ns), filled on its thread.
struct TickSamples
{
    explicit TickSamples(int capacity) : start(size_t(capacity)), work(size_t(capacity)) {}
    void add(qint64 startNs, qint64 workNs)
    {
        const int i = count;
        if (i >= int(start.size()))
            return;
        start[size_t(i)] = startNs;
        work[size_t(i)] = workNs;
        count = i + 1;
    }
    std::vector<qint64> start;
    std::vector<qint64> work;
    std::atomic_int count{0};
};

// Counts the queued calls delivered on this thread, by receiver kind.
class DeliveryCounter final : public QObject
{
public:
    std::atomic_int toEngine{0};
    std::atomic_int toAxes{0};
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall) {
            if (qobject_cast<Engine *>(watched))
                ++toEngine;
            else if (qobject_cast<Axis *>(watched))
                ++toAxes;
        }
        return false;
    }
};

void benchPaths()
{
    Curve curve(nullptr, false);
    // A winding path: a spiral of 500 points, 100 to 300 mm apart.
    for (int i = 0; i < 500; ++i) {
        const double angle = i * 0.2;
        const double radius = 1000 + 2 * i;
        curve.appendPoint(
            new InterPoint(nullptr, radius * std::cos(angle), radius * std::sin(angle), i * 5.0));
    }
    const double length = curve.length();

    std::vector<double> batches; // ns per call
    constexpr int Batch = 1000;
    double sink = 0;
    for (int b = 0; b < 200; ++b) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < Batch; ++i) {
            const double d = std::fmod((b * Batch + i) * 7919.0, length);
            sink += curve.pointAtDistance(d).x;
        }
        batches.push_back(double(clock.nsecsElapsed()) / Batch);
    }
    double mean = 0;
    for (double v : batches)
        mean += v;
    mean /= double(batches.size());

    std::vector<double> redraws; // µs
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer clock;
        clock.start();
        curve.redrawSegments();
        redraws.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    std::printf("paths: 500 points, %zu segments, length %.0f mm\n", size_t(curve.segments().size()), length);
    std::printf("  pointAtDistance ns/call: mean %.0f  p99 of batches %.0f  (target <= 10000)\n", mean,
                percentile(batches, 0.99));
    std::printf("  redrawSegments µs: p50 %.0f  p99 %.0f\n", percentile(redraws, 0.5),
                percentile(redraws, 0.99));
    if (sink == 0.123456789)
        std::printf(" ");
    std::fflush(stdout);
}

void benchEngine(bool moving, int seconds)
{
    ShowSettings settings;
    Items items(false, &settings, nullptr);
    QList<Axis *> axes;
    for (int c = 0; c < Constructs; ++c) {
        Construct *construct =
            items.appendConstruct(new Construct(&items, QStringLiteral("C%1").arg(c), false, &settings,
                                                items.devices(), items.constructRoots(), QString()));
        construct->setStatusLevel(Utils::StatusOK);
        for (int type = Axis::X; type <= Axis::Circuit; ++type) {
            Axis *axis = construct->getAxis(type);
            axis->setSetting(Axis::Active, true, false);
            axis->sendLocalSettings();
            axis->reference(-29000, false);
            axes << axis;
        }
    }
    QCoreApplication::processEvents();
    if (moving) {
        // Far and slow enough to move for the whole run.
        for (int i = 0; i < axes.size(); ++i)
            axes.at(i)->move(29000, 50 + i % 200, 500, 500, 0, false);
    }

    std::atomic_int updates{0};
    for (Axis *axis : qAsConst(axes))
        QObject::connect(axis, &Axis::statusUpdate, [&updates] { ++updates; });

    const int capacity = seconds * 60 + 100;
    TickSamples samples(capacity);
    DeliveryCounter counter;

    Engine::setStartDelayForTests(0);
    auto engine = std::make_unique<Engine>(false, &items, nullptr, nullptr);
    items.setEngineMutex(engine->mutex());
    engine->setTickObserver([&samples](qint64 startNs, qint64 workNs) { samples.add(startNs, workNs); });
    // The first second warms up (brakes release, speeds build up).
    int warmTicks = 0;
    QTimer::singleShot(1000, qApp, [&] {
        warmTicks = samples.count;
        updates = 0;
        qApp->installEventFilter(&counter);
    });
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    qApp->removeEventFilter(&counter);
    int active = 0;
    for (Axis *axis : qAsConst(axes))
        active += axis->statusLevel() == Utils::StatusActive;
    items.setEngineMutex(nullptr);
    engine.reset();

    const int n = samples.count;
    std::vector<double> work;
    int late = 0;
    for (int i = warmTicks; i < n; ++i) {
        work.push_back(double(samples.work[size_t(i)]) / 1000.0);
        if (i > warmTicks)
            late += double(samples.start[size_t(i)] - samples.start[size_t(i - 1)]) / 1e6 >= 24.0;
    }
    const double ticks = qMax(1.0, double(n - warmTicks));
    std::printf("%-7s %5d %6d %6d | %7.1f %7.1f %7.1f | %5d | %7.2f %7.2f | %9.1f\n",
                moving ? "moving" : "rest", int(axes.size()), active, n - warmTicks, percentile(work, 0.5),
                percentile(work, 0.99), work.empty() ? 0.0 : *std::max_element(work.begin(), work.end()),
                late, counter.toEngine / ticks, counter.toAxes / ticks, updates / ticks);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // The simulators keep resting positions in the settings: keep them out
    // of the user's own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qInstallMessageHandler(quietMessages);
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(3, QByteArray(argv[1]).toInt()) : 6;

    benchPaths();
    std::printf("\nengine: %d constructs x 7 axes, %d s per run, period %d ms; work target p99 <= %d µs\n",
                Constructs, seconds, Engine::DefaultPeriod, Engine::DefaultPeriod * 100);
    std::printf("axes    total active  ticks | work µs: p50     p99     max |  late | deliveries/tick: "
                "engine  axes | updates/tick\n");
    benchEngine(true, seconds);
    benchEngine(false, seconds);
    return 0;
}
