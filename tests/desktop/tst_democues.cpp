// test-labels: integration
#include <QtTest>

#include "core/showsettings.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "cues/timerengine.h"
#include "cues/ui/cuetree.h"
#include "cues/ui/playbackholder.h"
#include "cues/ui/playbackwidget.h"
#include "cues/ui/timecuestorewidget.h"
#include "cues/ui/timerview.h"
#include "framework/backendshow.h"
#include "framework/mirrorpair.h"
#include "framework/testenv.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/motiongate.h"
#include "show/showdata.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>
#include <functional>
#include <memory>

namespace {
constexpr int kWallLimitMs = 120000; // generous bound on a loaded machine, per step
constexpr int kMirrorWaitMs = 20000;
// The hand-stepped show time runs at most this many times faster than the
// clock: the delays of cue targets are timers of the clock.
constexpr int kPace = 4;

// The demo's constructs, in the show file's order, and the names the
// README gives them.
enum Piece { Truss, Border, Box, Drum };
} // namespace

// The 3D demo's cues played as README.md's first steps tell an operator to
// play them, on a back end whose hoists are simulated and a front-end
// mirror that carries the operator's presses: the ▶ of the Playbacks
// window's panels, "Load List" of the time cue store page and the Timer's
// play button. The engine is stepped by hand (20 ms of show time a step),
// so a step's bound counts the time the hoists take, not the machine's
// speed. Every cue reaches its targets and reports done within its bound.
class DemoCuesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> m_pair;
    std::unique_ptr<PlaybackHolder> m_playbacks;
    QStringList m_done;                // back-end cues that reported done, in order
    QHash<QString, int> m_triggeredAt; // time cue name -> show time (ms) of its trigger

    ShowData *back() const { return m_pair->backEnd(); }
    Playback *backPlayback(int id) const { return back()->pbHolder()->playbacks().at(id - 1); }
    Playback *mirrorPlayback(int id) const { return m_pair->mirror()->pbHolder()->playbacks().at(id - 1); }

    double height(Piece piece) const
    {
        Axis *z = back()->items()->constructs()->at(piece)->getAxis(Axis::Z);
        return z ? z->positionWithoutOffset() : std::nan("");
    }
    bool at(Piece piece, double position) const
    {
        return std::fabs(height(piece) - position) <= back()->showSettings()->cueCompleteWindow();
    }

    // Steps the engine until done holds, at most showSeconds of show time
    // (and kWallLimitMs of the clock).
    bool runUntil(const std::function<bool()> &done, int showSeconds)
    {
        QElapsedTimer wall;
        wall.start();
        for (int ms = 0; ms <= showSeconds * 1000 && wall.elapsed() < kWallLimitMs;
             ms += Engine::DefaultPeriod) {
            if (done())
                return true;
            back()->engine()->tick(Engine::DefaultPeriod);
            QCoreApplication::processEvents();
            while (wall.elapsed() * kPace < ms)
                QTest::qWait(5);
        }
        return done();
    }

    // ▶ of a playback's panel, once the mirror shows the playback stopped
    // (a playing playback's ▶ would pause it).
    void pressPlay(int id)
    {
        QTRY_COMPARE_WITH_TIMEOUT(mirrorPlayback(id)->status(), 2, kMirrorWaitMs);
        PlaybackWidget *panel = m_playbacks->panels().at(id - 1);
        auto *play = panel->findChild<QPushButton *>(QStringLiteral("playButton"));
        QVERIFY(play && play->isVisible());
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(backPlayback(id)->status(), 0, kMirrorWaitMs);
    }

    // "Load List" of the Timer Cues page with the row "Scene Change" selected.
    void pressLoadList()
    {
        ShowData *mirror = m_pair->mirror();
        TimeCueStoreWidget page(mirror->timeCue(), mirror->items());
        page.show();
        auto *table = page.findChild<QTableWidget *>(QStringLiteral("storeWidget"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Scene Change"));
        table->selectRow(0);
        auto *load = page.findChild<QPushButton *>(QStringLiteral("loadButton"));
        QVERIFY(load);
        QTest::mouseClick(load, Qt::LeftButton);
    }

    // A playback's run is over once it is stopped again on the back end.
    bool stopped(int id) const { return backPlayback(id)->status() == 2; }

private slots:
    void initTestCase()
    {
        BackEndShow::installSimulatorDrivers();
        Engine::setStartDelayForTests(Engine::StepByHand);
        QFile file(TestEnv::sourceDir() + QStringLiteral("/resources/demo/demo3d.kx"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_pair = std::make_unique<MirrorPair>();
        QVERIFY(back()->openShowData(file.readAll(), false));
        m_pair->connectMirror();
        for (Cue *cue : back()->simpleCue()->cues())
            connect(cue, &Cue::cueIsDone, this, [this](Cue *done) { m_done << done->name(); });
        for (TimeCue::TimeCueStore *store : back()->timeCue()->stores()) {
            for (Cue *cue : store->cues) {
                connect(cue, &Cue::cueIsDone, this, [this](Cue *done) { m_done << done->name(); });
                connect(cue, &Cue::cueStatusChanged, this, [this](Cue *changed) {
                    if (changed->status() == Cue::Triggered && !m_triggeredAt.contains(changed->name()))
                        m_triggeredAt.insert(changed->name(), back()->timerEngine()->time());
                });
            }
        }
        ShowData *mirror = m_pair->mirror();
        m_playbacks = std::make_unique<PlaybackHolder>();
        m_playbacks->setPBHolder(mirror->pbHolder(), mirror->simpleCue(), mirror->timeCue(), nullptr);
        m_playbacks->resize(1000, 500);
        m_playbacks->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_playbacks.get()));

        // Every hoist at 0, its lowest point.
        for (Piece piece : {Truss, Border, Box, Drum})
            QVERIFY(at(piece, 0));
    }

    // Step 7 straight after the open: the store's cues are loaded already
    // (playback 3 holds the store), and "Load List" still lists all three
    // on the Timer. The store stays loaded; the timer does not play.
    void theTimerListsTheStoreAsOpened()
    {
        for (const Cue *cue : backPlayback(3)->store()->cues)
            QCOMPARE(cue->status(), int(Cue::Loaded));
        pressLoadList();
        QTRY_COMPARE_WITH_TIMEOUT(m_pair->mirror()->timerEngine()->toTriggerCues().size(), 3, kMirrorWaitMs);
        QCOMPARE(back()->timerEngine()->toTriggerCues().size(), 3);
        QVERIFY(!back()->timerEngine()->isPlaying());
    }

    // Step 3: one ▶ on playback 1 plays the act: the truss and the border
    // fly out by 9 m, then the loads go up (the drum a second later) and
    // come down again; the playback stops with the act's first cue as its
    // trigger cue again.
    void playbackOnePlaysTheAct()
    {
        QCOMPARE(backPlayback(1)->masterCue()->name(), QStringLiteral("Act 1: Fly Out Truss and Border"));
        m_done.clear();
        pressPlay(1);
        QVERIFY2(runUntil([this] { return stopped(1); }, 120), qPrintable(m_done.join(", ")));
        QCOMPARE(m_done, (QStringList{"Act 1: Fly Out Truss and Border", "Loads Up", "Loads Down"}));
        QVERIFY(at(Truss, 9000));
        QVERIFY(at(Border, 9000));
        QVERIFY(at(Box, 0));
        QVERIFY(at(Drum, 0));
        QCOMPARE(backPlayback(1)->currentCue(), backPlayback(1)->masterCue());
        const QString history = backPlayback(1)->history().join('\n');
        QVERIFY2(!history.contains("is interrupted") && !history.contains("not Completed"),
                 qPrintable(history));
    }

    // The drum of "Loads Up" starts one second after the box, its delay.
    void loadsUpDelaysTheDrumOneSecond()
    {
        Cue *loadsUp = nullptr;
        for (Cue *cue : back()->simpleCue()->cues())
            loadsUp = cue->name() == QLatin1String("Loads Up") ? cue : loadsUp;
        QVERIFY(loadsUp);
        QCOMPARE(loadsUp->targets().size(), 2);
        QCOMPARE(loadsUp->targetAt(0)->parameter(Target::Delay), 0.0);
        QCOMPARE(loadsUp->targetAt(1)->parameter(Target::Delay), 1.0);
    }

    // Step 3, its end: ▶ on playback 2 ("Reset") takes everything back to 0.
    void playbackTwoResets()
    {
        QCOMPARE(backPlayback(2)->masterCue()->name(), QStringLiteral("Reset"));
        m_done.clear();
        pressPlay(2);
        QVERIFY(runUntil([this] { return stopped(2); }, 60));
        QCOMPARE(m_done, QStringList{"Reset"});
        for (Piece piece : {Truss, Border, Box, Drum})
            QVERIFY(at(piece, 0));
    }

    // Step 6: playback 3 holds the time cue store "Scene Change"; each ▶
    // plays its next cue, once the one before has arrived.
    void playbackThreeStepsThroughTheStore()
    {
        QVERIFY(backPlayback(3)->store());
        QCOMPARE(backPlayback(3)->store()->name, QStringLiteral("Scene Change"));
        struct Step
        {
            QString cue;
            Piece piece;
            double position;
        };
        const QList<Step> steps{{"Box Up", Box, 5000}, {"Drum Up", Drum, 3000}, {"Box Down", Box, 1000}};
        for (const Step &step : steps) {
            QCOMPARE(backPlayback(3)->currentCue()->name(), step.cue);
            m_done.clear();
            pressPlay(3);
            QVERIFY2(runUntil([this] { return stopped(3); }, 60), qPrintable(step.cue));
            QCOMPARE(m_done, QStringList{step.cue});
            QVERIFY2(at(step.piece, step.position), qPrintable(step.cue));
        }
        QCOMPARE(backPlayback(3)->currentCue()->name(), QStringLiteral("Box Up"));
    }

    // Step 7: after a reset, the store loaded into the show timer ("Load
    // List" on the Timer Cues page) and the Timer's play button: the timer
    // plays Box Up at 0 s, Drum Up at 4 s and Box Down at 10 s.
    void theShowTimerPlaysTheStoreAtItsTimes()
    {
        m_done.clear();
        pressPlay(2);
        QVERIFY(runUntil([this] { return stopped(2); }, 60));
        QCOMPARE(m_done, QStringList{"Reset"});

        ShowData *mirror = m_pair->mirror();
        pressLoadList();
        QTRY_COMPARE_WITH_TIMEOUT(mirror->timerEngine()->toTriggerCues().size(), 3, kMirrorWaitMs);

        TimerView timer(mirror->timerEngine());
        timer.show();
        auto *play = timer.findChild<QPushButton *>(QStringLiteral("playButton"));
        QVERIFY(play);
        m_done.clear();
        m_triggeredAt.clear();
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(back()->timerEngine()->isPlaying(), kMirrorWaitMs);
        QVERIFY2(runUntil([this] { return m_done.size() == 3; }, 60), qPrintable(m_done.join(", ")));
        QCOMPARE(m_done, (QStringList{"Box Up", "Drum Up", "Box Down"}));
        QCOMPARE(m_triggeredAt.value("Box Up", -1), 0);
        QCOMPARE(m_triggeredAt.value("Drum Up", -1), 4000);
        QCOMPARE(m_triggeredAt.value("Box Down", -1), 10000);
        QVERIFY(at(Box, 1000));
        QVERIFY(at(Drum, 3000));

        // ■, then the reload button twice: the first press sets the time
        // back to 0, the second loads the cues again.
        auto *stop = timer.findChild<QPushButton *>(QStringLiteral("stopButton"));
        auto *reload = timer.findChild<QPushButton *>(QStringLiteral("restartButton"));
        QVERIFY(stop && reload);
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!back()->timerEngine()->isPlaying(), kMirrorWaitMs);
        QTest::mouseClick(reload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(back()->timerEngine()->time(), 0, kMirrorWaitMs);
        QTest::mouseClick(reload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(mirror->timerEngine()->toTriggerCues().size(), 3, kMirrorWaitMs);
    }

    // Step 2 skipped: ▶ pressed before the motion engine runs. The act's
    // start is refused, the playback stops and every cue of its list is
    // interrupted (the red cross of the cue trees); the playback's log and
    // the rows' tooltips say what happened.
    void aPressBeforeTheEngineRunsIsExplained()
    {
        Engine::setStartDelayForTests(Engine::OneDay);
        QFile file(TestEnv::sourceDir() + QStringLiteral("/resources/demo/demo3d.kx"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        MirrorPair early;
        QVERIFY(early.backEnd()->openShowData(file.readAll(), false));
        early.connectMirror();
        Engine::setStartDelayForTests(Engine::StepByHand);
        QVERIFY(!early.backEnd()->engine()->isMotionRunning());

        // The terminal's line names the refused item as an operator knows it.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("^@MotionGate refuses cue Act 1: Fly Out Truss and Border of "
                               "(Truss|Border) axis z - the motion engine is not running yet$"));
        Playback *mirror = early.mirror()->pbHolder()->playbacks().at(0);
        mirror->play(true);
        Playback *backEnd = early.backEnd()->pbHolder()->playbacks().at(0);
        QTRY_COMPARE_WITH_TIMEOUT(backEnd->history().size(), 6, kMirrorWaitMs);
        const QString entry = backEnd->history().value(4);
        QVERIFY2(
            entry.startsWith("Act 1: Fly Out Truss and Border is interrupted---" + MotionGate::RefusalText),
            qPrintable(entry));
        QCOMPARE(backEnd->status(), 2);

        CueTree tree;
        tree.setSimpleCue(early.mirror()->simpleCue(), QUuid());
        for (Cue *cue : early.mirror()->simpleCue()->cues()) {
            if (cue->name() == QLatin1String("Reset"))
                continue;
            QTRY_COMPARE_WITH_TIMEOUT(cue->status(), int(Cue::Interrupted), kMirrorWaitMs);
            QTreeWidgetItem *row = tree.itemOfCue(cue->uuid());
            QVERIFY(row);
            QVERIFY2(row->toolTip(0).startsWith("Interrupted: "), qPrintable(row->toolTip(0)));
        }
    }

    void cleanupTestCase()
    {
        m_playbacks.reset();
        m_pair.reset();
    }
};

QTEST_MAIN(DemoCuesTest)
#include "tst_democues.moc"
