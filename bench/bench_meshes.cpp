// Mesh objects on a front end: 200 constructs of 5 mesh objects each on a
// back end and its mirror (no sockets). Printed: the mirror's load and
// clear of the whole show (target 200 ms each); a drag burst of 100 slider
// values in the mesh object editor, as GUI time per value (target 1 ms)
// and the commands it sent (target one); a rebuild of a 500-row mesh
// object table (target 50 ms); export and import of 100 objects through
// the exchange file codec (target 200 ms each).
//
//   QT_QPA_PLATFORM=offscreen bench_meshes [rounds]   (under the isolated tool)

#include "benchstats.h"
#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "motion/construct.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "motion/library/meshexchangefile.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/ui/meshobjectsettings.h"
#include "motion/ui/meshobjecttable.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSlider>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void benchMeshesQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg &&
        !message.startsWith(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double benchMeshesMs(QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

void benchMeshesSpin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void benchMeshesPrint(const char *what, const std::vector<double> &values, const char *unit, double target)
{
    std::printf("%-44s median %8.3f %s  p90 %8.3f %s  (target <= %.0f %s)\n", what, percentile(values, 0.5),
                unit, percentile(values, 0.9), unit, target, unit);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(benchMeshesQuiet);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    MirrorPair::holdDevicesIdle();

    // The back end's show: 200 constructs of 5 mesh objects.
    ShowData made(ShowData::BackEnd, QUuid::createUuid());
    for (int c = 0; c < 200; ++c) {
        Construct *construct = made.items()->addConstruct(false);
        for (int m = 0; m < 5; ++m)
            construct->meshCluster()->newMeshObject(false)->setValue(6, 100.0 * m, false);
    }
    const QJsonObject show{{"items", made.items()->toJson(nullptr)}};

    std::vector<double> loads;
    std::vector<double> clears;
    for (int r = 0; r < rounds; ++r) {
        ShowData mirror(ShowData::FrontEnd, QUuid::createUuid());
        QElapsedTimer timer;
        timer.start();
        mirror.fromJson(show);
        loads.push_back(benchMeshesMs(timer));
        timer.restart();
        mirror.clear();
        clears.push_back(benchMeshesMs(timer));
    }
    benchMeshesPrint("mirror load, 1000 mesh objects", loads, "ms", 200);
    benchMeshesPrint("mirror clear", clears, "ms", 200);

    // A drag burst in the editor on a mirror.
    MirrorPair pair;
    pair.backEnd()->fromJson(show);
    pair.connectMirror();
    Library library;
    MeshObject *object = pair.mirror()->items()->constructs()->first()->meshCluster()->meshObjects().first();
    MeshObjectSettings editor(&library);
    editor.setMeshObject(object);
    QSlider *slider = editor.findChild<QSlider *>(QStringLiteral("transparencySlider"));
    std::vector<double> perValue;
    std::vector<double> sends;
    for (int r = 0; r < rounds; ++r) {
        benchMeshesSpin(400);
        pair.clearRecord();
        QElapsedTimer timer;
        timer.start();
        for (int v = 0; v < 100; ++v)
            slider->setValue((v + r) % 101);
        perValue.push_back(benchMeshesMs(timer) / 100.0);
        benchMeshesSpin(400);
        sends.push_back(pair.sentToBackEnd(QStringLiteral("construct-meshobject-set-settings")).size());
    }
    benchMeshesPrint("editor drag, GUI time per slider value", perValue, "ms", 1);
    benchMeshesPrint("editor drag, commands sent per burst", sends, "  ", 1);

    // A 500-row table rebuild (a reorder made elsewhere).
    MeshCluster big(nullptr, false, QStringLiteral("construct"));
    for (int i = 0; i < 500; ++i)
        big.newMeshObject(false);
    MeshObjectTable table;
    table.setMeshCluster(&big, false);
    std::vector<double> rebuilds;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        big.reorderMeshObject(big.meshObjects().first(), 0, 499, false);
        rebuilds.push_back(benchMeshesMs(timer));
    }
    benchMeshesPrint("table rebuild, 500 rows", rebuilds, "ms", 50);

    // Export and import of 100 objects.
    const QList<MeshObject *> hundred = big.meshObjects().mid(0, 100);
    std::vector<double> exports;
    std::vector<double> imports;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray file = MeshExchangeFile::write(hundred, &library);
        exports.push_back(benchMeshesMs(timer));
        MeshCluster target(nullptr, false, QStringLiteral("construct"));
        timer.restart();
        const MeshExchangeFile::Content content = MeshExchangeFile::read(file, &library);
        for (const QJsonValue &element : content.objects)
            target.addMeshObject(MeshObject::createFromJson(element.toObject(), false, &target), false);
        imports.push_back(benchMeshesMs(timer));
        if (target.meshObjects().size() != 100)
            std::fprintf(stderr, "import gave %d objects\n", int(target.meshObjects().size()));
    }
    benchMeshesPrint("export, 100 objects", exports, "ms", 200);
    benchMeshesPrint("import, 100 objects", imports, "ms", 200);
    std::printf("load: %s\n", loadAverageText().c_str());
    MirrorPair::releaseDevices();
    return 0;
}
