// The cue target tables under a full show's status deltas: 500 devices and
// 100 constructs (one active axis each, linked to a device), the device and
// construct tables bound to the front-end mirror through a cue tree and
// shown, a cue with a target on every device and construct axis selected.
// Every device changes position in each delta. Printed: GUI-thread time per
// delta (mirror apply, table slots, painting) with and without the tables
// as a share of the 100 ms budget (target for the tables' own share: 10 %),
// cells written per delta outside the Cue information column (target 0),
// the time of one cue selection (target 50 ms) and of a 500-cue time-cue
// tree taking a sort of its store (500 cueModified; target 100 ms).
//
//   QT_QPA_PLATFORM=offscreen bench_cuetables [deltas]   (under the isolated tool)

#include "benchstats.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "cues/ui/cuetableconstruct.h"
#include "cues/ui/cuetabledevice.h"
#include "cues/ui/cuetree.h"
#include "cues/ui/timecuetree.h"
#include "framework/mirrorpair.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/motionmodbus.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {
// Measures what the two target tables add to applying a status delta, by running the same kind of
// deltas before the tables exist and again once they are filled and shown. moveEveryDevice()
// changes the back end, runCueTableDeltas() carries the change to the mirror and times it there,
// and CellWrites counts the cells the tables change meanwhile. main() then reuses the tables to
// time cue selections, and finally adds a time-cue store over the live connection to time a sort.
// The tables depend on the cue tree and the mirror, so they are deleted before either goes.
void benchCueTablesQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Keeps stdout for the results: warnings and worse go to stderr, debug and info text is
    // dropped.
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Runs before connectMirror(), so the mirror receives a finished show.
void buildCueTablesShow(ShowData *show)
{
    Items *items = show->items();
    QList<Device *> devices;
    for (int i = 0; i < 500; ++i)
        devices << items->addDevice(false);
    QList<Construct *> constructs;
    for (int c = 0; c < 100; ++c) {
        Construct *construct = items->addConstruct(false);
        construct->setSetting(0, QStringLiteral("Construct %1").arg(c + 1), false);
        construct->findAxis(0)->setSetting(0, true, false);
        // The link has to exist before links().last() can name it. Construct c is tied to device c
        // x 5, so the links are spread over devices 0, 5, 10 up to 495.
        construct->addNewLink(false);
        construct->setLinkMotion(construct->links().last(), devices.at(c * 5), false);
        constructs << construct;
    }
    // Two cues with the same devices and axes but different positions, so switching between them
    // changes cells: device 7 has 1507 in the first cue and 1607 in the second.
    for (int cue = 0; cue < 2; ++cue) {
        Cue *top = show->simpleCue()->addCue(false, nullptr);
        for (int i = 0; i < devices.size(); ++i) {
            top->setDeviceTargetValue(devices.at(i), Target::Position, 1500 + cue * 100 + i, false);
            top->setDeviceTargetValue(devices.at(i), Target::Speed, 100, false);
            top->setDeviceTargetValue(devices.at(i), Target::Accel, 50, false);
            top->setDeviceTargetValue(devices.at(i), Target::Decel, 50, false);
        }
        for (Construct *construct : constructs) {
            top->setAxisTargetValue(construct, 0, Target::Position, 800 + cue * 10, false);
            top->setAxisTargetValue(construct, 0, Target::Speed, 100, false);
        }
    }
}

// Feeds each back-end device a new status and returns how many there were. The counter doubles as
// the device's place in the list.
int moveEveryDevice(Items *backEnd, int step)
{
    int changes = 0;
    for (Device *device : *backEnd->devices()) {
        MotionModbus::StatusData status;
        // The step moves a device by 7, so its position differs from the one before: device 15
        // gets 1000 + 14 + 2 = 1016 at step 2 and 1023 at step 3. The remainder only spreads the
        // values among devices.
        status.position = 1000 + step * 7 + changes % 13;
        status.speed = 100 + step;
        device->modbusStatusUpdated(status);
        ++changes;
    }
    return changes;
}

