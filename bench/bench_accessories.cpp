// The desk accessories' cost to the GUI thread. Printed: the process CPU
// time with a stopwatch window open, stopped and then running, as a share
// of one core (targets: stopped about 0 %, running at most 5 %), and the
// time to build the calendar with its locale list (median of runs; target
// 100 ms, one status period).
//
//   bench_accessories [seconds per phase]   (under the isolated tool)

#include "benchstats.h"
#include "desktop/accessories/calendar.h"
#include "desktop/accessories/stopwatch.h"
#include "framework/processcpu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {
// The share of one core the process used while the event loop ran for
// the given time.
double benchAccessoriesCpuShare(int milliseconds)
{
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return (processCpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    std::printf("bench_accessories: %d s per phase, %s\n", seconds, loadAverageText().c_str());

    StopWatch watch;
    watch.show();
    benchAccessoriesCpuShare(300); // settle after showing
    const double stopped = benchAccessoriesCpuShare(seconds * 1000);
    watch.start();
    const double running = benchAccessoriesCpuShare(seconds * 1000);
    watch.stop();
    const double stoppedAgain = benchAccessoriesCpuShare(seconds * 1000);
    std::printf("stopwatch stopped: %.2f %% of one core (target ~0 %%)\n", stopped * 100.0);
    std::printf("stopwatch running: %.2f %% of one core (target <= 5 %%)\n", running * 100.0);
    std::printf("stopwatch stopped after a run: %.2f %% of one core\n", stoppedAgain * 100.0);

    std::vector<double> builds;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto *calendar = new Calendar;
        builds.push_back(timer.nsecsElapsed() / 1e6);
        delete calendar;
    }
    std::printf("calendar build with locale list: median %.1f ms, max %.1f ms (target <= 100 ms)\n",
                percentile(builds, 0.5), percentile(builds, 1.0));
    std::printf("canvas stroke segment: not measured (the scribble pad is not built yet)\n");
    return 0;
}
