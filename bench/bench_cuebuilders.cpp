// The cue builders on a large show: 1,000 tree cues (100 top cues with nine
// children each), 10 devices and a 1,000-cue time-cue store. Printed: the
// time to open the tree-cue creator with one builder tab and to open the
// time-cue builder of the store, each until shown and painted (target
// 500 ms each, five status periods), and, with both open, the GUI-thread
// time of a status delta that changes 200 cue statuses (100 tree cues, 100
// time cues) with and without the windows, as a share of the 100 ms period
// (target for the windows' own share: 10 %).
//
//   QT_QPA_PLATFORM=offscreen bench_cuebuilders [deltas]   (under the isolated tool)

#include "benchstats.h"
#include "core/windowconfig.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/ui/cuetree.h"
#include "cues/ui/simplecuebuilder.h"
#include "cues/ui/simplecuecombowidget.h"
#include "cues/ui/timecuebuilder.h"
#include "cues/ui/timecuetree.h"
#include "framework/mirrorpair.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
// Builds a show on the back end of a MirrorPair, lets the mirror take it over, and times windows
// bound to the mirror. main() waits until the mirror holds the cues, opens and discards both
// windows five times, then calls runCueBuilderDeltas() with no window, with the time-cue builder
// and with both. Back end and mirror hold separate cue objects, so the store returned by
// buildCueBuildersShow() is looked up in the mirror by its uuid. The delta rounds share one
// running step number and keep their order, since the first needs the windows closed.
void benchCueBuildersQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Results are printed on stdout, so warnings and worse go to stderr and debug and info text is
    // dropped.
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

TimeCue::TimeCueStore *buildCueBuildersShow(ShowData *show)
{
    for (int i = 0; i < 10; ++i)
        show->items()->addDevice(false);
    SimpleCue *cues = show->simpleCue();
    // Each top cue is followed by its nine children: 100 x (1 + 9) = 1,000 cues, with top cues at
    // places 0, 10, 20 up to 990 in creation order.
    for (int top = 0; top < 100; ++top) {
        Cue *parent = cues->addCue(false, nullptr);
        for (int child = 0; child < 9; ++child)
            cues->addCue(false, parent);
    }
    TimeCue *time = show->timeCue();
    time->addNewStore(false);
    TimeCue::TimeCueStore *store = time->stores().last();
    // Times rise with the index, from 0.500 to 999.500, so creation order is already time order.
    for (int i = 0; i < 1000; ++i)
        time->addCue(store, false)->setTime(QString::number(i) + QStringLiteral(".500"), false);
    return store;
}

// 100 tree cues (every tenth, so the open tab's top cue is among them) and
// 100 time cues change status in each delta.
std::vector<double> runCueBuilderDeltas(MirrorPair &pair, TimeCue::TimeCueStore *backStore, int deltas,
                                        int firstStep)
{
    std::vector<double> ms;
    const QList<Cue *> tree = pair.backEnd()->simpleCue()->cues();
    for (int i = 0; i < deltas; ++i) {
        // The status alternates with the running step number, across calls too. With 5 deltas the
        // first round ends at step 4 (Released) and the next starts at step 5 (Loaded); restarting
        // at 0 would set Released twice and change nothing.
        const int status = (firstStep + i) % 2 ? Cue::Loaded : Cue::Released;
        // Reads places 0 to 990, so both lists need at least 991 cues.
        for (int c = 0; c < 100; ++c) {
            tree.at(c * 10)->setStatus(status);
            backStore->cues.at(c * 10)->setStatus(status);
        }
        // Back-end work stays ahead of the clock; the reading covers the mirror's apply plus the
        // slots and paints that processEvents() runs.
        const QJsonObject delta = pair.backEnd()->statusToJson(false);
        QElapsedTimer clock;
        clock.start();
        pair.mirror()->statusFromJson(delta);
        QApplication::processEvents();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return ms;
}
} // namespace

