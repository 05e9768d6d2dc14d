// Time plots and gauges on the page of bench_dashboard_tick (40 value and
// 10 state displays), offscreen: two time plots of 8 curves with 30 s of
// history fed at 10 Hz, four linear and two radial gauges. Prints:
//   - a data tick with new values on every parameter (p50/p99/max; target
//     30 ms, under a third of the 100 ms tick);
//   - reloadData of a plot whose 8 parameters hold 1024 samples each
//     (target 20 ms);
//   - points per curve and resident memory after an hour of simulated
//     refreshes of the plots (flat: trimming keeps about 31 s of points).
//
//   bench_dashboard_plot [rounds]       (default 200)

#include "benchstats.h"
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvgraph.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/dbvplottime.h"
#include "dashboard/ui/dbvstatedisplay.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "dashboard/ui/dbvvaluegaugehorizontal.h"
#include "dashboard/ui/dbvvaluegaugeradial.h"
#include "dashboard/ui/dbvvaluegaugevertical.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kValueDisplays = 40;
constexpr int kStateDisplays = 10;
constexpr int kCurves = 8;

void printRow(const char *what, const std::vector<double> &values, double target, const char *unit = "us")
{
    const double max = values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    std::printf("  %-44s n=%-5zu p50 %9.1f %s  p99 %9.1f %s  max %9.1f %s", what, values.size(),
                percentile(values, 0.5), unit, percentile(values, 0.99), unit, max, unit);
    if (target >= 0)
        std::printf("  (target %.0f %s)", target, unit);
    std::printf("\n");
}

// Resident set size in MiB.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    auto manager = QSharedPointer<DbvDataManager>::create();
    auto project = QSharedPointer<DbvProject>::create();
    DbvCanvas board;
    board.initialize(manager, project);
    // The benchmark drives the ticks itself.
    QObject::disconnect(manager.data(), &DbvDataManager::dataUpdated, &board, nullptr);
    board.resize(1204, 724);
    board.show();
    project->addPage(new DbvPage(QStringLiteral("Bench"), QString()));
    project->requestPage(QStringLiteral("Bench"));

    auto newParameter = [&](const QString &label) {
        auto parameter = QSharedPointer<DataParameter>::create();
        parameter->setLabel(label);
        parameter->setUnit(QStringLiteral("mm"));
        manager->addParameter(parameter);
        return parameter;
    };
    // The displays of the tick benchmark: rows 0 to 9.
    QList<QSharedPointer<DataParameter>> displayed;
    for (int i = 0; i < kValueDisplays + kStateDisplays; ++i) {
        auto parameter = newParameter(QStringLiteral("Parameter %1").arg(i + 1));
        displayed << parameter;
        DbvValueDisplay *display =
            i < kValueDisplays ? new DbvValueDisplay(nullptr) : new DbvStateDisplay(nullptr);
        display->initializeElement(&board);
        board.layout()->addElement(display, (i % 12) * 2, (i / 12) * 2, 2, 2);
        display->addParameter(parameter);
    }
    // Two plots of 8 curves, rows 10 to 15; gauges below and beside.
    QList<QSharedPointer<DataParameter>> curves;
    for (int i = 0; i < 2 * kCurves; ++i)
        curves << newParameter(QStringLiteral("Curve %1").arg(i + 1));
    QList<DbvPlotTime *> plots;
    for (int p = 0; p < 2; ++p) {
        auto *plot = new DbvPlotTime(nullptr);
        plot->initializeElement(&board);
        board.layout()->addElement(plot, p * 8, 10, 8, 6);
        for (int i = 0; i < kCurves; ++i)
            plot->addParameter(curves.at(p * kCurves + i));
        plots << plot;
    }
    const QList<QRect> gaugeCells{QRect(16, 10, 2, 8), QRect(18, 10, 2, 8), QRect(0, 16, 8, 2),
                                  QRect(0, 18, 8, 2),  QRect(20, 10, 4, 8), QRect(8, 16, 4, 8)};
    for (int g = 0; g < gaugeCells.size(); ++g) {
        DbvValueDisplay *gauge = g < 2 ? new DbvValueGaugeVertical(nullptr)
                                 : g < 4
                                     ? static_cast<DbvValueDisplay *>(new DbvValueGaugeHorizontal(nullptr))
                                     : new DbvValueGaugeRadial(nullptr);
        gauge->initializeElement(&board);
        const QRect cells = gaugeCells.at(g);
        board.layout()->addElement(gauge, cells.x(), cells.y(), cells.width(), cells.height());
        gauge->addParameter(curves.at(g));
    }

    QDateTime time = QDateTime(QDate::currentDate(), QTime(12, 0), Qt::UTC);
    auto seconds = [&] { return time.time().msecsSinceStartOfDay() / 1000.0; };
    auto feed = [&](int round) {
        const double t = seconds();
        for (int i = 0; i < displayed.size(); ++i)
            manager->addValue(displayed.at(i)->uuid(), t, DbvSampleValue::fromInt32(round * 10 + i));
        for (int i = 0; i < curves.size(); ++i)
            manager->addValue(curves.at(i)->uuid(), t,
                              DbvSampleValue::fromFloat(float(std::sin(round * 0.05 + i) * 100)));
    };
    feed(0);
    board.update(time);

    std::printf("bench_dashboard_plot: 2 plots x %d curves, 4 linear and 2 radial gauges, %d displays, %d "
                "rounds, %s\n",
                kCurves, kValueDisplays + kStateDisplays, rounds, loadAverageText().c_str());
    std::vector<double> tick;
    QElapsedTimer clock;
    for (int round = 1; round <= rounds; ++round) {
        time = time.addMSecs(100);
        feed(round);
        clock.start();
        board.update(time);
        tick.push_back(clock.nsecsElapsed() / 1000.0);
    }
    printRow("data tick with new values (layers)", tick, 30000);

    // 1024 samples per parameter, then the plot refilled from them.
    for (int round = 0; round < 1024; ++round) {
        time = time.addMSecs(100);
        feed(rounds + round);
    }
    std::vector<double> reload;
    for (int round = 0; round < 20; ++round) {
        clock.start();
        plots.first()->reloadData();
        reload.push_back(clock.nsecsElapsed() / 1000.0);
    }
    printRow("reloadData of 8 x 1024 samples", reload, 20000);
    std::printf("  points in curve 0 after reloadData: %d\n", plots.first()->curve(0)->data()->size());

    // An hour of refreshes of the plots (10 Hz), the board kept live.
    const double before = residentMiB();
    for (int round = 0; round < 36000; ++round) {
        time = time.addMSecs(100);
        board.setLive(true);
        for (int i = 0; i < curves.size(); ++i)
            manager->addValue(curves.at(i)->uuid(), seconds(), DbvSampleValue::fromFloat(float(round % 100)));
        if (round % 6000 == 0)
            board.update(time);
        for (DbvPlotTime *plot : plots)
            plot->refreshElement();
        if (round % 6000 == 5999)
            std::printf("  after %2d min: points per curve %d, resident %.1f MiB\n", (round + 1) / 600,
                        plots.first()->curve(0)->data()->size(), residentMiB());
    }
    std::printf("  resident memory before the hour %.1f MiB, after %.1f MiB\n", before, residentMiB());
    return 0;
}
