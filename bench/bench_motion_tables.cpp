// The motion editors' rebuilds on a front-end mirror: AxisPointsTable::
// setCurve on paths of 1,000 and 2,000 points (a rebuild must stay linear:
// target 2,000 within 2.5 times 1,000), LinkSettingTable::setConstruct on a
// construct of 20 links with 500 devices in the show, and
// AxisSettings::setAxis with 500 devices. Each printed as the median and
// 90th percentile in ms and as a share of the 100 ms status period (target
// at most 10 %).
//
//   QT_QPA_PLATFORM=offscreen bench_motion_tables [runs]   (under the isolated tool)

#include "benchstats.h"
#include "framework/mirrorpair.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/curve.h"
#include "motion/device.h"
#include "motion/interpoint.h"
#include "motion/items.h"
#include "motion/link.h"
#include "motion/ui/axispointstable.h"
#include "motion/ui/axissettings.h"
#include "motion/ui/linksettingtable.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <vector>

namespace {
void benchMotionTablesQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

struct Figure
{
    double median = 0;
    double p90 = 0;
    double best = 0;
};

Figure measure(int runs, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        // As the event loop would between two rebuilds: the removed rows'
        // widgets (deferred deletion) go, and the table repaints.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return {percentile(ms, 0.5), percentile(ms, 0.9), percentile(ms, 0)};
}

void print(const char *what, const Figure &figure)
{
    std::printf("%-56s median %8.2f ms  p90 %8.2f ms  %6.1f %% of 100 ms\n", what, figure.median, figure.p90,
                figure.median);
}

Curve *pathOf(Items *items, int points)
{
    Construct *construct = items->addConstruct(false);
    Curve *curve = construct->getAxis(Axis::Circuit)->curve();
    for (int i = 0; i < points; ++i) {
        InterPoint *point = curve->addPoint(false);
        point->setX(i * 10.5, false);
        point->setY(-i * 0.5, false);
    }
    return curve;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(benchMotionTablesQuiet);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 20;
    MirrorPair::holdDevicesIdle();
    {
        ShowData show(ShowData::FrontEnd, QUuid::createUuid());
        Items *items = show.items();
        for (int i = 0; i < 500; ++i) {
            Device *device = items->addDevice(false);
            device->setSetting(Device::Name, QStringLiteral("Hoist %1").arg(i + 1), false);
        }
        Curve *small = pathOf(items, 1000);
        Curve *large = pathOf(items, 2000);
        Construct *linked = items->addConstruct(false);
        for (int i = 0; i < 20; ++i) {
            linked->addNewLink(false);
            linked->setLinkMotion(linked->links().last(), items->devices()->at(i * 7), false);
        }
        Axis *axis = linked->getAxis(Axis::X);
        axis->setSetting(Axis::Active, true, false);

        std::printf("motion editor rebuilds, %d runs each, %s\n", runs, loadAverageText().c_str());
        AxisPointsTable points;
        points.resize(420, 600);
        points.show();
        const Figure oneThousand = measure(runs, [&] { points.setCurve(small); });
        const Figure twoThousand = measure(runs, [&] { points.setCurve(large); });
        print("AxisPointsTable::setCurve, 1,000 points", oneThousand);
        print("AxisPointsTable::setCurve, 2,000 points", twoThousand);
        // The best runs are the least disturbed by the machine's other load.
        std::printf("%-56s medians %.2f, best runs %.2f (target at most 2.5)\n", "  ratio 2,000 / 1,000",
                    oneThousand.median > 0 ? twoThousand.median / oneThousand.median : 0.0,
                    oneThousand.best > 0 ? twoThousand.best / oneThousand.best : 0.0);

        LinkSettingTable links;
        links.resize(1400, 600);
        links.show();
        print("LinkSettingTable::setConstruct, 20 links, 500 devices",
              measure(runs, [&] { links.setConstruct(linked); }));

        // The same rows in a show without devices: the share of the rows
        // themselves, whatever the device list.
        ShowData bare(ShowData::FrontEnd, QUuid::createUuid());
        Construct *unlinked = bare.items()->addConstruct(false);
        for (int i = 0; i < 20; ++i)
            unlinked->addNewLink(false);
        print("LinkSettingTable::setConstruct, 20 links, no devices",
              measure(runs, [&] { links.setConstruct(unlinked); }));

        AxisSettings editor;
        editor.show();
        print("AxisSettings::setAxis, 500 devices",
              measure(runs, [&] { editor.setAxis(axis, 0, items->devices()); }));
    }
    MirrorPair::releaseDevices();
    return 0;
}
