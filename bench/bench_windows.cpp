// The window manager's start and layouts: WindowManager::init with 20 stored
// layouts (108 windows created, every stored key read), opening a layout of
// 20 visible windows (first open, which builds the contents, and reopening),
// and saving with 20 layouts in the list (every stored layout rewritten).
// Targets: init 250 ms, open and save 100 ms each.
//
//   QT_QPA_PLATFORM=offscreen bench_windows [runs]   (under the isolated tool)

#include "app/appdata.h"
#include "benchcommon.h"
#include "benchstats.h"
#include "core/appproperties.h"
#include "desktop/contentfactory.h"
#include "desktop/floatingwindow.h"
#include "desktop/windowconfiguration.h"
#include "desktop/windowmanager.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
// Twenty fixed-view kinds, each given a small stand-in content.
const int kKinds[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 18, 19, 20, 25, 26, 56, 57, 58};

// The kind is captured by value because the factory calls the function later, when a window's
// contents are built. The label is a child of the content and the content a child of the window,
// so deleting the window frees them all.
void registerContents()
{
    for (int kind : kKinds)
        ContentFactory::registerKind(kind, [kind](FloatingWindow *window, void *) -> QWidget * {
            auto *content = new QWidget(window);
            auto *layout = new QVBoxLayout(content);
            layout->addWidget(new QLabel(QStringLiteral("Window %1").arg(kind), content));
            content->setWindowTitle(QStringLiteral("Window %1").arg(kind));
            content->resize(300, 200);
            return content;
        });
}

// The members are built in the order they are declared, and later ones take pointers to earlier
// ones, so that order must stay. The destructor body deletes the manager first, while the objects
// that init() handed it still exist.
struct Front
{
    Front()
        : access(&properties, true), appData(&access), show(ShowData::FrontEnd, properties.appId()),
          manager(new WindowManager)
    {
        properties.setWindowMode(AppProperties::Desktop);
        manager->resize(1600, 900);
        manager->show();
    }
    ~Front() { delete manager; }
    // Kept apart from the constructor so that main() can time this call without the set-up before
    // it.
    void init() { manager->init(nullptr, &show, &properties, &appData); }

    AppProperties properties;
    Access access;
    AppData appData;
    ShowData show;
    WindowManager *manager;
};

double msSince(const QElapsedTimer &timer)
{
    // Nanoseconds keep the fraction of a millisecond: 1500000 ns gives 1.5.
    return timer.nsecsElapsed() / 1e6;
}

void printRow(const char *what, const std::vector<double> &values, double target)
{
    // The median is a measured value, not a mean of two: with 10 values the index is int(0.5 * 9 +
    // 0.5) = 5, the sixth smallest. The target is only printed and does not affect the exit code.
    std::printf("%-34s %9.2f %9.2f %9.2f %9.0f\n", what, percentile(values, 0), percentile(values, 0.5),
                percentile(values, 1), target);
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before the application object and the first Front, so that settings kept under these
    // folders go to the temporary one.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    qInstallMessageHandler(BenchCommon::quietMessages);
    QApplication app(argc, argv);
    // Text that is not a number converts to 0, so "abc", "0" and "-3" each give one run; no
    // argument gives 10.
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 10;
    registerContents();

    // The stored layouts: 20 of them, each with the 20 windows open.
    {
        // The block ends this Front before the measuring starts; each run below reads the layouts
        // back with a manager of its own.
        Front front;
        front.init();
        for (int kind : kKinds)
            FloatingWindow::openWindow(static_cast<FloatingWindow::WidgetType>(kind),
                                       front.manager->windows(), {});
        for (int i = 0; i < 20; ++i)
            front.manager->storeConfiguration(QStringLiteral("Layout %1").arg(i + 1));
    }

    std::vector<double> initMs, firstOpenMs, reopenMs, saveMs;
    for (int run = 0; run < runs; ++run) {
        // A new Front for each run, since only a manager whose windows have no contents yet can
        // show the cost of a first open.
        Front front;
        QElapsedTimer timer;
        timer.start();
        front.init();
        initMs.push_back(msSince(timer));
        // Another count would mean timing a different amount of work, so the benchmark stops
        // without printing figures.
        if (front.manager->configurations().size() != 20) {
            std::fprintf(stderr, "bench_windows: %d layouts read, 20 expected\n",
                         int(front.manager->configurations().size()));
            return 1;
        }
        WindowConfiguration *layout = front.manager->configurations().first();
        timer.restart();
        front.manager->openConfiguration(layout);
        firstOpenMs.push_back(msSince(timer));
        // Counted after the time is taken, so the check adds nothing to the figure.
        int shown = 0;
        for (const FloatingWindow *window : front.manager->windows())
            shown += window->isVisible() ? 1 : 0;
        if (shown != 20) {
            std::fprintf(stderr, "bench_windows: the layout opened %d windows, 20 expected\n", shown);
            return 1;
        }
        for (int again = 0; again < 5; ++again) {
            // Closing comes before the restart and is not timed. Five rounds a run give 50 values
            // for 10 runs, against 10 for the first open.
            front.manager->closeAll();
            timer.restart();
            front.manager->openConfiguration(layout);
            reopenMs.push_back(msSince(timer));
        }
        for (int save = 0; save < 5; ++save) {
            timer.restart();
            // The indexes 0 to 4 are in range because the list was checked to hold 20 layouts.
            front.manager->updateConfiguration(front.manager->configurations().at(save));
            saveMs.push_back(msSince(timer));
        }
    }

    std::printf("bench_windows: %d runs, %s\n", runs, loadAverageText().c_str());
    std::printf("%-34s %9s %9s %9s %9s\n", "ms", "min", "median", "max", "target");
    printRow("init, 20 stored layouts", initMs, 250);
    printRow("open 20-window layout (builds)", firstOpenMs, 100);
    printRow("open 20-window layout again", reopenMs, 100);
    printRow("save with 20 layouts", saveMs, 100);
    return 0;
}
