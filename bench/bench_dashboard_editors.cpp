// The element editors, offscreen, on a time plot of 8 parameters whose
// configurations hold 50 thresholds (25 low, 25 high) and 64 states each.
// Prints:
//   - building the time plot editor (target 200 ms);
//   - one Apply of all eight parameter tabs, after a threshold change in
//     each so that thresholds and states are rewritten (target 50 ms);
//   - opening and closing a value display editor 100 times: the objects
//     left behind (must be 0: the dialogs are destroyed) and the resident
//     memory before and after.
//
//   bench_dashboard_editors [rounds]       (default 20)

#include "benchstats.h"
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvcurvestimeeditor.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/dbvplottime.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "dashboard/ui/dbvvaluedisplayeditor.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include <cstdio>

namespace {

// Times the construction and the Apply of an editor on a heavily configured plot, then checks
// whether dialogs leave objects or memory behind. main() builds one board with a plot and a value
// display, which serve all measurements. The first loop collects its timings for printRow(); the
// second part compares countObjects() and residentMiB() before and after repeated use of
// openAndClose(). Editors are created on the heap and deleted by hand, so each pass starts with
// the former one gone.
void printRow(const char *what, const std::vector<double> &values, double target)
{
    // An empty list has no largest element to dereference, so it is given 0.
    const double max = values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    std::printf("  %-44s n=%-5zu p50 %9.1f ms  p99 %9.1f ms  max %9.1f ms", what, values.size(),
                percentile(values, 0.5), percentile(values, 0.99), max);
    // A negative target leaves the target text out.
    if (target >= 0)
        std::printf("  (target %.0f ms)", target);
    std::printf("\n");
}

// Reads the VmRSS line, which is in kB: "VmRSS: 51200 kB" loses its six-character label and gives
// 51200 / 1024 = 50 MiB. Returns -1 where the file cannot be opened or has no such line.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Counts descendants at any depth, without the root itself.
int countObjects(QObject *root)
{
    return root->findChildren<QObject *>().size();
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks the platform plugin when constructed; it replaces a
    // value set by the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 20;
    auto manager = QSharedPointer<DbvDataManager>::create();
    auto project = QSharedPointer<DbvProject>::create();
    DbvCanvas board;
    board.initialize(manager, project);
    board.resize(1204, 724);
    board.show();
    project->addPage(new DbvPage(QStringLiteral("Bench"), QString()));
    project->requestPage(QStringLiteral("Bench"));

    auto *plot = new DbvPlotTime(nullptr);
    plot->initializeElement(&board);
    board.layout()->addElement(plot, 0, 0, 12, 8);
    for (int i = 0; i < 8; ++i) {
        auto parameter = QSharedPointer<DataParameter>::create();
        parameter->setLabel(QStringLiteral("Axis %1").arg(i + 1));
        manager->addParameter(parameter);
        plot->addParameter(parameter);
        const auto config = plot->parameter(i)->exclusiveConfig();
        // High thresholds run from 100 to 130 in steps of 1.25 and low ones from -100 to -130, so
        // no value occurs twice.
        for (int t = 0; t < 25; ++t) {
            DbvColorSetting setting;
            setting.setColor(QColor::fromHsv((t * 13) % 360, 200, 220));
            config->thresholds().addHighThreshold(100.0 + t * 1.25, setting);
            config->thresholds().addLowThreshold(-100.0 - t * 1.25, setting);
        }
        for (int s = 0; s < 64; ++s) {
            DbvColorSetting setting;
            setting.setColor(QColor::fromHsv((s * 5) % 360, 180, 200));
            config->states().setState(true, s, QStringLiteral("State %1").arg(s), setting);
        }
    }
    auto *value = new DbvValueDisplay(nullptr);
    value->initializeElement(&board);
    board.layout()->addElement(value, 12, 0, 2, 2);
    // Takes whichever parameter the container lists first; the loop above has made sure there is
    // one.
    value->addParameter(manager->parameters().begin().value());

    std::printf("bench_dashboard_editors: %d rounds, %s\n", rounds, loadAverageText().c_str());
    std::vector<double> opening, applying;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto *editor = new DbvCurvesTimeEditor(plot);
        // Covers the constructor alone: the editor is not shown in this loop.
        opening.push_back(timer.nsecsElapsed() / 1e6);
        // A threshold change in every tab makes Apply rewrite the tables.
        for (QPushButton *button :
             editor->findChildren<QPushButton *>(QStringLiteral("highThresholdPushButton")))
            button->click();
        for (QPushButton *button : editor->findChildren<QPushButton *>(QStringLiteral("addStatePushButton")))
            button->click();
        // Looked up before the restart, so neither the search nor the clicks above count towards
        // Apply.
        QPushButton *apply = editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply);
        timer.restart();
        apply->click();
        applying.push_back(timer.nsecsElapsed() / 1e6);
        delete editor;
    }
    printRow("time plot editor, 8 x (50 thresholds, 64 states)", opening, 200);
    printRow("Apply of all eight tabs", applying, 50);

    auto openAndClose = [value] {
        auto *editor = new DbvValueDisplayEditor(value);
        editor->show();
        editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        delete editor;
        QCoreApplication::processEvents();
        // deleteLater() requests are not carried out by processEvents() while no event loop runs,
        // so they are delivered explicitly; otherwise pending objects would be counted as left
        // behind.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    openAndClose(); // first use: Qt's own caches
    // The two counts overlap, so just their difference matters: one widget left under the board
    // adds 2, one without a parent adds 1. The second count is what catches dialogs outside the
    // board.
    const int objectsBefore = countObjects(&board) + QApplication::allWidgets().size();
    const double before = residentMiB();
    for (int i = 0; i < 100; ++i)
        openAndClose();
    const int objectsAfter = countObjects(&board) + QApplication::allWidgets().size();
    const double after = residentMiB();
    std::printf(
        "  value display editor opened and closed 100 times: objects left %d, resident %.1f -> %.1f MiB\n",
        objectsAfter - objectsBefore, before, after);
    return 0;
}