std::vector<double> runCueTableDeltas(MirrorPair &pair, int deltas, int firstStep)
{
    std::vector<double> ms;
    for (int i = 0; i < deltas; ++i) {
        moveEveryDevice(pair.backEnd()->items(), firstStep + i);
        // Moving the devices and building the JSON happen before the clock starts, which leaves
        // the mirror's apply, the table slots and the painting in the reading.
        const QJsonObject delta = pair.backEnd()->statusToJson(false);
        QElapsedTimer clock;
        clock.start();
        pair.mirror()->statusFromJson(delta);
        QApplication::processEvents();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return ms;
}

// Counts the cells a table writes, by column kind.
struct CellWrites
{
    int info = 0;
    int other = 0;
    // The slot holds this object's address, so the object must stay in place while the table
    // lives. A copy takes the counts so far, but later writes still go to the original. Setting an
    // item to the value it already has raises no itemChanged and is not counted.
    void watch(CueMotionTable *table)
    {
        QObject::connect(table, &QTableWidget::itemChanged, table, [this, table](QTableWidgetItem *item) {
            if (item->column() == table->infoColumn())
                ++info;
            else
                ++other;
        });
    }
};
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qInstallMessageHandler(benchCueTablesQuiet);
    MirrorPair::holdDevicesIdle();
    QApplication app(argc, argv);
    const int deltas = argc > 1 ? qMax(5, atoi(argv[1])) : 50;

    auto pair = MirrorPair::create(MirrorPair::TimeModule, false);
    buildCueTablesShow(pair->backEnd());
    pair->connectMirror();
    pair->setStatusDeltaRunning(false);
    Items *items = pair->mirror()->items();
    std::printf("show: %d devices, %d constructs, %d tree cues; %s\n", items->devices()->size(),
                items->constructs()->size(), pair->mirror()->simpleCue()->cueCount(),
                loadAverageText().c_str());

    // Taken before any table exists, as the baseline that is later subtracted.
    const std::vector<double> bare = runCueTableDeltas(*pair, deltas, 0);

    // Never shown; it serves as the source of the selection signal for both tables.
    CueTree tree;
    tree.setSimpleCue(pair->mirror()->simpleCue(), QUuid());
    auto *devices = new CueTableDevice;
    auto *constructs = new CueTableConstruct;
    devices->setItems(items, &tree, 0, nullptr);
    constructs->setItems(items, &tree, 0, nullptr);
    // The tables are shown because hidden widgets are not painted, and painting belongs to the
    // cost measured.
    for (QTableWidget *table : std::initializer_list<QTableWidget *>{devices, constructs}) {
        table->resize(1600, 900);
        table->show();
    }
    Cue *first = pair->mirror()->simpleCue()->topCueAt(0);
    Cue *second = pair->mirror()->simpleCue()->topCueAt(1);
    devices->currentCue(first);
    constructs->currentCue(first);
    QApplication::processEvents();

    // Watching starts after the first cue has filled the tables, so that filling is not counted as
    // delta writes.
    CellWrites writes;
    writes.watch(devices);
    writes.watch(constructs);
    const int rowsBefore = devices->rowCount() + constructs->rowCount();
    // Steps go on from where the baseline stopped, so the devices keep moving by the same amount.
    const std::vector<double> bound = runCueTableDeltas(*pair, deltas, deltas);
    const int rowsAfter = devices->rowCount() + constructs->rowCount();
    // Copied now because the selections below write cells too and would raise the per-delta
    // figures.
    const CellWrites deltaWrites = writes;

    std::vector<double> selection;
    for (int i = 0; i < 10; ++i) {
        // Starts with the second cue, as the first is already selected; each pass therefore
        // switches to the other cue.
        Cue *cue = i % 2 ? first : second;
        QElapsedTimer clock;
        clock.start();
        emit tree.cueSelected(cue);
        QApplication::processEvents();
        selection.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    // A 500-cue store in random time order, its tree, then a sort applied.
    TimeCue *backTime = pair->backEnd()->timeCue();
    backTime->addNewStore(false);
    TimeCue::TimeCueStore *backStore = backTime->stores().last();
    for (int i = 0; i < 500; ++i) {
        Cue *cue = backTime->addCue(backStore, false);
        // The global generator is seeded anew in each process, so the order, and with it the work
        // of the sort, varies between runs.
        const int ms = int(QRandomGenerator::global()->bounded(3600000));
        cue->setTime(QString::number(ms / 1000) + QStringLiteral(".") + QString::number(ms % 1000), false);
    }
    pair->syncStatus();
    QElapsedTimer wait;
    wait.start();
    // These cues were added after the mirror was connected and arrive through the event loop; the
    // wait ends at 60 s at the latest.
    while (pair->mirror()->timeCue()->cueCount() < 500 && wait.elapsed() < 60000)
        QApplication::processEvents();
    QApplication::processEvents();
    TimeCue *mirrorTime = pair->mirror()->timeCue();
    TimeCue::TimeCueStore *store = mirrorTime->findStore(backStore->uuid);
    TimeCueTree timeTree;
    timeTree.setStore(mirrorTime, store);
    timeTree.resize(600, 900);
    timeTree.show();
    QApplication::processEvents();
    // The tree is filled and shown by now, so the clock covers just the sort and the tree's
    // response to it.
    QElapsedTimer sortClock;
    sortClock.start();
    mirrorTime->sortStore(store, false);
    QApplication::processEvents();
    const double sortMs = double(sortClock.nsecsElapsed()) / 1e6;

    const double bareMedian = percentile(bare, 0.5);
    const double boundMedian = percentile(bound, 0.5);
    // The division applies to the construct rows alone: 500 device rows and 700 construct rows
    // would print 500 + 100 = 600.
    std::printf("deltas: %d, rows: %d device + %d construct (%d shown)\n", deltas, devices->rowCount(),
                constructs->rowCount(), devices->rowCount() + constructs->rowCount() / 7);
    std::printf("GUI time per delta without tables: median %.2f ms, p95 %.2f ms\n", bareMedian,
                percentile(bare, 0.95));
    std::printf("GUI time per delta with 2 tables:  median %.2f ms, p95 %.2f ms\n", boundMedian,
                percentile(bound, 0.95));
    // With a 100 ms budget a difference of 1 ms is 1 %, so it is printed as it stands.
    std::printf("tables' own share: %.1f %% of 100 ms (target <= 10 %%)\n", boundMedian - bareMedian);
    std::printf("cells written per delta: %.1f Cue information, %.1f other (target 0); rows %d -> %d\n",
                double(deltaWrites.info) / deltas, double(deltaWrites.other) / deltas, rowsBefore, rowsAfter);
    std::printf("cue selection: median %.1f ms, max %.1f ms (target <= 50 ms)\n", percentile(selection, 0.5),
                percentile(selection, 1.0));
    std::printf("500-cue time-cue tree taking a sort (%d rows): %.1f ms (target <= 100 ms)\n",
                timeTree.topLevelItemCount(), sortMs);
    // The tables have no parent, so nothing else frees them, and the tree they were given is still
    // alive here.
    delete devices;
    delete constructs;
    MirrorPair::releaseDevices();
    return 0;
}
