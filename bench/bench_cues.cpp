// Cue benchmark.
//
// 1. Show load: a show with 1,000 tree cues (100 trees of three levels), 10
//    time-cue stores of 100 cues and a timeline store of 2,000 points in
//    random time order, each cue with a device target, read by a back-end
//    show document. The timeline store re-sorts on every inserted point, so
//    the load emits about two million "-move" echoes. Prints the load time
//    and the commands emitted, and checks that the points end in time order
//    and that a mirror given the loaded show holds the same cue parts.
//    Target: the whole load under 1 s on 2 cores.
// 2. Status: 5,000 tree cues, one of which changed; prints p50 / p99 of the
//    tree-cue status delta and of the full status, in ms and as a share of
//    the 100 ms status period. Targets: delta at most 1 %, full at most 20 %.
//
//   ../shared/tools/isolated build/bench/bench_cues

#include "benchcommon.h"
#include "benchstats.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/timeline.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

QString newUuid()
{
    return Utils::uuidToText(QUuid::createUuid());
}

QString timeText(qint64 ms)
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// One cue's JSON from the template, with its own uuid, name, time and place.
QJsonObject cueJson(QJsonObject cue, const QString &name, qint64 ms, const QString &parent, int index)
{
    cue.insert("uuid", newUuid());
    cue.insert("name", name);
    cue.insert("time", timeText(ms));
    cue.insert("parent_uuid", parent);
    cue.insert("index", index);
    return cue;
}

// The show of the load benchmark, built from the template cue of a show
// that holds one device.
QJsonObject buildShow(ShowData *source, int timelinePoints)
{
    Device *device = source->items()->addDevice(false);
    Cue *sample = source->simpleCue()->addCue(false, nullptr);
    sample->setDeviceTargetValue(device, Target::Position, 500, false);
    const QJsonObject templ = sample->toJson();
    source->simpleCue()->removeCue(sample, false);

    QJsonArray tree;
    for (int t = 0; t < 100; ++t) {
        const QJsonObject top = cueJson(templ, QStringLiteral("Cue %1").arg(t), 0, QString(), t);
        tree.append(top);
        for (int c = 0; c < 3; ++c) {
            const QJsonObject child = cueJson(templ, "Child", 0, top.value("uuid").toString(), c);
            tree.append(child);
            for (int g = 0; g < 2; ++g)
                tree.append(cueJson(templ, "Grandchild", 0, child.value("uuid").toString(), g));
        }
    }
    QJsonArray stores;
    for (int s = 0; s < 10; ++s) {
        QJsonArray cues;
        for (int c = 0; c < 100; ++c)
            cues.append(cueJson(templ, QStringLiteral("Cue %1").arg(c), c * 1000, QString(), c));
        stores.append(
            QJsonObject{{"name", QStringLiteral("List %1").arg(s + 1)}, {"uuid", newUuid()}, {"cues", cues}});
    }
    QJsonArray points;
    QRandomGenerator random(17);
    for (int p = 0; p < timelinePoints; ++p)
        points.append(
            cueJson(templ, QStringLiteral("Point %1").arg(p), random.bounded(3600000), QString(), p));
    const QJsonObject line{{"name", "List 1"}, {"uuid", newUuid()}, {"lines", points}};

    QJsonObject show = source->toJson();
    show.insert("simple_cue", QJsonObject{{"cues", tree}});
    show.insert("time_cue", QJsonObject{{"stores", stores}});
    show.insert("time_line", QJsonObject{{"stores", QJsonArray{line}}});
    return show;
}

QJsonObject cueParts(const ShowData *show)
{
    const QJsonObject all = show->toJson();
    return QJsonObject{{"simple_cue", all.value("simple_cue")},
                       {"time_cue", all.value("time_cue")},
                       {"time_line", all.value("time_line")}};
}

