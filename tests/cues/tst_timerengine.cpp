#include <QtTest>

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/playback.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "cues/timerengine.h"
#include "framework/cueworld.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"

#include <memory>
#include <thread>

// The show timer: the clock step and which time cues it fires, the play,
// pause, stop, reference and restart operations with their texts and
// echoes, the status delta and the mirror's lists. Time is stepped by hand
// through loop() on the timer's own thread; the organisation of status
// changes is run directly instead of waiting for its 50 ms timer.
namespace {

struct Show
{
    CueWorld world;
    TimeCue times{&world.items, &world.settings, nullptr};
    TimeLine lines{&world.items, &world.settings, nullptr};
    TimerEngine timer{0, &times, &lines, nullptr};
    TimeCue::TimeCueStore *store = nullptr;
    QStringList echoes;

    Show()
    {
        times.addNewStore(false);
        store = times.stores().last();
        QObject::connect(&timer, &TimerEngine::serverRemoteCommand, &timer,
                         [this](const QString &command, const QJsonObject &) { echoes << command; });
    }
    Cue *cueAt(int ms)
    {
        Cue *cue = times.addCue(store, false);
        cue->setTime(TimerEngine::timeToText(ms, false), false);
        return cue;
    }
    void load()
    {
        times.loadStore(store, false);
        timer.organiseCues();
    }
    void referenceTo(int ms)
    {
        timer.setReference(ms, false);
        timer.loop(20);
    }
    // Steps until the clock reaches ms or the timer stops playing.
    void runTo(int ms)
    {
        for (int i = 0; i < 100000 && timer.time() < ms && timer.isPlaying(); ++i)
            timer.loop(20);
    }
};

} // namespace

class TimerEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void timeText_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<bool>("withSign");
        QTest::addColumn<QString>("text");
        QTest::newRow("signed") << TimerEngine::timeToMs(1, 2, 3, 4) << true << "+01:02:03.004";
        QTest::newRow("negative signed") << -61000 << true << "-00:01:01.000";
        QTest::newRow("negative unsigned") << -61000 << false << "00:01:01.000";
        QTest::newRow("100 hours") << TimerEngine::timeToMs(100, 0, 0, 0) << false << "100:00:00.000";
    }
    void timeText()
    {
        QFETCH(int, ms);
        QFETCH(bool, withSign);
        QFETCH(QString, text);
        QCOMPARE(TimerEngine::timeToText(ms, withSign), text);
    }

    // Stopped or paused the clock does not move; a reference change gives
    // one timerChanged and then nothing.
    void idleStepDoesNotAdvance()
    {
        Show show;
        QSignalSpy changed(&show.timer, &TimerEngine::timerChanged);
        show.timer.loop(20);
        QCOMPARE(show.timer.time(), 0);
        show.timer.setReference(12000, false);
        for (int i = 0; i < 5; ++i)
            show.timer.loop(20);
        QCOMPARE(show.timer.time(), 12000);
        QCOMPARE(changed.count(), 1);
    }

    // With the clock at 2000 ms, play loaded skips the cue at 0 and fires
    // the one at 5000 in the step whose range covers it.
    void playLoadedFiresInCoveringStep()
    {
        Show show;
        Cue *early = show.cueAt(0);
        Cue *late = show.cueAt(5000);
        show.load();
        show.referenceTo(2000);
        show.timer.playLoaded(false);
        QCOMPARE(early->status(), int(Cue::Skipped));
        QCOMPARE(show.timer.status(), 0);
        QCOMPARE(show.timer.statusText(), QStringLiteral("Timer Playing (Loaded Cues Only)"));
        show.runTo(4980);
        QCOMPARE(show.timer.time(), 4980);
        QCOMPARE(late->status(), int(Cue::Loaded));
        show.timer.loop(20);
        QCOMPARE(late->status(), int(Cue::Completed));
        QVERIFY(show.echoes.contains("timer-play-loaded"));
    }

    // The range is closed at both ends: a cue at exactly lastTime that is
    // still loaded fires in the next step.
    void cueAtLastTimeFiresNext()
    {
        Show show;
        show.cueAt(10000); // keeps the schedule non-empty
        Cue *cue = show.cueAt(1000);
        show.referenceTo(1000);
        show.timer.playLoaded(false); // nothing loaded yet: no skip, no trigger
        show.load();
        QCOMPARE(show.timer.lastTime(), 1000);
        show.timer.loop(20);
        QCOMPARE(cue->status(), int(Cue::Completed));
    }

    // A checkpoint not at its targets: at play, stop without the play echo;
    // during a step, stop with the step's text.
    void failingCheckpointStops_data()
    {
        QTest::addColumn<bool>("atPlay");
        QTest::addColumn<QString>("text");
        QTest::newRow("at play") << true << "Cue Checkpoint Failed";
        QTest::newRow("in a step") << false << "Cue Checkpoint Failed - Stopping Timer";
    }
    void failingCheckpointStops()
    {
        QFETCH(bool, atPlay);
        QFETCH(QString, text);
        Show show;
        Cue *checkpoint = show.cueAt(atPlay ? 0 : 1000);
        checkpoint->setDeviceTargetValue(show.world.otherDevice, 0, 400, false);
        checkpoint->setCheckpoint(true, false);
        show.load();
        QVERIFY(!checkpoint->isAtTargets());
        QSignalSpy errors(&show.timer, &TimerEngine::serverRemoteCommand);
        show.timer.playLoaded(false);
        if (!atPlay)
            show.runTo(1100);
        QVERIFY(!show.timer.isPlaying());
        QCOMPARE(show.timer.status(), 2);
        QCOMPARE(show.timer.statusText(), text);
        QCOMPARE(checkpoint->status(), int(Cue::Loaded));
        QVERIFY(show.echoes.contains("timer-error"));
        QCOMPARE(show.echoes.contains("timer-play-loaded"), !atPlay);
        if (!atPlay)
            QCOMPARE(show.timer.lastTime(), 980); // the failing step ends at once
    }

    // A cue that fails while a play starts it stops the timer for good:
    // stopped, the error text, "timer-error" and no play echo.
    void cueErrorDuringPlay_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("play all") << true;
        QTest::newRow("play loaded") << false;
    }
    void cueErrorDuringPlay()
    {
        QFETCH(bool, all);
        Show show;
        reportDrive(show.world.device, 0, kDriveWarningAlarm);
        Cue *cue = show.cueAt(0);
        cue->setDeviceTargetValue(show.world.device, 0, 400, false);
        show.load();
        if (all)
            show.timer.playAll(false);
        else
            show.timer.playLoaded(false);
        QCOMPARE(cue->status(), int(Cue::Interrupted));
        QVERIFY(!show.timer.isPlaying());
        QCOMPARE(show.timer.status(), 2);
        QVERIFY(show.timer.statusText().startsWith("Cue Error"));
        QCOMPARE(show.echoes, (QStringList{"timer-error", "timer-stop"}));
    }

    // Pause holds only running cues; stop while paused interrupts them and
    // sets stopped; play all does not re-run completed or skipped cues.
    void pauseHoldsOnlyRunningCues()
    {
        Show show;
        Cue *skipped = show.cueAt(0);
        Cue *done = show.cueAt(2000);
        Cue *running = show.cueAt(3000);
        running->setDeviceTargetValue(show.world.device, 0, 400, false);
        show.load();
        show.referenceTo(1000);
        show.timer.playLoaded(false);
        show.runTo(3100);
        QCOMPARE(done->status(), int(Cue::Completed));
        QCOMPARE(running->status(), int(Cue::Triggered));
        show.timer.pause(false);
        QCOMPARE(show.timer.status(), 1);
        QCOMPARE(running->status(), int(Cue::Holding));
        QCOMPARE(done->status(), int(Cue::Completed));
        QCOMPARE(skipped->status(), int(Cue::Skipped));

        show.timer.stop(false);
        QCOMPARE(show.timer.status(), 2);
        QCOMPARE(running->status(), int(Cue::Interrupted));
        QCOMPARE(show.timer.statusText(), QStringLiteral("Timer Stopped"));
        QCOMPARE(show.echoes.count("timer-stop"), 1);

        show.timer.organiseCues();
        show.timer.playAll(false);
        QCOMPARE(done->status(), int(Cue::Completed));
        QCOMPARE(skipped->status(), int(Cue::Skipped));
    }

    // Play all re-runs holding cues at once.
    void playAllTriggersHolding()
    {
        Show show;
        Cue *running = show.cueAt(100);
        running->setDeviceTargetValue(show.world.device, 0, 400, false);
        show.load();
        show.timer.playAll(false);
        show.runTo(200);
        show.timer.pause(false);
        show.timer.organiseCues();
        QCOMPARE(running->status(), int(Cue::Holding));
        QVERIFY(show.timer.toTriggerCues().contains(running));
        show.timer.playAll(false);
        QCOMPARE(running->status(), int(Cue::Triggered));
        QCOMPARE(show.timer.statusText(), QStringLiteral("Timer Playing all Cues (holding and loaded)"));
    }

    // Reference to zero rewinds without re-loading; again at zero re-loads.
    void referenceZeroTwiceReloads()
    {
        Show show;
        Cue *cue = show.cueAt(0);
        show.load();
        show.timer.playLoaded(false);
        QCOMPARE(cue->status(), int(Cue::Completed));
        show.timer.stop(false);
        show.timer.organiseCues();
        show.timer.processCommand("timer-reference", {{"new-time", 12000.7}});
        QCOMPARE(show.timer.time(), 12000);
        show.timer.processCommand("timer-reference", {{"new-time", 0}});
        QCOMPARE(show.timer.status(), 3);
        QCOMPARE(cue->status(), int(Cue::Completed));
        show.timer.processCommand("timer-reference", {{"new-time", 0}});
        QCOMPARE(cue->status(), int(Cue::Loaded));
        show.timer.processCommand("timer-reference", {{"new-time", "5"}});
        QCOMPARE(show.timer.time(), 0);
    }

    // Restart while playing only changes the text; commands with another
    // first word and every command on a mirror are ignored.
    void restartAndRouting()
    {
        Show show;
        show.timer.processCommand("timer-play-all", {});
        QVERIFY(show.timer.isPlaying());
        show.timer.processCommand("timer-restart", {});
        QVERIFY(show.timer.isPlaying());
        QCOMPARE(show.timer.statusText(), QStringLiteral("Timer Playing. Stop the timer to reload"));
        show.timer.processCommand("timers-stop", {});
        QVERIFY(show.timer.isPlaying());

        TimerEngine mirror(1, &show.times, &show.lines, nullptr);
        mirror.processCommand("timer-play-all", {});
        QVERIFY(!mirror.isPlaying());
    }

    // The delta carries each changed group once; the mirror follows it and
    // empties a list naming a cue it does not hold.
    void statusDeltaAndMirror()
    {
        Show show;
        Cue *a = show.cueAt(1000);
        Cue *b = show.cueAt(2000);
        show.load();
        show.timer.playLoaded(false);
        const QJsonObject full = show.timer.statusJson(true);
        QCOMPARE(full.keys().size(), 6);
        const QJsonObject delta = show.timer.statusJson(false);
        QCOMPARE(delta.value("totrigger-cues").toArray().size(), 2);
        QCOMPARE(delta.value("status").toString(), Utils::playbackStateName(0));
        QCOMPARE(show.timer.statusJson(false), QJsonObject());

        TimerEngine mirror(1, &show.times, &show.lines, nullptr);
        QSignalSpy listChanged(&mirror, &TimerEngine::toTriggerCueListChanged);
        mirror.statusFromJson(full);
        QCOMPARE(mirror.toTriggerCues(), (QList<Cue *>{a, b}));
        QVERIFY(mirror.isPlaying());
        QCOMPARE(mirror.statusText(), show.timer.statusText());
        mirror.statusFromJson(full);
        QCOMPARE(listChanged.count(), 1);
        mirror.statusFromJson(
            {{"totrigger-cues", QJsonArray{a->uuidText(), Utils::uuidToText(QUuid::createUuid())}}});
        QVERIFY(mirror.toTriggerCues().isEmpty());
        QCOMPARE(listChanged.count(), 2);
    }

    // Stepped from another thread, the timer hands the due range to its own
    // thread, where the cue fires.
    void handOverFromEngineThread()
    {
        Show show;
        Cue *cue = show.cueAt(100);
        show.load();
        show.timer.playLoaded(false);
        std::thread engine([&show] {
            for (int i = 0; i < 10; ++i)
                show.timer.loop(20);
        });
        engine.join();
        QCOMPARE(show.timer.time(), 200);
        QTRY_COMPARE_WITH_TIMEOUT(cue->status(), int(Cue::Completed), 10000);
    }

    // The real engine steps the timer: a time cue at 5000 ms moves its
    // device in the tick whose range covers 5000 ms, not before.
    void engineTickFiresCue()
    {
        Engine::setStartDelayForTests(Engine::StepByHand);
        Show show;
        Engine engine(false, &show.world.items, &show.timer, nullptr);
        Cue *cue = show.cueAt(5000);
        cue->setDeviceTargetValue(show.world.device, 0, 400, false);
        const double wanted = cue->targetAt(0)->parameter(0);
        show.load();
        show.timer.playLoaded(false);
        while (show.timer.time() < 4980)
            engine.tick(engine.period());
        QVERIFY(show.world.device->targetPosition() != wanted);
        QCOMPARE(cue->status(), int(Cue::Loaded));
        engine.tick(engine.period());
        QCOMPARE(show.timer.time(), 5000);
        QCOMPARE(cue->status(), int(Cue::Triggered));
        QCOMPARE(show.world.device->targetPosition(), wanted);
    }

    // A timeline store streams a construct's circuit axis through the real
    // engine: the axis follows the curve without leaving it by more than 50,
    // from segment to segment, and arrives at the last point. The points get
    // their times after insertion, as the editor gives them, so the store's
    // list is not in time order: the run follows time, not list position.
    void engineStreamsTimeline()
    {
        Engine::setStartDelayForTests(Engine::StepByHand);
        Show show;
        show.world.construct->setStatusLevel(Utils::StatusOK);
        Axis *axis = show.world.construct->getAxis(Axis::Circuit);
        axis->setSetting(Axis::Active, true, false);
        Engine engine(false, &show.world.items, &show.timer, nullptr);
        show.lines.addNewStore(false);
        TimeLine::TimeLineStore *store = show.lines.stores().last();
        QList<Cue *> points;
        for (int i = 0; i < 4; ++i) {
            Cue *point = show.lines.addCue(store, false);
            point->setTime(TimerEngine::timeToText(i * 1000, false), false);
            point->setAxisTargetValue(show.world.construct, Axis::Circuit, Target::Position, 100 + i * 200,
                                      false);
            points << point;
        }
        const double start = points.first()->targetAt(0)->parameter(Target::Position);
        axis->reference(start, false);
        for (int i = 0; i < 50 && axis->positionWithoutOffset() != start; ++i) {
            engine.tick(engine.period());
            QCoreApplication::processEvents();
        }
        QCOMPARE(axis->positionWithoutOffset(), start);
        show.lines.loadStore(store, false);
        show.timer.organiseCues();
        QSignalSpy errors(&show.timer, &TimerEngine::serverRemoteCommand);
        show.timer.playAll(false);
        for (int i = 0; i < 45 && show.timer.isPlaying(); ++i) {
            engine.tick(engine.period());
            QCoreApplication::processEvents();
        }
        QVERIFY2(show.timer.isPlaying(), qPrintable(show.timer.statusText()));
        QCOMPARE(show.timer.time(), 900);
        QCOMPARE(points.at(0)->status(), int(Cue::Triggered));
        const double p1 = points.at(1)->targetAt(0)->parameter(Target::Position);
        QVERIFY(axis->positionWithoutOffset() > start + (p1 - start) / 2);
        QVERIFY(axis->positionWithoutOffset() < p1 + 50);
        // Across every later segment to the last point, where it arrives.
        const double last = points.last()->targetAt(0)->parameter(Target::Position);
        for (int i = 0; i < 400 && show.timer.time() < 4200; ++i) {
            engine.tick(engine.period());
            QCoreApplication::processEvents();
            QVERIFY2(show.timer.isPlaying(), qPrintable(QStringLiteral("%1 at %2 ms: axis at %3")
                                                            .arg(show.timer.statusText())
                                                            .arg(show.timer.time())
                                                            .arg(axis->positionWithoutOffset())));
        }
        QCOMPARE(show.timer.time(), 4200);
        for (const Cue *point : qAsConst(points))
            QCOMPARE(point->status(), int(Cue::Completed));
        for (int i = 0; i < 100 && std::fabs(axis->positionWithoutOffset() - last) >= 1.0; ++i) {
            engine.tick(engine.period());
            QCoreApplication::processEvents();
        }
        QVERIFY2(std::fabs(axis->positionWithoutOffset() - last) < 1.0,
                 qPrintable(QString::number(axis->positionWithoutOffset())));
    }

    // Loading a store puts its cues on the timer's list also when they are
    // loaded already, so that their status does not change: the time cues
    // of a store a playback holds (the playback loads them), timeline points
    // loaded before their store. Releasing the store takes them off again.
    // Organised by the engine's own 50 ms timer.
    void storeLoadListsCuesAlreadyLoaded_data()
    {
        QTest::addColumn<bool>("timeline");
        QTest::newRow("time cues held by a playback") << false;
        QTest::newRow("timeline points") << true;
    }
    void storeLoadListsCuesAlreadyLoaded()
    {
        QFETCH(bool, timeline);
        Show show;
        std::unique_ptr<Playback> playback;
        TimeLine::TimeLineStore *lineStore = nullptr;
        QList<Cue *> cues;
        if (timeline) {
            show.lines.addNewStore(false);
            lineStore = show.lines.stores().last();
            for (int ms : {4000, 0}) {
                Cue *point = show.lines.addCue(lineStore, false);
                point->setTime(TimerEngine::timeToText(ms, false), false);
                point->setLoaded();
                cues << point;
            }
        } else {
            cues << show.cueAt(4000) << show.cueAt(0);
            playback = std::make_unique<Playback>(nullptr, &show.times, 1, &show.world.settings, nullptr);
            playback->setStore(show.store, false);
        }
        for (const Cue *cue : qAsConst(cues))
            QCOMPARE(cue->status(), int(Cue::Loaded));
        QCoreApplication::processEvents();
        show.timer.organiseCues();
        QVERIFY(show.timer.toTriggerCues().isEmpty()); // a released store's cues are not the timer's

        QSignalSpy listed(&show.timer, &TimerEngine::toTriggerCueListChanged);
        if (timeline)
            show.lines.loadStore(lineStore, false);
        else
            show.times.loadStore(show.store, false);
        QTRY_COMPARE_WITH_TIMEOUT(show.timer.toTriggerCues().size(), 2, 10000);
        QCOMPARE(show.timer.toTriggerCues().first(), cues.last()); // earliest first
        QCOMPARE(show.timer.toTriggerCues().last(), cues.first());
        QVERIFY(!listed.isEmpty());

        if (timeline)
            show.lines.releaseStore(lineStore, false);
        else
            show.times.releaseStore(show.store, false);
        QTRY_VERIFY_WITH_TIMEOUT(show.timer.toTriggerCues().isEmpty(), 10000);
        QVERIFY(show.timer.triggeredCues().isEmpty());
    }

    // A removed cue leaves the lists and a pending organisation.
    void removedCueLeavesLists()
    {
        Show show;
        Cue *a = show.cueAt(1000);
        show.cueAt(2000);
        show.load();
        const QUuid uuid = a->uuid();
        show.times.removeCue(show.store, a, false);
        QCOMPARE(show.timer.toTriggerCues().size(), 1);
        show.timer.organiseCues();
        for (const Cue *cue : show.timer.toTriggerCues())
            QVERIFY(cue->uuid() != uuid);
    }
};

QTEST_GUILESS_MAIN(TimerEngineTest)
#include "tst_timerengine.moc"
