// An object template of 50 links, 200 circuit path points and 50 mesh
// objects. Printed, each as median and worst of the repetitions: toJson,
// fromJson into a fresh entry, and one object template editor refresh
// after a change (it rebuilds its link, point and mesh tables; target
// 20 ms, a fifth of the GUI thread's 100 ms status period).
//
//   QT_QPA_PLATFORM=offscreen bench_object_template [repetitions]
//   (under the isolated tool)

#include "benchstats.h"
#include "motion/interpoint.h"
#include "motion/library/axislib.h"
#include "motion/library/curvelib.h"
#include "motion/library/library.h"
#include "motion/library/linklib.h"
#include "motion/library/objectlib.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/ui/library/objectlibsettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {
// Drops debug and info messages; warnings and worse go to stderr, apart from the figures on
// stdout.
void benchObjectQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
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
    // The worst value is the percentile at 1.0, the largest sample.
    std::printf("%-44s median %8.2f ms  worst %8.2f ms", what, percentile(values, 0.5),
                percentile(values, 1.0));
    // A target of 0 means the row has none, and the line then ends after the worst value.
    if (target > 0)
        std::printf("  (target %.0f ms)", target);
    std::printf("\n");
}
} // namespace

int main(int argc, char **argv)
{
    // The temporary home is set before the application and the library exist, so that folders
    // looked up from these variables lie inside it.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    qInstallMessageHandler(benchObjectQuiet);
    // atoi gives 0 for text that is not a number, so qMax keeps at least one repetition and the
    // sample lists are not empty.
    const int repetitions = argc > 1 ? qMax(1, atoi(argv[1])) : 20;

    Library library;
    auto *entry = qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ObjectLib));
    for (int i = 0; i < 50; ++i) {
        LinkLib *link = entry->newLink();
        // Cycles through the types 0 to 7: of the 50 links, types 0 and 1 get seven each and the
        // other six types get six.
        link->setLinkType(i % 8);
        for (int j = 0; j < LinkLib::SettingCount; ++j)
            link->setSetting(j, i * 10.0 + j);
        entry->meshCluster()->newMeshObject(false);
    }
    CurveLib *path = entry->findAxisLib(6)->curveLib();
    for (int i = 0; i < 200; ++i)
        path->newPoint()->setX(25.0 * i, false);
    // Events queued while the entry was built are handled here, not inside a timed span.
    app.processEvents();

    std::vector<double> write, read, refresh;
    ObjectLibSettings editor(nullptr, &library);
    editor.resize(900, 600);
    editor.setLib(entry);
    app.processEvents();
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer timer;
        timer.start();
        const QJsonObject json = entry->toJson();
        write.push_back(elapsedMs(timer));

        // The new entry is made before the timer restarts, so the figure holds fromJson alone.
        auto *copy = qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ObjectLib));
        timer.restart();
        copy->fromJson(json);
        read.push_back(elapsedMs(timer));
        // Without the removal the library would grow by one entry per repetition and later rounds
        // would measure a different state.
        library.removeOneLib(OneLib::ObjectLib, copy);

        // Gives a new value each round (251, then 252), so every refresh follows a real change;
        // setting it stays outside the timed span.
        entry->setSetting(0, 250 + r + 1);
        timer.restart();
        editor.refreshValues();
        refresh.push_back(elapsedMs(timer));
        app.processEvents();
    }
    std::printf("object template: 50 links, 200 path points, 50 mesh objects; %d repetitions; %s\n",
                repetitions, loadAverageText().c_str());
    printRow("toJson", write, 0);
    printRow("fromJson (new entry)", read, 0);
    printRow("editor refreshValues after a change", refresh, 20);
    return 0;
}
