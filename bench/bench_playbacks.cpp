// Playback and show-timer benchmark.
//
// 1. Timer step: 1,000 loaded time cues and 10 loaded timeline stores of
//    2,000 points, the clock playing. Nothing due: p50 / p99 of one step as
//    a share of the 20 ms tick (target at most 2 %). With the first point of
//    each store streaming: the same (target at most 10 %).
// 2. Organisation: loading a store of 1,000 time cues, then the one pass
//    that sorts them into the timer's lists (target at most 10 % of the
//    50 ms organisation window).
// 3. Holder status delta with one of 32 playbacks changed (target at most
//    1 % of the 100 ms status period), and the size of the full status
//    after 10,000 PLAY presses on one playback.
//
//   ../shared/tools/isolated build/bench/bench_playbacks

#include "benchcommon.h"
#include "benchstats.h"
#include "core/showsettings.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "cues/timerengine.h"
#include "motion/items.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <cstdio>
#include <vector>

namespace {

constexpr int kTickMs = 20;

void addTimeCues(TimeCue &times, int count, int firstMs)
{
    times.addNewStore(false);
    TimeCue::TimeCueStore *store = times.stores().last();
    for (int i = 0; i < count; ++i)
        times.addCue(store, false)->setTime(TimerEngine::timeToText(firstMs + i * 1000, false), false);
    times.loadStore(store, false);
}

void addTimeline(TimeLine &lines, int points, int firstMs, int gapMs)
{
    lines.addNewStore(false);
    TimeLine::TimeLineStore *store = lines.stores().last();
    for (int i = 0; i < points; ++i)
        lines.addCue(store, false)->setTime(TimerEngine::timeToText(firstMs + i * gapMs, false), false);
    lines.loadStore(store, false);
}

void printShare(const char *what, std::vector<double> &ms, double periodMs, double target)
{
    const double p50 = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
    std::printf("%-44s p50 %8.4f ms (%6.3f %%)  p99 %8.4f ms (%6.3f %%)  target %.0f %%\n", what, p50,
                100 * p50 / periodMs, p99, 100 * p99 / periodMs, target);
}

void timerStep(bool streaming)
{
    ShowSettings settings;
    Items items(false, &settings, nullptr);
    TimeCue times(&items, &settings, nullptr);
    TimeLine lines(&items, &settings, nullptr);
    TimerEngine timer(0, &times, &lines, nullptr);
    addTimeCues(times, 1000, 10000000);
    for (int s = 0; s < 10; ++s)
        addTimeline(lines, 2000, streaming ? 0 : 20000000, streaming ? 5000000 : 1000);
    timer.organiseCues();
    timer.playAll(false);
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int i = 0; i < 2000; ++i) {
        clock.start();
        timer.loop(kTickMs);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    printShare(streaming ? "timer step, one point per store streaming" : "timer step, nothing due", ms,
               kTickMs, streaming ? 10 : 2);
}

void organisation()
{
    ShowSettings settings;
    Items items(false, &settings, nullptr);
    TimeCue times(&items, &settings, nullptr);
    TimeLine lines(&items, &settings, nullptr);
    TimerEngine timer(0, &times, &lines, nullptr);
    std::vector<double> ms;
    for (int round = 0; round < 20; ++round) {
        addTimeCues(times, 1000, 0);
        QElapsedTimer clock;
        clock.start();
        timer.organiseCues();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        times.releaseStore(times.stores().last(), false);
        timer.organiseCues();
    }
    printShare("organising a 1,000-cue store load", ms, 50, 10);
}

void holderStatus()
{
    ShowSettings settings;
    Items items(false, &settings, nullptr);
    SimpleCue tree(&items, &settings, nullptr);
    TimeCue times(&items, &settings, nullptr);
    PBHolder holder(&tree, &times, &settings, nullptr);
    holder.statusJson(false);
    std::vector<double> ms;
    for (int i = 0; i < 10000; ++i) {
        holder.processCommand(QStringLiteral("playback-play"), {{QStringLiteral("playback"), 7}},
                              QStringLiteral("bench"));
        if (i % 10)
            continue;
        QElapsedTimer clock;
        clock.start();
        holder.statusJson(false);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    printShare("holder status delta, one playback changed", ms, 100, 1);
    const QByteArray full = QJsonDocument(holder.statusJson(true)).toJson(QJsonDocument::Compact);
    std::printf("full holder status after 10,000 presses: %d bytes\n", int(full.size()));
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommon::SimulatedDevicesSession session;
    QCoreApplication app(argc, argv);
    timerStep(false);
    timerStep(true);
    organisation();
    holderStatus();
    return 0;
}
