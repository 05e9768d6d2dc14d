// The show's 3D scene, node work only (no window, nothing rendered): 100
// constructs of 5 mesh objects each in a front-end show. Printed: building
// the scenery (target 1 s) and tearing it down through a show clear; the
// GUI-thread pose work of one status delta that moves every construct
// (target 5 ms, a twentieth of the 100 ms status period); one redraw of a
// 50-point circuit path (4900 lines) and its teardown (target 200 ms each);
// and the resident memory after one and after ten redraws (equal when the
// redraws leave nothing behind).
//
//   QT_QPA_PLATFORM=offscreen bench_scene [rounds]   (under the isolated tool)

#include "benchstats.h"
#include "core/showsettings.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/curve.h"
#include "motion/interpoint.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "motion/meshcluster.h"
#include "motion/visualiser/movingobject.h"
#include "motion/visualiser/showscenery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void benchSceneQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double benchSceneMs(QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

void benchSceneSettle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Resident set size in KiB.
long benchSceneResidentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

void benchScenePrint(const char *what, const std::vector<double> &values, double target)
{
    std::printf("%-44s median %8.3f ms  p90 %8.3f ms  (target <= %.0f ms)\n", what, percentile(values, 0.5),
                percentile(values, 0.9), target);
}

void benchSceneFill(Items &items, int constructs, int meshes)
{
    for (int c = 0; c < constructs; ++c) {
        Construct *construct = items.addConstruct(false);
        for (int m = 0; m < meshes; ++m)
            construct->meshCluster()->newMeshObject(false);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(benchSceneQuiet);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    ShowSettings settings;
    Library library;
    std::vector<double> build, teardown, pose, redraw, clearPath;
    long afterOne = 0;
    long afterTen = 0;

    for (int round = 0; round < rounds; ++round) {
        Items items(true, &settings, nullptr);
        benchSceneFill(items, 100, 5);
        QElapsedTimer timer;
        timer.start();
        auto scenery = std::make_unique<ShowScenery>(&items, &library);
        build.push_back(benchSceneMs(timer));

        // One status delta moving every construct: the axes take their new
        // positions, then each construct reports its status change.
        const QList<Construct *> constructs = *items.constructs();
        for (int step = 0; step < 20; ++step) {
            for (Construct *construct : constructs)
                for (int type = Axis::X; type <= Axis::Rotate; ++type)
                    construct->getAxis(type)->setPosition(100.0 * (step + 1) + type);
            timer.restart();
            for (Construct *construct : constructs)
                emit construct->statusChanged(construct);
            pose.push_back(benchSceneMs(timer));
        }

        // A 50-point path on the first construct.
        Curve *curve = constructs.first()->getAxis(Axis::Circuit)->curve();
        for (int p = 0; p < 50; ++p)
            curve->appendPoint(new InterPoint(nullptr, 1000.0 * p, 500.0 * (p % 2), 0));
        MovingObject *moving = scenery->movingObjects().first();
        benchSceneSettle();
        for (int i = 0; i < 10; ++i) {
            timer.restart();
            moving->reDrawPath(curve);
            redraw.push_back(benchSceneMs(timer));
            benchSceneSettle();
            if (i == 0)
                afterOne = benchSceneResidentKb();
        }
        afterTen = benchSceneResidentKb();
        timer.restart();
        moving->clearPath();
        benchSceneSettle();
        clearPath.push_back(benchSceneMs(timer));

        // The show cleared: every construct leaves with its removal signal.
        timer.restart();
        items.clear();
        benchSceneSettle();
        teardown.push_back(benchSceneMs(timer));
        scenery.reset();
    }

    std::printf("bench_scene: %d rounds, 100 constructs x 5 mesh objects, %s\n", rounds,
                loadAverageText().c_str());
    benchScenePrint("build the scenery", build, 1000);
    benchScenePrint("show clear: scenery torn down", teardown, 1000);
    benchScenePrint("one status delta: pose work (GUI thread)", pose, 5);
    benchScenePrint("50-point path: one redraw (4900 lines)", redraw, 200);
    benchScenePrint("50-point path: teardown", clearPath, 200);
    std::printf("%-44s after 1 redraw %ld KiB, after 10 %ld KiB (last round)\n", "resident memory", afterOne,
                afterTen);
    return 0;
}
