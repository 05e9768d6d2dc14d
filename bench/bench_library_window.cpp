// The library window over a library of 5,000 entries per kind (45,000 in
// all). Printed, each as median and worst of the repetitions: building the
// window (its nine tables filled; target 500 ms), one filter keystroke over
// all nine tables (target 50 ms) and one table rebuild after a reorder made
// elsewhere (target 100 ms, a status period of the GUI thread).
//
//   QT_QPA_PLATFORM=offscreen bench_library_window [entries per kind] [repetitions]
//   (under the isolated tool)

#include "benchstats.h"
#include "motion/library/library.h"
#include "motion/ui/library/librarywidget.h"
#include "motion/ui/library/onelibtable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
void benchLibraryQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void printRow(const char *what, const std::vector<double> &values, double target)
{
    std::printf("%-44s median %8.2f ms  worst %8.2f ms  (target %.0f ms)\n", what, percentile(values, 0.5),
                percentile(values, 1.0), target);
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    qInstallMessageHandler(benchLibraryQuiet);
    const int perKind = argc > 1 ? qMax(1, atoi(argv[1])) : 5000;
    const int repetitions = argc > 2 ? qMax(1, atoi(argv[2])) : 5;

    Library library;
    for (int kind = 0; kind < OneLib::LibTypeCount; ++kind) {
        for (int i = 0; i < perKind; ++i)
            library.createOneLib(kind)->setName(
                QStringLiteral("%1 entry %2").arg(OneLib::libTypeLabel(kind)).arg(i));
    }
    app.processEvents();

    std::vector<double> build, filter, rebuild;
    const QStringList keystrokes{"e", "en", "ent", "entr", "entry 4"};
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer timer;
        timer.start();
        auto widget = std::make_unique<LibraryWidget>(&library);
        build.push_back(elapsedMs(timer));
        widget->resize(961, 540);
        widget->show();
        app.processEvents();

        auto *line = widget->findChild<QLineEdit *>(QStringLiteral("filterLineEdit"));
        timer.restart();
        line->setText(keystrokes.at(r % keystrokes.size()));
        filter.push_back(elapsedMs(timer));
        line->clear();
        app.processEvents();

        // A reorder made elsewhere: every table of the kind rebuilds (one
        // table of the window shows kind 5).
        OneLib *last = library.libsOfType(OneLib::IOLib).last();
        timer.restart();
        library.moveOneLib(OneLib::IOLib, last, -1, 0);
        rebuild.push_back(elapsedMs(timer));
        app.processEvents();
    }

    std::printf("bench_library_window: %d entries per kind, %d repetitions, %s\n", perKind, repetitions,
                loadAverageText().c_str());
    printRow("build the window (nine fills)", build, 500);
    printRow("one filter keystroke over all nine tables", filter, 50);
    printRow("one table rebuild after an external reorder", rebuild, 100);
    return 0;
}
