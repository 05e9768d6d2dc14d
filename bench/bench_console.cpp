// The control desk's poll step on the driver's stand-in (built with the
// tests). Prints the GUI-thread time of one poll step of a connected, idle
// desk with its console mapping attached, as a share of the 100 ms poll
// period (target: at most 1 %), the same for a step in which every channel
// and the lamp word change; then runs the default poll chain on an idle desk
// for a span of real time (60 s by default) and prints the exchanges, the
// dataChanged() reports and the lamp writes it made (target: 10 exchanges
// per second, no report, no lamp write).
//
//   bench_console [idle seconds] [steps]   (under the isolated tool)

#include "core/consolemapping.h"
#include "core/labjack.h"
#include "framework/fakedesk.h"
#include "platform/labjack/labjackdriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
void benchConsoleQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

struct StepFigures
{
    double medianUs = 0;
    double meanUs = 0;
    double p99Us = 0;
};

StepFigures timeSteps(LabJack &labJack, FakeDesk &desk, int steps, bool moving)
{
    std::vector<double> times;
    times.reserve(size_t(steps));
    QElapsedTimer clock;
    for (int i = 0; i < steps; ++i) {
        if (moving) {
            const double volts = (i % 2) ? 4.5 : 0.5;
            for (int input : {3, 8, 9, 10})
                desk.script(QStringLiteral("volts %1 %2").arg(input).arg(volts));
            labJack.lamps = (i % 2) ? 0xFF : 0x00;
        }
        if ((i & 1023) == 0)
            desk.clearLog(); // keep the stand-in's log small
        clock.start();
        labJack.requestNewData();
        times.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    StepFigures figures;
    double sum = 0;
    for (double t : times)
        sum += t;
    figures.meanUs = sum / times.size();
    figures.medianUs = times[times.size() / 2];
    figures.p99Us = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    return figures;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qInstallMessageHandler(benchConsoleQuiet);
    QCoreApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    const int steps = argc > 2 ? std::max(100, atoi(argv[2])) : 20000;
    const QString folder =
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests")).canonicalPath();

    FakeDesk desk(true, folder);
    if (!desk.isLoaded()) {
        std::fprintf(stderr, "the desk driver's stand-in did not load: %s\n", qPrintable(desk.errorString()));
        return 1;
    }

    {
        LabJack labJack(std::make_unique<LabJackDriver>(FakeDesk::path(true, folder)), nullptr,
                        LabJack::Intervals{3600000, 3600000});
        ConsoleMapping mapping(&labJack);
        mapping.startMapping(0);
        mapping.endMapping();
        labJack.requestNewData(); // first read: reports once, writes the lamps
        if (labJack.status != LabJackConnected) {
            std::fprintf(stderr, "the desk did not connect\n");
            return 1;
        }
        const StepFigures idle = timeSteps(labJack, desk, steps, false);
        const StepFigures moving = timeSteps(labJack, desk, steps, true);
        std::printf("poll step, idle desk (%d steps):   median %.2f us, mean %.2f us, p99 %.2f us"
                    " = %.4f %% of the 100 ms period (target <= 1 %%)\n",
                    steps, idle.medianUs, idle.meanUs, idle.p99Us, idle.medianUs / 1000.0);
        std::printf("poll step, all changing (%d steps): median %.2f us, mean %.2f us, p99 %.2f us"
                    " = %.4f %% of the 100 ms period\n",
                    steps, moving.medianUs, moving.meanUs, moving.p99Us, moving.medianUs / 1000.0);
    }

    // The default poll chain on an idle desk, counted from its first read.
    desk.script(QStringLiteral("reset"));
    LabJack labJack(std::make_unique<LabJackDriver>(FakeDesk::path(true, folder)), nullptr);
    ConsoleMapping mapping(&labJack);
    int reports = 0;
    QObject::connect(&labJack, &LabJack::dataChanged, &labJack, [&reports] { ++reports; });
    QEventLoop loop;
    QObject::connect(&labJack, &LabJack::dataChanged, &loop, &QEventLoop::quit);
    loop.exec(); // the first read, one retry period after the open
    reports = 0;
    desk.clearLog();
    QElapsedTimer span;
    span.start();
    QTimer::singleShot(idleSeconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = span.nsecsElapsed() / 1e9;
    const int exchanges = desk.count(QStringLiteral("GoOne"));
    // Each step re-arms the timer one period from its own start, so the
    // timer's wake-up delay adds to every period.
    std::printf("idle desk for %.1f s: %d exchanges (%.2f per s, expected %d; mean period %.2f ms),"
                " %d dataChanged, %d lamp writes, status %d\n",
                seconds, exchanges, exchanges / seconds, idleSeconds * 10,
                exchanges ? seconds * 1000 / exchanges : 0.0, reports, desk.count(QStringLiteral("eDO")),
                int(labJack.status));
    return 0;
}
