// The desk accessories' cost to the GUI thread. Printed: the process CPU
// time with a stopwatch window open, stopped and then running, as a share
// of one core (targets: stopped about 0 %, running at most 5 %), and the
// time to build the calendar with its locale list (median of runs; target
// 100 ms, one status period), and one stroke segment on a 3840 x 2160
// scribble canvas: the move event that draws it into the image, and that
// event with the repaint of its rectangle (medians; target 2 ms).
//
//   bench_accessories [seconds per phase]   (under the isolated tool)

#include "benchstats.h"
#include "desktop/accessories/calendar.h"
#include "desktop/accessories/scribblearea.h"
#include "desktop/accessories/stopwatch.h"
#include "framework/processcpu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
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
void benchAccessoriesMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                           Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Median milliseconds of one stroke segment of `length` pixels with a pen
// of `width`, drawn by a move event; with `repaint`, the widget's paint of
// the segment's rectangle is included.
double benchAccessoriesSegment(ScribbleArea *area, int width, int length, bool repaint)
{
    area->setPenWidth(width);
    std::vector<double> times;
    QPoint point(100, 100);
    benchAccessoriesMouse(area, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
    for (int i = 0; i < 400; ++i) {
        QPoint next = point + QPoint(length, (i % 2 == 0) ? length / 2 : -length / 2);
        if (next.x() >= area->width() - 100)
            next.setX(100);
        QElapsedTimer timer;
        timer.start();
        benchAccessoriesMouse(area, QEvent::MouseMove, next, Qt::NoButton, Qt::LeftButton);
        if (repaint)
            QCoreApplication::processEvents();
        times.push_back(timer.nsecsElapsed() / 1e6);
        point = next;
    }
    benchAccessoriesMouse(area, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    return percentile(times, 0.5);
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

    ScribbleArea area;
    area.resize(3840, 2160);
    area.show();
    QCoreApplication::processEvents();
    const int pixelsBefore = area.image().width() * area.image().height();
    for (const int width : {1, 5, 50}) {
        const double drawn = benchAccessoriesSegment(&area, width, 20, false);
        const double painted = benchAccessoriesSegment(&area, width, 20, true);
        std::printf("canvas 3840x2160, 20 px segment, pen %d: drawn %.3f ms, drawn and repainted %.3f ms "
                    "(median; target <= 2 ms)\n",
                    width, drawn, painted);
    }
    int blue = 0;
    const QImage &canvas = area.image();
    for (int y = 0; y < canvas.height(); y += 2)
        for (int x = 0; x < canvas.width(); x += 2)
            blue += canvas.pixel(x, y) != 0xffffffffu ? 1 : 0;
    std::printf("canvas %dx%d (%d pixels), drawn on: %s\n", canvas.width(), canvas.height(), pixelsBefore,
                blue > 0 ? "yes" : "NO, the figures above are void");
    return 0;
}
