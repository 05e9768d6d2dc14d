// The library entry editors on large entries. Printed, each as median and
// worst of the repetitions: the IO entry editor on an entry of 100
// datablocks of 50 cells each (setLib, one "Add Cell", one "Remove
// Datablock"; each rebuilds tables; target 100 ms, a status period of the
// GUI thread), and one refresh of the configuration editor with 500 tag
// entries per kind in its choosers (target 20 ms).
//
//   QT_QPA_PLATFORM=offscreen bench_library_editors [repetitions]
//   (under the isolated tool)

#include "benchstats.h"
#include "motion/library/configlib.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "motion/ui/library/configlibsettings.h"
#include "motion/ui/library/iolibsettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {
// Keeps debug and info output away from the table; warnings and worse go to stderr.
void benchEditorsQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The 1.0 percentile is the slowest repetition. The target is only printed beside the figures;
// missing it doesn't change the exit code.
void printRow(const char *what, const std::vector<double> &values, double target)
{
    std::printf("%-44s median %8.2f ms  worst %8.2f ms  (target %.0f ms)\n", what, percentile(values, 0.5),
                percentile(values, 1.0), target);
}

// Builds 100 datablocks of 50 cells, 5,000 cells in all, inside the given library. Callers use the
// returned entry but don't delete it.
IOLib *bigEntry(Library *library)
{
    auto *entry = qobject_cast<IOLib *>(library->createOneLib(OneLib::IOLib));
    entry->setName(QStringLiteral("Big rig"));
    for (int d = 0; d < 100; ++d) {
        const QUuid datablock = entry->addDatablock();
        for (int c = 0; c < 50; ++c)
            entry->addCell(datablock);
    }
    return entry;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // The home and the data and configuration folders are redirected before the application object
    // exists, so nothing is looked up in the user's own profile.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    qInstallMessageHandler(benchEditorsQuiet);
    // Text that isn't a number gives 0 from atoi and is raised to 1, so the sample lists are not
    // empty.
    const int repetitions = argc > 1 ? qMax(1, atoi(argv[1])) : 5;

    Library library;
    std::vector<double> setLibMs, addCellMs, removeMs, refreshMs;
    for (int r = 0; r < repetitions; ++r) {
        // Each repetition needs a new entry, since the clicks below change it. Earlier ones stay
        // in the library, so the fifth pass runs with five big entries present.
        IOLib *entry = bigEntry(&library);
        IOLibSettings editor;
        QElapsedTimer timer;
        timer.start();
        editor.setLib(entry);
        setLibMs.push_back(elapsedMs(timer));

        timer.restart();
        // click() calls directly connected slots before it returns, so their table rebuilding
        // falls within the time. The button is found by object name, and renaming it in the editor
        // would break this lookup.
        editor.findChild<QPushButton *>(QStringLiteral("addCellButton"))->click();
        addCellMs.push_back(elapsedMs(timer));

        auto *blocks = editor.findChild<QTableWidget *>(QStringLiteral("datablockTableWidget"));
        // Selects a row in the middle of the 100 datablocks. It is done before the timer restarts,
        // so the editor's reaction to the selection is not counted as removal.
        blocks->item(50, 0)->setSelected(true);
        timer.restart();
        editor.findChild<QPushButton *>(QStringLiteral("removeDatablockButton"))->click();
        removeMs.push_back(elapsedMs(timer));
        // Handles events still queued while the editor exists, outside the timed spans. The editor
        // is not shown, so the figures leave out painting on screen.
        app.processEvents();
    }

    // Makes 1,500 entries, 500 of each kind, with numbered names so that the choosers have
    // distinct texts. This comes after the IO editor passes, so their times are not affected.
    for (int kind : {OneLib::MachineLib, OneLib::ControllerLib, OneLib::SafetyLib}) {
        for (int i = 0; i < 500; ++i)
            library.createOneLib(kind)->setName(
                QStringLiteral("%1 %2").arg(OneLib::libTypeLabel(kind)).arg(i));
    }
    auto *config = qobject_cast<ConfigLib *>(library.createOneLib(OneLib::ConfigLib));
    // Refers to a machine entry from the middle of its 500, so the refresh works with a stored
    // choice instead of an empty one.
    config->setSetting(24, library.libsOfType(OneLib::MachineLib).at(250)->uuid());
    ConfigLibSettings configEditor(nullptr, &library);
    configEditor.setLib(config);
    // Nothing changes between the passes, so each one measures a refresh with the same values and
    // the same chooser contents.
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer timer;
        timer.start();
        configEditor.refreshValues();
        refreshMs.push_back(elapsedMs(timer));
    }

    std::printf("IO entry of 100 datablocks x 50 cells\n");
    printRow("IO editor setLib", setLibMs, 100);
    printRow("IO editor Add Cell", addCellMs, 100);
    printRow("IO editor Remove Datablock", removeMs, 100);
    std::printf("configuration editor, 500 tag entries per kind\n");
    printRow("configuration editor refresh", refreshMs, 20);
    return 0;
}
