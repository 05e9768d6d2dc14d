// test-labels: integration
#include <QtTest>

#include "core/showsettings.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/timerengine.h"
#include "framework/mirrorpair.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "show/showdata.h"

// Playbacks and the show timer across a back-end show and its mirror: the
// mirror's commands reach the back end, and the mirror follows through the
// echoes and the 100 ms status delta.
class PlaybackMirrorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> m_pair;

    ShowData *back() const { return m_pair->backEnd(); }
    ShowData *mirror() const { return m_pair->mirror(); }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void init() { m_pair = MirrorPair::create(MirrorPair::TimeModule); }
    void cleanup() { m_pair.reset(); }

    // A tree loaded and played from the mirror: the back end runs it, the
    // mirror's playback shows the selection, the list and the history.
    void playbackFollowsBackEnd()
    {
        mirror()->simpleCue()->addCue(true, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(mirror()->simpleCue()->cueCount(), 1, 5000);
        Cue *mirrorCue = mirror()->simpleCue()->topCueAt(0);
        Playback *mine = mirror()->pbHolder()->playbacks().at(2);
        Playback *theirs = back()->pbHolder()->playbacks().at(2);
        mine->setMasterCue(mirrorCue, true);
        QTRY_VERIFY_WITH_TIMEOUT(theirs->masterCue() != nullptr, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(mine->masterCue(), mirrorCue, 5000);
        mine->play(true);
        QTRY_COMPARE_WITH_TIMEOUT(theirs->history().size(), 9, 5000); // loaded, pressed, done
        QTRY_COMPARE_WITH_TIMEOUT(mine->history(), theirs->history(), 5000);
        QCOMPARE(mine->mirroredCueList(), QList<Cue *>{mirrorCue});
        QTRY_COMPARE_WITH_TIMEOUT(mine->status(), 2, 5000);
        QCOMPARE(theirs->history().at(4), QStringLiteral("Pressed PLAY"));
        QVERIFY(theirs->history().at(5).startsWith("*operator* ["));
    }

    // The timer: the mirror's commands drive the back end; the mirror's
    // time and status follow through the delta, its own commands change
    // nothing there.
    void timerFollowsBackEnd()
    {
        TimerEngine *mine = mirror()->timerEngine();
        TimerEngine *theirs = back()->timerEngine();
        mine->setReference(4000, true);
        QTRY_COMPARE_WITH_TIMEOUT(theirs->time(), 4000, 5000);
        theirs->loop(20);
        QTRY_COMPARE_WITH_TIMEOUT(mine->time(), 4000, 5000);
        mine->playAll(true);
        QTRY_VERIFY_WITH_TIMEOUT(theirs->isPlaying(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(mine->isPlaying(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(mine->statusText(), theirs->statusText(), 5000);
        mine->processCommand("timer-stop", {});
        QVERIFY(mine->isPlaying());
    }
};

QTEST_GUILESS_MAIN(PlaybackMirrorTest)
#include "tst_playbackmirror.moc"