void loadBenchmark()
{
    ShowData source(ShowData::BackEnd, QUuid::createUuid());
    source.showSettings()->setTimeModule(true, false);
    const QJsonObject show = buildShow(&source, 2000);

    // Three loads into fresh back ends; the last one is checked.
    std::vector<double> seconds;
    qint64 commands = 0;
    qint64 moves = 0;
    std::unique_ptr<ShowData> backEnd;
    for (int run = 0; run < 3; ++run) {
        backEnd = std::make_unique<ShowData>(ShowData::BackEnd, QUuid::createUuid());
        commands = 0;
        moves = 0;
        QObject::connect(backEnd.get(), &ShowData::serverRemoteCommand,
                         [&](const QString &command, const QJsonObject &) {
                             ++commands;
                             if (command.endsWith(QLatin1String("-move")))
                                 ++moves;
                         });
        QElapsedTimer timer;
        timer.start();
        backEnd->applyNewShow({{"show", show}});
        seconds.push_back(timer.nsecsElapsed() / 1e9);
    }

    const QList<Cue *> points = backEnd->timeLine()->stores().value(0)->cues;
    bool ordered = points.size() == 2000;
    for (int i = 1; ordered && i < points.size(); ++i)
        ordered = points.at(i - 1)->timeMs() <= points.at(i)->timeMs();

    ShowData mirror(ShowData::FrontEnd, QUuid::createUuid());
    mirror.applyNewShow(backEnd->newShowData());
    const bool mirrorEqual = cueParts(&mirror) == cueParts(backEnd.get());

    std::printf("Show load: 1000 tree cues, 10 x 100 time cues, 2000 timeline points\n");
    std::printf("  load time  p50 %6.3f s  max %6.3f s of 3   (target < 1 s)\n", percentile(seconds, 0.5),
                percentile(seconds, 1.0));
    std::printf("  commands emitted     %8lld\n", static_cast<long long>(commands));
    std::printf("  of which moves       %8lld\n", static_cast<long long>(moves));
    std::printf("  points in time order %8s\n", ordered ? "yes" : "NO");
    std::printf("  mirror equal         %8s\n", mirrorEqual ? "yes" : "NO");
}

void statusBenchmark()
{
    ShowData backEnd(ShowData::BackEnd, QUuid::createUuid());
    SimpleCue *cues = backEnd.simpleCue();
    for (int i = 0; i < 5000; ++i)
        cues->addCue(false, nullptr);
    cues->statusJson(false);

    std::vector<double> delta, full;
    for (int run = 0; run < 200; ++run) {
        Cue *cue = cues->topCueAt(run * 25 % 5000);
        cue->setStatus(run % 2 ? Cue::Loaded : Cue::Triggered);
        QElapsedTimer timer;
        timer.start();
        const QJsonObject changed = cues->statusJson(false);
        delta.push_back(timer.nsecsElapsed() / 1e6);
        if (changed.value("cues").toArray().size() != 1)
            std::printf("  unexpected delta size\n");
        timer.restart();
        const QJsonObject all = cues->statusJson(true);
        full.push_back(timer.nsecsElapsed() / 1e6);
        if (all.value("cues").toArray().size() != 5000)
            std::printf("  unexpected full status size\n");
    }
    std::printf("Status of 5000 tree cues (one changed), 100 ms period\n");
    std::printf("  delta  p50 %7.3f ms  p99 %7.3f ms  (%5.2f %% of the period; target <= 1 %%)\n",
                percentile(delta, 0.5), percentile(delta, 0.99), percentile(delta, 0.99));
    std::printf("  full   p50 %7.3f ms  p99 %7.3f ms  (%5.2f %% of the period; target <= 20 %%)\n",
                percentile(full, 0.5), percentile(full, 0.99), percentile(full, 0.99));
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommon::SimulatedDevicesSession session;
    Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    Engine::setStartDelayForTests(Engine::StepByHand);
    QCoreApplication app(argc, argv);
    loadBenchmark();
    statusBenchmark();
    return 0;
}
