// test-display: xvfb
// test-labels: gui
#include <QtTest>

#include "core/labjack.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/ui/playbackholder.h"
#include "cues/ui/playbackwidget.h"
#include "cues/ui/timerview.h"
#include "cues/ui/timerviewtree.h"
#include "formsworld.h"
#include "framework/screenshot.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

// The playbacks (kind 25) and timer (kind 18) windows opened by the window
// manager over a mirror, on a real X display of the test's own.
class PlaybacksWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the test function, and cleanupTestCase() once after it, so the
    // hold set here is released when the test ends, even after a failed check.
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void openBothWindows()
    {
        FormsWorld world;
        world.open(FloatingWindow::WidgetPlaybackHolder);
        world.open(FloatingWindow::WidgetTimerView);
        FloatingWindow *playbacks = world.first(FloatingWindow::WidgetPlaybackHolder);
        FloatingWindow *timer = world.first(FloatingWindow::WidgetTimerView);
        QVERIFY(playbacks && timer);
        QTRY_VERIFY_WITH_TIMEOUT(playbacks->isVisible() && timer->isVisible(), 10000);

        auto *holder = qobject_cast<PlaybackHolder *>(playbacks->content());
        QVERIFY(holder);
        QVERIFY(playbacks->isAncestorOf(holder));
        QCOMPARE(holder->windowTitle(), QStringLiteral("Playbacks"));
        QCOMPARE(holder->panels().size(), 32);
        const QList<Playback *> mirrorPlaybacks = world.pair->mirror()->pbHolder()->playbacks();
        // The comparison is of pointers in order: panel 0 must show the mirror's first playback,
        // panel 31 its thirty-second.
        for (int i = 0; i < 32; ++i)
            QCOMPARE(holder->panels().at(i)->playback(), mirrorPlaybacks.at(i));
        QTRY_VERIFY_WITH_TIMEOUT(holder->visibleCount() > 0, 10000);

        // The application's desk reaches the window: a play button press
        // goes out for the first panel shown.
        LabJack *desk = world.appData->labJack();
        QVERIFY(desk);
        // The comparison below expects the complete list of commands, so whatever opening the
        // windows sent has to be dropped before the press.
        world.pair->clearRecord();
        // The buttons are bits of one mask: 0x2 sets bit 1 alone. Press and release are two
        // separate signals, yet exactly one command may come out, so the release must send
        // nothing.
        desk->buttons = 0x2;
        emit desk->dataChanged();
        desk->buttons = 0;
        emit desk->dataChanged();
        QTRY_COMPARE_WITH_TIMEOUT(world.pair->commandsToBackEnd(), QStringList{"playback-play"}, 10000);
        // The command counts playbacks from 1 while firstVisible() counts from 0: if panel 0 is
        // the first shown, the value sent is 1.
        QCOMPARE(world.pair->toBackEnd().first().data.value("playback").toInt(), holder->firstVisible() + 1);

        auto *view = qobject_cast<TimerView *>(timer->content());
        QVERIFY(view);
        QCOMPARE(view->windowTitle(), QStringLiteral("Timer"));
        QCOMPARE(view->findChild<QLabel *>("currentTimeLabel")->text(), QStringLiteral("00:00:00.000"));

        // Side by side for the grab.
        playbacks->setGeometry(20, 140, 780, 500);
        // frameGeometry() includes the window manager's border, so the timer starts 10 pixels
        // clear of it instead of overlapping it.
        timer->move(playbacks->frameGeometry().right() + 10, 140);
        FormsWorld::settle();
        const QString folder = screenshotFolder();
        QVERIFY(!folder.isEmpty());
        // Window id 0 grabs the whole screen, which puts both windows into one picture.
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        QVERIFY(!screen.isNull());
        QVERIFY(screen.save(folder + QStringLiteral("/playbacks-windows-xvfb.png")));
    }
};

QTEST_MAIN(PlaybacksWindowsTest)
#include "tst_playbackswindows.moc"
