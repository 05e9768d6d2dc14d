// The construct editor on a large front-end show: 500 devices, 200
// constructs, 20 links on the edited construct. Printed: one refreshValues
// (what each settings echo of the construct costs) as a share of the
// 100 ms status period (target 10 %), and its parts: the link table
// (rewritten in place while its rows stay), the seven axis pages (each
// refills its direct-drive combo with the 500 devices), and the rest (the parent combo of 199
// constructs and the fields). Then the time of one applyObjectLib with 20
// link templates and a 200-point path template on a construct with 20
// links and a 200-point path (the commands only leave; nothing listens).
//
//   QT_QPA_PLATFORM=offscreen bench_construct_editor [rounds]   (under the isolated tool)

#include "benchstats.h"
#include "core/utils.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/curve.h"
#include "motion/device.h"
#include "motion/interpoint.h"
#include "motion/items.h"
#include "motion/library/axislib.h"
#include "motion/library/curvelib.h"
#include "motion/library/library.h"
#include "motion/library/linklib.h"
#include "motion/library/objectlib.h"
#include "motion/link.h"
#include "motion/ui/axissettings.h"
#include "motion/ui/constructsettings.h"
#include "motion/ui/linksettingtable.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>

#include <cstdio>
#include <vector>

namespace {

void benchConstructEditorQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg &&
        !message.startsWith(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

QJsonObject benchConstructShow()
{
    QJsonArray devices;
    for (int i = 0; i < 500; ++i) {
        Device source(nullptr, QStringLiteral("Hoist %1").arg(i + 1), true, nullptr,
                      QStringLiteral("127.0.40.%1").arg(i % 250 + 1), 502, QString());
        devices.append(source.toJson());
    }
    return QJsonObject{{"items", QJsonObject{{"devices", devices}}}};
}

void benchConstructPrintShare(const char *what, std::vector<double> ms, double periodMs)
{
    std::printf("%-44s median %7.3f ms (%5.2f %%)  p95 %7.3f ms (%5.2f %%)  max %7.3f ms\n", what,
                percentile(ms, 0.5), 100.0 * percentile(ms, 0.5) / periodMs, percentile(ms, 0.95),
                100.0 * percentile(ms, 0.95) / periodMs, percentile(ms, 1.0));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(benchConstructEditorQuiet);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(10, QString::fromLocal8Bit(argv[1]).toInt()) : 100;

    ShowData show(ShowData::FrontEnd, QUuid::createUuid());
    show.fromJson(benchConstructShow());
    Items *items = show.items();
    for (int i = 0; i < 200; ++i) {
        Construct *construct = items->addConstruct(false);
        construct->setSetting(Construct::Name, QStringLiteral("Truss %1").arg(i + 1), false);
        if (i % 4 != 0)
            construct->setParent(items->constructs()->at(i - i % 4), 0, false);
    }
    Construct *edited = items->constructs()->at(1);
    for (int i = 0; i < 20; ++i) {
        edited->addNewLink(false);
        edited->setLinkMotion(edited->links().last(), items->devices()->at(i * 7), false);
    }
    Curve *path = edited->getAxis(Axis::Circuit)->curve();
    for (int i = 0; i < 200; ++i)
        path->addPoint(false)->setX(10.0 * i, false);
    std::printf("show: %d devices, %d constructs, %d links and %d path points on the edited one\n",
                int(items->devices()->size()), int(items->constructs()->size()), int(edited->links().size()),
                int(path->points().size()));

    Library library;
    auto *entry = qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ObjectLib));
    AxisLib *circuit = entry->findAxisLib(Axis::Circuit);
    for (int i = 0; i < 200; ++i)
        circuit->curveLib()->newPoint()->setX(5.0 * i, false);
    for (int i = 0; i < 20; ++i)
        entry->newLink()->setSetting(0, i);

    ConstructSettings editor(items, &library);
    editor.resize(760, 900);
    editor.setConstruct(edited);
    QCoreApplication::processEvents();

    auto *links = editor.findChild<LinkSettingTable *>(QStringLiteral("linkSettingTable"));
    QList<AxisSettings *> pages;
    for (const char *name : {"widgetX", "widgetY", "widgetZ", "widgetP", "widgetT", "widgetR", "widgetC"})
        pages << editor.findChild<AxisSettings *>(QLatin1String(name));

    std::vector<double> refreshMs, linkMs, axisMs, restMs;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        editor.refreshValues();
        refreshMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        links->setConstruct(edited);
        linkMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        for (int type = 0; type < pages.size(); ++type)
            pages.at(type)->setAxis(edited->getAxis(type), type >= 3 && type <= 5 ? 1 : 0, items->devices());
        axisMs.push_back(timer.nsecsElapsed() / 1e6);
        restMs.push_back(qMax(0.0, refreshMs.back() - linkMs.back() - axisMs.back()));
        QCoreApplication::processEvents();
    }

    std::vector<double> applyMs;
    for (int i = 0; i < qMax(10, rounds / 10); ++i) {
        timer.start();
        editor.applyObjectLib(entry);
        applyMs.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }

    std::printf("%d rounds, %s\n", rounds, loadAverageText().c_str());
    benchConstructPrintShare("refreshValues (of 100 ms)", refreshMs, 100.0);
    benchConstructPrintShare("  link table, 20 links (of 100 ms)", linkMs, 100.0);
    benchConstructPrintShare("  seven axis pages, 500 devices (of 100 ms)", axisMs, 100.0);
    benchConstructPrintShare("  parent combo and fields (of 100 ms)", restMs, 100.0);
    std::printf("applyObjectLib, 20 links, 200-point path: median %.3f ms  p95 %.3f ms\n",
                percentile(applyMs, 0.5), percentile(applyMs, 0.95));
    return 0;
}
