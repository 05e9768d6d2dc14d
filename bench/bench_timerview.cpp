// The timer view over a mirror's show timer with 1,000 and 5,000 loaded
// time cues in its to-trigger list. Printed per size: the GUI-thread cost
// of one show-time change as a status delta brings it (the timer's status
// applied, every countdown rewritten, and the repaint that follows) as a
// share of the 100 ms delta period (target 10 %), and the time of a full
// rebuild of the list (target for 1,000 rows: 100 ms).
//
//   QT_QPA_PLATFORM=offscreen bench_timerview [changes]   (under the isolated tool)

#include "benchstats.h"
#include "core/showsettings.h"
#include "cues/cue.h"
#include "cues/timecue.h"
#include "cues/timerengine.h"
#include "cues/ui/timerview.h"
#include "cues/ui/timerviewtree.h"
#include "motion/items.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>

#include <cstdio>
#include <vector>

namespace {
void benchTimerViewQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void runTimerViewSize(int cues, int changes)
{
    ShowSettings settings;
    Items items(false, &settings, nullptr);
    TimeCue timeCue(&items, &settings, nullptr);
    timeCue.addNewStore(false);
    TimeCue::TimeCueStore *store = timeCue.stores().last();
    QJsonArray uuids;
    for (int i = 0; i < cues; ++i) {
        Cue *cue = timeCue.addCue(store, false);
        cue->setTime(TimerEngine::timeToText(1000 + i * 500, false), false);
        cue->setName(QStringLiteral("Cue %1").arg(i + 1), false);
        cue->setLoaded();
        uuids.append(cue->uuidText());
    }
    // A mirror's timer, fed as the status deltas feed it.
    TimerEngine timer(1, &timeCue, nullptr, nullptr);
    timer.statusFromJson(QJsonObject{{QStringLiteral("totrigger-cues"), uuids}});

    TimerView view(&timer);
    view.resize(700, 599);
    view.show();
    QCoreApplication::processEvents();
    if (view.toTriggerTree()->topLevelItemCount() != cues) {
        std::fprintf(stderr, "bench_timerview: %d rows instead of %d\n",
                     view.toTriggerTree()->topLevelItemCount(), cues);
        return;
    }

    std::vector<double> slotMs, paintMs;
    QElapsedTimer clock;
    for (int i = 0; i < changes; ++i) {
        clock.start();
        timer.statusFromJson(QJsonObject{{QStringLiteral("current-time"), 100 * (i + 1)}});
        const double slotCost = clock.nsecsElapsed() / 1e6;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        slotMs.push_back(slotCost);
        paintMs.push_back(clock.nsecsElapsed() / 1e6);
    }

    std::vector<double> rebuildMs;
    for (int i = 0; i < 10; ++i) {
        clock.start();
        view.toTriggerTree()->reDoCueList();
        rebuildMs.push_back(clock.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }

    std::printf("%5d cues: show-time change %.2f ms median, %.2f ms p95 (%.1f %% / %.1f %% of 100 ms); "
                "with repaint %.2f ms median, %.2f ms p95 (%.1f %% / %.1f %%)\n",
                cues, percentile(slotMs, 0.5), percentile(slotMs, 0.95), percentile(slotMs, 0.5),
                percentile(slotMs, 0.95), percentile(paintMs, 0.5), percentile(paintMs, 0.95),
                percentile(paintMs, 0.5), percentile(paintMs, 0.95));
    std::printf("%5d cues: full rebuild %.2f ms median, %.2f ms max\n", cues, percentile(rebuildMs, 0.5),
                percentile(rebuildMs, 1.0));
}
} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(benchTimerViewQuiet);
    QApplication app(argc, argv);
    const int changes = argc > 1 ? qMax(1, atoi(argv[1])) : 200;
    std::printf("bench_timerview: %d show-time changes per size, %s\n", changes, loadAverageText().c_str());
    for (int cues : {1000, 5000})
        runTimerViewSize(cues, changes);
    return 0;
}
