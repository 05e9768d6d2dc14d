// The dashboard window's edit tools, offscreen. Prints per operation
// p50/p99/max:
//   - the parameter picker's rebuild with 1,000 parameters, flat list and
//     tree form (target 50 ms each; one rebuild per parametersUpdated);
//   - a search over the 1,000 entries (target 10 ms);
//   - the toolbar's and the page picker's refill with 100 pages (target
//     10 ms each);
//   - switching the board between two pages of 50 value displays with the
//     shown page modified, so its save is included (target 150 ms).
//
//   bench_dashboard_window [rounds]       (default 50)

#include "benchstats.h"
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dashboardtoolbar.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "dashboard/ui/pagepickerwidget.h"
#include "dashboard/ui/parameterpickerwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>

#include <cstdio>

namespace {

constexpr int kParameters = 1000;
constexpr int kPages = 100;
constexpr int kElements = 50;

// Values and target are both in microseconds, so a 50 ms target is passed as 50000. The target is
// only printed beside the figures: a row that misses it does not change the exit code.
void printRow(const char *what, const std::vector<double> &values, double target)
{
    // On an empty vector max_element returns end(), which must not be dereferenced, hence the 0.0.
    const double max = values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    std::printf("  %-46s n=%-5zu p50 %9.1f us  p99 %9.1f us  max %9.1f us  (target %.0f us)\n", what,
                values.size(), percentile(values, 0.5), percentile(values, 0.99), max, target);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, whose constructor picks the platform plugin; set later
    // it would have no effect. It also replaces a value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so both "abc" and "2" end up as 5 rounds.
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 50;
    auto manager = QSharedPointer<DbvDataManager>::create();
    QList<QSharedPointer<DataParameter>> parameters;
    for (int i = 0; i < kParameters; ++i) {
        auto parameter = QSharedPointer<DataParameter>::create();
        parameter->setLabel(QStringLiteral("Parameter %1").arg(i + 1));
        // Spreads the parameters over 20 hoists with 5 axes each, ten parameters to every distinct
        // description. For i = 137 the label is "Parameter 138" and the description "Hoist 3/Axis
        // 3".
        parameter->setDescription(QStringLiteral("Hoist %1/Axis %2").arg(i / 50 + 1).arg(i % 5 + 1));
        manager->addParameter(parameter);
        parameters << parameter;
    }
    std::printf("bench_dashboard_window: %d parameters, %d pages, %d elements a page, %d rounds, %s\n",
                kParameters, kPages, kElements, rounds, loadAverageText().c_str());

    std::vector<double> flat, tree, search, toolbarFill, pickerFill, pageSwitch;
    QElapsedTimer clock;

    ParameterPickerWidget picker;
    picker.setDataManager(manager);
    picker.show();
    for (int round = 0; round < rounds; ++round) {
        // Only what finishes before the call returns is counted, as main never calls exec() to run
        // deferred work. Nanoseconds divided by 1000 give the microseconds that printRow expects.
        clock.start();
        picker.updateParameterList();
        flat.push_back(clock.nsecsElapsed() / 1000.0);
        clock.start();
        picker.searchString(round % 2 ? QStringLiteral("ter 9") : QString());
        search.push_back(clock.nsecsElapsed() / 1000.0);
    }
    // A button emits toggled only when its state changes, so going through false first makes the
    // step to true a real change whatever the state was before.
    picker.switchButton()->setChecked(false);
    picker.switchButton()->setChecked(true);
    for (int round = 0; round < rounds; ++round) {
        clock.start();
        picker.updateParameterList();
        tree.push_back(clock.nsecsElapsed() / 1000.0);
    }

    auto project = QSharedPointer<DbvProject>::create();
    for (int i = 0; i < kPages; ++i)
        project->addPage(new DbvPage(QStringLiteral("Page %1").arg(i, 3, 10, QLatin1Char('0')), QString()));
    // The names are padded to three digits, "Page 000" to "Page 099", so this one exists and lies
    // mid-list.
    project->setLoadedPage(QStringLiteral("Page 050"));
    DashboardToolbar toolbar;
    toolbar.setProject(project);
    PagePickerWidget pages;
    pages.setProject(project);
    pages.show();
    for (int round = 0; round < rounds; ++round) {
        clock.start();
        toolbar.updateList();
        toolbarFill.push_back(clock.nsecsElapsed() / 1000.0);
        clock.start();
        pages.updateList();
        pickerFill.push_back(clock.nsecsElapsed() / 1000.0);
    }

    // Two pages of 50 value displays, one parameter each.
    auto boardProject = QSharedPointer<DbvProject>::create();
    DbvCanvas board;
    board.initialize(manager, boardProject);
    board.resize(1204, 724);
    board.show();
    for (const char *name : {"One", "Two"}) {
        boardProject->addPage(new DbvPage(QString::fromLatin1(name), QString()));
        // The page is requested by name, so it has to be in the project already.
        boardProject->requestPage(QString::fromLatin1(name));
        for (int i = 0; i < kElements; ++i) {
            auto *display = new DbvValueDisplay(nullptr);
            display->initializeElement(&board);
            // Twelve displays to a row, each 2 by 2 cells, so none overlap: i = 13 lands at (2, 2)
            // and the last, i = 49, at (2, 8).
            board.layout()->addElement(display, (i % 12) * 2, (i / 12) * 2, 2, 2);
            display->addParameter(parameters.at(i));
        }
        // Stores the filled page before the next one is requested; the timed loop below expects to
        // find all its elements again.
        board.savePage();
    }
    for (int round = 0; round < rounds; ++round) {
        // The setup leaves "Two" requested last, so starting with "One" makes every round a real
        // switch.
        const QString next = round % 2 ? QStringLiteral("Two") : QStringLiteral("One");
        // Marked before the clock starts, so the save falls inside the measured time but the
        // marking does not.
        board.markModified();
        clock.start();
        boardProject->requestPage(next);
        pageSwitch.push_back(clock.nsecsElapsed() / 1000.0);
        // Checked outside the timed span. A page that comes back incomplete ends the run before
        // any row is printed, so no figures appear for a switch that did less work.
        if (board.dashboardElements().size() != kElements) {
            std::printf("page %s: %d elements instead of %d\n", qPrintable(next),
                        int(board.dashboardElements().size()), kElements);
            return 1;
        }
    }

    printRow("parameter list rebuild, flat", flat, 50000);
    printRow("parameter list rebuild, tree form", tree, 50000);
    printRow("search over the parameters", search, 10000);
    printRow("toolbar page list refill", toolbarFill, 10000);
    printRow("page picker refill", pickerFill, 10000);
    printRow("page switch with save, 50 elements", pageSwitch, 150000);
    return 0;
}
