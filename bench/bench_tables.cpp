// The status tables under a full show's status deltas: 500 devices, 100
// constructs with 4 links each, 50 groups of 10 devices, the construct,
// device, link and group tables bound to the front-end mirror and shown.
// Every device changes position, speed and load in each delta (groups and
// links follow their devices). Printed: GUI-thread time per delta (mirror
// apply, table slots and painting) as a share of the 100 ms budget, with and
// without the tables (target for the tables' own share: 10 %), rows rebuilt
// per value change (target 0) and the time of one rebuild of the 500
// device rows after a reorder made elsewhere.
//
//   QT_QPA_PLATFORM=offscreen bench_tables [deltas]   (under the isolated tool)

#include "benchstats.h"
#include "framework/mirrorpair.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/link.h"
#include "motion/motionmodbus.h"
#include "motion/ui/constructtable.h"
#include "motion/ui/devicetable.h"
#include "motion/ui/grouptable.h"
#include "motion/ui/linktable.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
// Warnings and worse still reach stderr; debug and info text is dropped so that it does not drown
// the printed figures.
void benchTablesQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Links take devices 0 to 399 (construct 99, link 3 gives 99 * 4 + 3 = 399) and groups take all
// 500 (group 49, member 9 gives 499), so the last 100 devices are in a group but on no link.
// Raising either loop bound needs more devices, or at() runs past the list.
void buildShow(Items *items)
{
    QList<Device *> devices;
    for (int i = 0; i < 500; ++i)
        devices << items->addDevice(false);
    for (int c = 0; c < 100; ++c) {
        Construct *construct = items->addConstruct(false);
        construct->setSetting(0, QStringLiteral("Construct %1").arg(c + 1), false);
        construct->findAxis(0)->setSetting(0, true, false);
        for (int k = 0; k < 4; ++k) {
            construct->addNewLink(false);
            construct->setLinkMotion(construct->links().last(), devices.at(c * 4 + k), false);
        }
    }
    for (int g = 0; g < 50; ++g) {
        items->addGroup(false);
        Group *group = items->groups()->last();
        group->setName(QStringLiteral("Group %1").arg(g + 1), false);
        for (int m = 0; m < 10; ++m)
            group->addDevice(devices.at(g * 10 + m), false);
    }
}

// Every back-end device a new drive record.
int changeEveryDevice(Items *backEnd, int step)
{
    // Counts three values per device, 1500 for 500 devices, and also spreads the positions: at
    // step 0 the sixth device has changes = 15, so its position is 1000 + 15 % 13 = 1002.
    int changes = 0;
    for (Device *device : *backEnd->devices()) {
        MotionModbus::StatusData status;
        status.position = 1000 + step * 7 + changes % 13;
        status.speed = 100 + step;
        // Consecutive steps always differ in step % 5, so the load changes every time although it
        // only cycles through 50 to 54.
        status.load = 50 + step % 5;
        device->modbusStatusUpdated(status);
        changes += 3;
    }
    return changes;
}

struct DeltaFigures
{
    // One entry per delta, in milliseconds.
    std::vector<double> ms;
    int valueChanges = 0;
};