int main(int argc, char **argv)
{
    // Declared first, so the directory is removed last, after the windows and the application are
    // gone. The variable is set before QApplication exists.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qInstallMessageHandler(benchCueBuildersQuiet);
    MirrorPair::holdDevicesIdle();
    QApplication app(argc, argv);
    // At least 5 deltas: "3" gives 5, and so does text that is no number, which atoi() turns into
    // 0.
    const int deltas = argc > 1 ? qMax(5, atoi(argv[1])) : 50;

    auto pair = MirrorPair::create(MirrorPair::TimeModule, false);
    TimeCue::TimeCueStore *backStore = buildCueBuildersShow(pair->backEnd());
    pair->connectMirror();
    pair->setStatusDeltaRunning(false);
    ShowData *m = pair->mirror();
    QElapsedTimer wait;
    wait.start();
    // The show reaches the mirror through the event loop, so it has to be pumped here; the wait
    // gives up after 120 s.
    while ((m->timeCue()->cueCount() < 1000 || m->simpleCue()->cueCount() < 1000) && wait.elapsed() < 120000)
        QApplication::processEvents();
    TimeCue::TimeCueStore *store = m->timeCue()->findStore(backStore->uuid);
    std::printf("show: %d tree cues under %d top cues, a store of %d time cues; %s\n",
                m->simpleCue()->cueCount(), m->simpleCue()->topCueCount(), m->timeCue()->cueCount(),
                loadAverageText().c_str());
    if (!store || m->timeCue()->cueCount() < 1000)
        return 1;
    // The windows keep being handed this address, so it is declared before them and outlives them.
    WindowConfig config;

    std::vector<double> treeOpen, timeOpen;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto creator = std::make_unique<SimpleCueComboWidget>();
        creator->setSimpleCue(m->items(), m->simpleCue(), m->showSettings(), 0, &config);
        creator->openSimpleCue(m->simpleCue()->topCueAt(run)->uuid());
        // Follows openSimpleCue() because QTabWidget ignores an index that has no page yet.
        creator->tabWidget()->setCurrentIndex(1);
        creator->resize(1093, 650);
        creator->show();
        creator->repaint();
        QApplication::processEvents();
        treeOpen.push_back(double(clock.nsecsElapsed()) / 1e6);

        // The creator of this run is still open while the builder is timed; both are destroyed at
        // the end of the run, so the next one starts afresh.
        clock.restart();
        auto builder =
            std::make_unique<TimeCueBuilder>(m->items(), m->timeCue(), m->showSettings(), store, 0, &config);
        builder->resize(974, 631);
        builder->show();
        builder->repaint();
        QApplication::processEvents();
        timeOpen.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    const std::vector<double> bare = runCueBuilderDeltas(*pair, backStore, deltas, 0);
    auto builder =
        std::make_unique<TimeCueBuilder>(m->items(), m->timeCue(), m->showSettings(), store, 0, &config);
    builder->resize(974, 631);
    builder->show();
    QApplication::processEvents();
    const std::vector<double> timeOnly = runCueBuilderDeltas(*pair, backStore, deltas, deltas);
    auto creator = std::make_unique<SimpleCueComboWidget>();
    creator->setSimpleCue(m->items(), m->simpleCue(), m->showSettings(), 0, &config);
    creator->openSimpleCue(m->simpleCue()->topCueAt(0)->uuid());
    creator->tabWidget()->setCurrentIndex(1);
    creator->resize(1093, 650);
    creator->show();
    QApplication::processEvents();
    int statusChanges = 0;
    QList<Cue *> mirrorCues = m->simpleCue()->cues();
    mirrorCues += m->timeCue()->findStore(backStore->uuid)->cues;
    // Connected just before the last round, so earlier rounds are not counted. If each change
    // raises one signal, the printed average is 100 + 100 = 200.
    for (Cue *cue : qAsConst(mirrorCues))
        QObject::connect(cue, &Cue::cueStatusChanged, [&statusChanges] { ++statusChanges; });
    const std::vector<double> bound = runCueBuilderDeltas(*pair, backStore, deltas, 2 * deltas);

    std::printf(
        "open tree-cue creator with one builder tab: median %.1f ms, max %.1f ms (target <= 500 ms)\n",
        percentile(treeOpen, 0.5), percentile(treeOpen, 1.0));
    std::printf("open time-cue builder (1,000 cues): median %.1f ms, max %.1f ms (target <= 500 ms)\n",
                percentile(timeOpen, 0.5), percentile(timeOpen, 1.0));
    const double bareMedian = percentile(bare, 0.5);
    const double boundMedian = percentile(bound, 0.5);
    std::printf(
        "deltas: %d, %.1f mirror cue statuses changed per delta; rows: %d in the time-cue tree, %d in "
        "the tab's tree\n",
        deltas, double(statusChanges) / deltas, builder->tree()->topLevelItemCount(),
        creator->builders().first()->tree()->topLevelItemCount());
    std::printf("GUI time per delta without windows: median %.2f ms, p95 %.2f ms\n", bareMedian,
                percentile(bare, 0.95));
    std::printf("GUI time per delta with the time-cue builder open: median %.2f ms, p95 %.2f ms\n",
                percentile(timeOnly, 0.5), percentile(timeOnly, 0.95));
    std::printf("GUI time per delta with both open:  median %.2f ms, p95 %.2f ms\n", boundMedian,
                percentile(bound, 0.95));
    // One millisecond is 1 % of a 100 ms period, so the difference needs no scaling: medians of 7
    // ms and 2 ms give 5 %.
    std::printf("windows' own share: %.1f %% of 100 ms (target <= 10 %%)\n", boundMedian - bareMedian);
    // The windows were given the mirror's objects, so they go before the pair that owns the
    // mirror.
    builder.reset();
    creator.reset();
    pair.reset();
    MirrorPair::releaseDevices();
    return 0;
}
