// The board's data tick on a 24 x 24 page with 40 value displays and 10
// state displays, one parameter each, offscreen. Prints per operation
// p50/p99/max:
//   - a data tick with a new value on every parameter (one layout pass and
//     the three element layers; target 20 ms, a fifth of the 100 ms tick);
//   - text measurements per tick with nothing changed (target 0);
//   - a data tick that replots the whole board;
//   - loading the page of the 50 elements (target 100 ms) and saving it
//     (target 20 ms).
//
//   bench_dashboard_tick [rounds]       (default 200)

#include "benchstats.h"
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/dbvstatedisplay.h"
#include "dashboard/ui/dbvvaluedisplay.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Elements with an index below this are value displays and the rest are state displays. The
// creation loop, feed and the element count after a page load all rely on that split, so the two
// counts have to change together with the cell layout.
constexpr int kValueDisplays = 40;
constexpr int kStateDisplays = 10;

// A negative target leaves the target out, while 0 is a real target and is printed. The unit is
// only text beside the figures; nothing is converted, so values and target must already share it.
void printRow(const char *what, const std::vector<double> &values, double target, const char *unit = "us")
{
    // max_element returns end() for an empty vector, which must not be dereferenced.
    const double max = values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    std::printf("  %-44s n=%-5zu p50 %9.1f %s  p99 %9.1f %s  max %9.1f %s", what, values.size(),
                percentile(values, 0.5), unit, percentile(values, 0.99), unit, max, unit);
    if (target >= 0)
        std::printf("  (target %.0f %s)", target, unit);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks the platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi yields 0 for text that is no number, which the lower bound turns into 10 rounds.
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    auto manager = QSharedPointer<DbvDataManager>::create();
    auto project = QSharedPointer<DbvProject>::create();
    // Declared after app, so it is destroyed before it, as a widget must be.
    DbvCanvas board;
    board.initialize(manager, project);
    // The benchmark drives the ticks itself.
    QObject::disconnect(manager.data(), &DbvDataManager::dataUpdated, &board, nullptr);
    board.resize(1204, 724);
    board.show();
    // The page is added first because the request finds it by name.
    project->addPage(new DbvPage(QStringLiteral("Bench"), QString()));
    project->requestPage(QStringLiteral("Bench"));

    // Twelve columns of 2 x 2 cells, five rows.
    QList<QSharedPointer<DataParameter>> parameters;
    for (int i = 0; i < kValueDisplays + kStateDisplays; ++i) {
        auto parameter = QSharedPointer<DataParameter>::create();
        parameter->setLabel(QStringLiteral("Parameter %1").arg(i + 1));
        parameter->setUnit(QStringLiteral("mm"));
        manager->addParameter(parameter);
        parameters << parameter;
        DbvValueDisplay *display =
            i < kValueDisplays ? new DbvValueDisplay(nullptr) : new DbvStateDisplay(nullptr);
        display->initializeElement(&board);
        // Element 49 lands at column (49 % 12) * 2 = 2, row (49 / 12) * 2 = 8; the fifth row holds
        // just two elements.
        board.layout()->addElement(display, (i % 12) * 2, (i / 12) * 2, 2, 2);
        display->addParameter(parameter);
        // Has to follow addParameter, since the states are set through the display's parameter(0).
        if (i >= kValueDisplays) {
            DbvColorSetting on;
            on.setColor(QColor(20, 160, 40));
            on.setMode(DbvColorSetting::Background);
            display->parameter(0)->config()->states().setState(true, 1, QStringLiteral("On"), on);
            display->parameter(0)->config()->states().setState(true, 0, QStringLiteral("Off"),
                                                               DbvColorSetting());
        }
    }
    QDateTime time = QDateTime::currentDateTimeUtc();
    auto feed = [&](int round) {
        for (int i = 0; i < parameters.size(); ++i) {
            // Every round changes every value: element 5 gets 35 in round 3 and 45 in round 4,
            // while the state displays alternate between the 0 and 1 configured above.
            const qint32 value = i < kValueDisplays ? round * 10 + i : round % 2;
            manager->addValue(parameters.at(i)->uuid(), round * 0.1, DbvSampleValue::fromInt32(value));
        }
    };
    // Done outside the measured loop, so that the first full replot does not count as a tick.
    feed(0);
    board.update(time); // the first tick replots the whole board

    std::printf("bench_dashboard_tick: %d value and %d state displays on 24 x 24 cells, %d rounds, load %s\n",
                kValueDisplays, kStateDisplays, rounds, loadAverageText().c_str());
    std::vector<double> tick, measurements, full, load, save;
    QElapsedTimer clock;
    // Each round updates twice: the first update is timed with fresh values, the second gets none
    // and only has its text measurements counted.
    for (int round = 1; round <= rounds; ++round) {
        feed(round);
        time = time.addMSecs(100);
        clock.start();
        board.update(time);
        tick.push_back(clock.nsecsElapsed() / 1000.0);
        // The counter keeps running across updates, so the difference isolates the second one.
        const quint64 before = DbvAdjustTextElement::measurementCount();
        time = time.addMSecs(100);
        board.update(time);
        measurements.push_back(double(DbvAdjustTextElement::measurementCount() - before));
    }
    for (int round = 0; round < std::max(10, rounds / 10); ++round) {
        // No values are fed here, and the request stays outside the timed span.
        board.requestFullReplot();
        time = time.addMSecs(100);
        clock.start();
        board.update(time);
        full.push_back(clock.nsecsElapsed() / 1000.0);
    }
    for (int round = 0; round < std::max(10, rounds / 10); ++round) {
        board.markModified();
        clock.start();
        board.savePage();
        save.push_back(clock.nsecsElapsed() / 1000.0);
        clock.start();
        project->requestPage(QStringLiteral("Bench"));
        load.push_back(clock.nsecsElapsed() / 1000.0);
        // A load that lost elements would make the timing meaningless, so the run ends with 1
        // before any row is printed.
        if (board.dashboardElements().size() != kValueDisplays + kStateDisplays) {
            std::printf("page load %d: %d elements instead of %d\n", round,
                        int(board.dashboardElements().size()), kValueDisplays + kStateDisplays);
            return 1;
        }
    }

    // Times and targets are in microseconds, so 20000 is 20 ms.
    printRow("data tick with new values (layers)", tick, 20000);
    // These are counts, so a blank unit as wide as "us" keeps the columns aligned.
    printRow("text measurements per tick, nothing changed", measurements, 0, "  ");
    printRow("data tick with a full replot", full, -1);
    printRow("page load of 50 elements", load, 100000);
    printRow("page save of 50 elements", save, 20000);
    return 0;
}