// Drives the back end and applies each delta to the mirror by hand. firstStep lets a later run
// carry on the step sequence, so its first delta also brings new values.
DeltaFigures runDeltas(MirrorPair &pair, int deltas, int firstStep)
{
    DeltaFigures figures;
    for (int i = 0; i < deltas; ++i) {
        figures.valueChanges += changeEveryDevice(pair.backEnd()->items(), firstStep + i);
        const QJsonObject delta = pair.backEnd()->statusToJson(false);
        // Started only now, so changing the devices and building the JSON on the back end stay out
        // of the GUI time.
        QElapsedTimer clock;
        clock.start();
        pair.mirror()->statusFromJson(delta);
        // Posted updates and repaints run here, inside the timed span; otherwise the tables'
        // painting would be missed.
        QApplication::processEvents();
        figures.ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return figures;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before the application object and the show exist, so that settings looked up through
    // this variable land in the temporary folder.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qInstallMessageHandler(benchTablesQuiet);
    MirrorPair::holdDevicesIdle();
    QApplication app(argc, argv);
    // Text that is no number gives 0 and is raised to 5, so the division by deltas below is never
    // by zero.
    const int deltas = argc > 1 ? qMax(5, atoi(argv[1])) : 50;

    MirrorPair pair;
    buildShow(pair.backEnd()->items());
    pair.connectMirror();
    pair.setStatusDeltaRunning(false);
    Items *items = pair.mirror()->items();
    std::printf("show: %d devices, %d constructs, %d groups; %s\n", items->devices()->size(),
                items->constructs()->size(), items->groups()->size(), loadAverageText().c_str());

    // The baseline has to be taken before any table is bound to the mirror's items.
    const DeltaFigures bare = runDeltas(pair, deltas, 0);

    auto *constructs = new ConstructTable;
    auto *devices = new DeviceTable;
    auto *links = new LinkTable;
    auto *groups = new GroupTable;
    constructs->setItems(items, false, nullptr, false);
    devices->setItems(items, false, nullptr, false);
    links->setItems(items, false, nullptr);
    groups->setItems(items, false, nullptr, false);
    for (QTableWidget *table : std::initializer_list<QTableWidget *>{constructs, devices, links, groups}) {
        table->resize(1600, 900);
        table->show();
    }
    // Gets the first layout and paint done before the measured run, so they are not charged to its
    // deltas.
    QApplication::processEvents();
    const auto rebuilds = [&] {
        return constructs->rebuildCount() + devices->rebuildCount() + groups->rebuildCount() +
               constructs->rowIndex().rebuildCount() + devices->rowIndex().rebuildCount() +
               links->rowIndex().rebuildCount() + groups->rowIndex().rebuildCount();
    };
    // The counters already include the rebuilds of the set-up, so only the difference across the
    // run counts.
    const int rebuildsBefore = rebuilds();
    const DeltaFigures bound = runDeltas(pair, deltas, deltas);
    const int rebuilt = rebuilds() - rebuildsBefore;

    std::vector<double> reorder;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        // The table is told of a move directly, with no reorder made on the items here, so each of
        // the five passes starts from the same order.
        devices->deviceReordered(items->devices()->first(), 0, 1);
        QApplication::processEvents();
        reorder.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    // On a budget of 100 ms, milliseconds and percent are the same number: a median of 2.5 ms is
    // 2.5 %. That is why the medians are printed twice below.
    const double bareMedian = percentile(bare.ms, 0.5);
    const double boundMedian = percentile(bound.ms, 0.5);
    std::printf("deltas: %d, value changes per delta: %d\n", deltas, bound.valueChanges / deltas);
    std::printf("GUI time per delta without tables: median %.2f ms, p95 %.2f ms (%.1f %% of 100 ms)\n",
                bareMedian, percentile(bare.ms, 0.95), bareMedian);
    std::printf("GUI time per delta with 4 tables:  median %.2f ms, p95 %.2f ms (%.1f %% of 100 ms)\n",
                boundMedian, percentile(bound.ms, 0.95), boundMedian);
    // A difference of two medians from separate runs, so noise can make it slightly negative.
    std::printf("tables' own share: %.1f %% of 100 ms (target <= 10 %%)\n", boundMedian - bareMedian);
    // The raw counts are printed too because few rebuilds vanish in the rounding: 3 in 75000
    // changes shows as 0.0000.
    std::printf("rows rebuilt per value change: %.4f (target 0; %d rebuilds in %d changes)\n",
                double(rebuilt) / double(qMax(1, bound.valueChanges)), rebuilt, bound.valueChanges);
    std::printf("reorder rebuild of %d device rows: median %.1f ms, max %.1f ms\n", devices->rowCount(),
                percentile(reorder, 0.5), percentile(reorder, 1.0));
    // The tables have no parent, so they are deleted by hand, while the pair that owns their items
    // is still alive.
    delete constructs;
    delete devices;
    delete links;
    delete groups;
    MirrorPair::releaseDevices();
    return 0;
}
