// test-labels: gui
#include <QtTest>

#include "core/labjack.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/ui/playbackholder.h"
#include "cues/ui/playbackindicator.h"
#include "cues/ui/playbackwidget.h"
#include "framework/screenshot.h"
#include "platform/labjack/labjackdriver.h"
#include "playbackworld.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextEdit>

#include <cmath>

#include <memory>

// The playbacks window on a mirror: fit and paging, the control desk's
// buttons and lamp word (a desk object without driver, its button word set
// by the test), and the painted indicators.
class PlaybackHolderTest : public QObject
{
    Q_OBJECT

    struct Window
    {
        // Without the desk the window gets a null pointer, while the desk member still exists, so
        // a test can signal it and see that nothing reacts.
        explicit Window(bool withDesk = true)
        {
            ShowData *mirror = world.mirror();
            holder.setPBHolder(mirror->pbHolder(), mirror->simpleCue(), mirror->timeCue(),
                               withDesk ? &desk : nullptr);
            holder.show();
        }
        QScrollArea *area() { return holder.findChild<QScrollArea *>(QStringLiteral("scrollAreaPlaybacks")); }
        // Resizes the window so that its playbacks area is `width` wide.
        bool setAreaWidth(int width)
        {
            // The frame and other widgets around the area take a fixed share of the width, so the
            // window is made wider by that difference. The layout may settle later, hence the wait
            // for the exact width.
            const int margin = holder.width() - area()->width();
            holder.resize(width + margin, holder.height());
            return QTest::qWaitFor([&] { return area()->width() == width; }, kPlaybackWait);
        }
        void click(const char *button) { holder.findChild<QPushButton *>(QLatin1String(button))->click(); }
        // Reads each panel's own flag, so the result can be checked against visibleCount() and
        // firstVisible() as an independent source. The indexes count from 0 and come in rising
        // order.
        QList<int> shown() const
        {
            QList<int> indexes;
            for (int i = 0; i < holder.panels().size(); ++i) {
                if (holder.panels().at(i)->panelShown())
                    indexes << i;
            }
            return indexes;
        }
        // Sets the desk's button word, announces it and returns the lamp
        // word the window wrote.
        quint32 press(quint32 buttons)
        {
            desk.buttons = buttons;
            emit desk.dataChanged();
            // The lamp word is read straight after the signal, so the window has to handle the
            // button word and write the lamps within the emit.
            lampWords << desk.lamps;
            return desk.lamps;
        }
        // Loads playback `number` with a move cue of a device and waits for
        // the mirror.
        Cue *load(int number, int device = 0)
        {
            Cue *cue = world.show.loadMove(number, world.show.device(device), 500.0);
            // On failure the QTRY macro executes a plain return, which would not compile in a
            // function returning Cue *. The lambda takes that return; a timeout is then recorded
            // as a failure, but load() still goes on and returns the cue.
            [&] { QTRY_VERIFY_WITH_TIMEOUT(world.mirrorPlayback(number)->masterCue(), kPlaybackWait); }();
            return cue;
        }

        // Members are destroyed in reverse order, so the holder goes before the desk and the world
        // whose objects it was given. Keep it declared after both.
        PlaybackWorld world;
        LabJack desk{std::unique_ptr<LabJackDriver>(), nullptr};
        PlaybackHolder holder;
        QList<quint32> lampWords;
    };

private slots:
    void form()
    {
        Window w;
        QCOMPARE(w.holder.windowTitle(), QStringLiteral("Playbacks"));
        QCOMPARE(w.holder.panels().size(), 32);
        QCOMPARE(w.holder.indicators().size(), 32);
        QCOMPARE(w.holder.panelWidth(), 235);
        // Panels are indexed from 0 and playbacks numbered from 1, so panel 0 belongs to playback
        // 1. The other tests rely on this offset.
        for (int i = 0; i < 32; ++i)
            QCOMPARE(w.holder.panels().at(i)->playback()->id(), i + 1);
        for (const char *name : {"prevPageButton", "prevUnitButton", "nextUnitButton", "nextPageButton"}) {
            auto *button = w.holder.findChild<QPushButton *>(QLatin1String(name));
            QVERIFY2(button, name);
            QCOMPARE(button->size(), QSize(30, 30));
            QCOMPARE(button->iconSize(), QSize(20, 20));
            QVERIFY(!button->icon().isNull());
        }
        QCOMPARE(w.holder.indicators().at(0)->size(), QSize(26, 26));
    }

    void fit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("count");
        // The rows sit on the thresholds: 244 fits one panel and each further one needs 238 more,
        // which is the panel width of 235 plus 3. So 244 + 238 = 482 fits two and 482 + 238 = 720
        // fits three, while 243 and 481 are one pixel short.
        QTest::newRow("narrow") << 243 << 0;
        QTest::newRow("one") << 244 << 1;
        QTest::newRow("one at most") << 481 << 1;
        QTest::newRow("two") << 482 << 2;
        QTest::newRow("three") << 720 << 3;
    }
    void fit()
    {
        QFETCH(int, width);
        QFETCH(int, count);
        Window w;
        QVERIFY(w.setAreaWidth(width));
        QTRY_COMPARE_WITH_TIMEOUT(w.holder.visibleCount(), count, kPlaybackWait);
        QCOMPARE(w.shown().size(), count);
        // Every indicator knows whether its panel is shown.
        for (int i = 0; i < 32; ++i)
            QCOMPARE(w.holder.indicators().at(i)->panelShown(), i < count);
    }

    void paging_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QList<int>>("shown");
        // With four panels visible a page is 4 and a unit is 1, counted round 32 playbacks: 0 - 4
        // gives 28, 31 + 1 gives 0, 30 + 4 gives 2.
        QTest::newRow("previous page wraps") << 0 << "prevPageButton" << 28 << QList<int>{28, 29, 30, 31};
        QTest::newRow("next unit wraps") << 31 << "nextUnitButton" << 0 << QList<int>{0, 1, 2, 3};
        QTest::newRow("next page wraps") << 30 << "nextPageButton" << 2 << QList<int>{2, 3, 4, 5};
        // The first index wraps but the view does not: starting at 31 only the last panel is
        // shown, not 31 followed by 0, 1 and 2.
        QTest::newRow("previous unit wraps") << 0 << "prevUnitButton" << 31 << QList<int>{31};
        QTest::newRow("next page") << 4 << "nextPageButton" << 8 << QList<int>{8, 9, 10, 11};
    }
    void paging()
    {
        QFETCH(int, first);
        QFETCH(QString, button);
        QFETCH(int, expected);
        QFETCH(QList<int>, shown);
        Window w;
        // Four panels need 244 + 3 * 238 = 958 and five need 1196, so a width of 1000 gives
        // exactly four. The other tests use the same width for that reason.
        QVERIFY(w.setAreaWidth(1000));
        QTRY_COMPARE_WITH_TIMEOUT(w.holder.visibleCount(), 4, kPlaybackWait);
        w.holder.indicatorPressed(first);
        QCOMPARE(w.holder.firstVisible(), first);
        // Created after the view has been positioned, so the single change counted below comes
        // from the button alone.
        QSignalSpy changed(&w.holder, &PlaybackHolder::playbackViewChanged);
        w.click(button.toLatin1().constData());
        QCOMPARE(w.holder.firstVisible(), expected);
        QCOMPARE(w.shown(), shown);
        QCOMPARE(changed.count(), 1);
    }

    void indicatorPressSelectsFirstPanel()
    {
        Window w;
        QVERIFY(w.setAreaWidth(1000));
        // A real mouse event on the indicator, here with the right button, must have the same
        // effect as calling indicatorPressed(11).
        QTest::mouseClick(w.holder.indicators().at(11), Qt::RightButton);
        QCOMPARE(w.holder.firstVisible(), 11);
        QCOMPARE(w.shown(), (QList<int>{11, 12, 13, 14}));
    }

    // Desk position k serves the k-th panel shown: bit 2k stops it at
    // every run while held, bit 2k + 1 plays or pauses it once per press.
    void deskPlayPauseOncePerPress()
    {
        Window w;
        QVERIFY(w.setAreaWidth(1000));
        w.load(1);
        // Empties the record after loading, so the counts below hold only what the desk causes.
        w.world.pair().clearRecord();

        // Bit 1 is the play bit of position 0, which is playback 1 while the view starts at the
        // first panel.
        w.press(0x2);
        QCOMPARE(w.world.sent("playback-play", 1), 1);
        // Held through desk notices, blink ticks and the status change the
        // play brings: no second toggle.
        w.press(0x2);
        // A blink tick also runs the desk's buttons, so a held play bit must not count as a new
        // press there either.
        w.holder.blink();
        w.holder.blink();
        QTRY_COMPARE_WITH_TIMEOUT(w.world.mirrorPlayback(1)->status(), int(Utils::PlaybackPlaying),
                                  kPlaybackWait);
        w.press(0x2);
        QCOMPARE(w.world.sent("playback-play", 1), 1);
        QCOMPARE(w.world.sent("playback-pause", 1), 0);

        // Released and pressed again: a pause, as it plays now.
        w.press(0);
        w.press(0x2);
        QCOMPARE(w.world.sent("playback-pause", 1), 1);
        QCOMPARE(w.world.sent("playback-play", 1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(w.world.mirrorPlayback(1)->status(), int(Utils::PlaybackPaused),
                                  kPlaybackWait);
        // Play is released before stop is pressed, so the next word carries the stop bit alone.
        w.press(0);

        // A held stop keeps stopping.
        w.press(0x1);
        w.press(0x1);
        w.holder.blink();
        // Two desk notices and one blink tick make three runs with the bit held. It is a lower
        // bound because a status change can bring further runs.
        QVERIFY(w.world.sent("playback-stop", 1) >= 3);
        QTRY_COMPARE_WITH_TIMEOUT(w.world.mirrorPlayback(1)->status(), int(Utils::PlaybackStopped),
                                  kPlaybackWait);
        // Apart from the stops there may be just the one play and the one pause from above, so
        // nothing else was sent.
        QCOMPARE(w.world.playbackCommands(), w.world.sent("playback-stop", 1) + 2);
    }

    void deskStopThenPlay()
    {
        Window w;
        QVERIFY(w.setAreaWidth(1000));
        w.load(2);
        w.holder.indicatorPressed(1); // playback 2 at position 0
        w.world.pair().clearRecord();
        // Both bits of position 0 in one word: the stop has to be sent before the play, or the
        // playback would end up stopped.
        w.press(0x3);
        const QStringList commands = w.world.commands();
        QCOMPARE(commands, (QStringList{"playback-stop", "playback-play"}));
        QCOMPARE(w.world.lastData("playback-play").value("playback").toInt(), 2);
    }

    // Positions past the panels shown, or past the last playback, neither
    // act nor light.
    void deskPositionsOutOfRange_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("first");
        QTest::addColumn<quint32>("buttons");
        QTest::addColumn<quint32>("lampMask");
        // At width 244 only position 0 has a panel, so its bits 0 and 1 are in range and 0xfc
        // covers positions 1 to 3.
        QTest::newRow("past the panels shown") << 244 << 0 << quint32(0xfc) << quint32(0xfc);
        // Starting at index 30, only playbacks 31 and 32 remain. They take positions 0 and 1, bits
        // 0 to 3, and 0xf0 covers positions 2 and 3.
        QTest::newRow("past the last playback") << 1000 << 30 << quint32(0xf0) << quint32(0xf0);
    }
    void deskPositionsOutOfRange()
    {
        QFETCH(int, width);
        QFETCH(int, first);
        QFETCH(quint32, buttons);
        QFETCH(quint32, lampMask);
        Window w;
        QVERIFY(w.setAreaWidth(width));
        w.holder.indicatorPressed(first);
        // Everything loaded that a position could reach.
        for (int number : {1, 2, 3, 4, 31, 32})
            w.load(number);
        w.world.pair().clearRecord();
        const quint32 lamps = w.press(buttons);
        QCOMPARE(w.world.playbackCommands(), 0);
        // The mask also tells which lamps must be lit: 0xff without 0xfc leaves 0x03 for one
        // panel, and without 0xf0 leaves 0x0f for two.
        QCOMPARE(lamps & lampMask, 0u);
        // The positions in range light: loaded and stopped.
        QCOMPARE(lamps & ~lampMask & 0xffu, 0xffu & ~lampMask);
    }

    void deskLamps()
    {
        Window w;
        QVERIFY(w.setAreaWidth(1000));
        QCOMPARE(w.press(0), 0u); // nothing loaded
        w.load(2);
        QCOMPARE(w.press(0), 0x0cu); // position 1 loaded and stopped: 3

        // Played through the mirror, so the status arrives only after the round trip to the show
        // and has to be waited for.
        w.world.mirrorPlayback(2)->play(true);
        QTRY_COMPARE_WITH_TIMEOUT(w.world.mirrorPlayback(2)->status(), int(Utils::PlaybackPlaying),
                                  kPlaybackWait);
        // Playing: 3 in the on phase, 1 in the off phase, by turns.
        QList<quint32> blinkWords;
        // Four ticks pass through both phases twice.
        for (int i = 0; i < 4; ++i) {
            w.holder.blink();
            // Stores the phase in bit 8, beside the eight lamp bits, so each word can later be
            // judged by the phase it was written in. For position 1 the on phase gives 3 << 2 =
            // 0x0c and the off phase 1 << 2 = 0x04.
            blinkWords << (w.desk.lamps | (w.holder.blinkOn() ? 0x100u : 0u));
        }
        for (quint32 word : blinkWords)
            QCOMPARE(word & 0xffu, (word & 0x100u) ? 0x0cu : 0x04u);
        // The loop above would also pass if the phase stood still; this makes sure it changes from
        // one tick to the next.
        QVERIFY(blinkWords.at(0) != blinkWords.at(1));

        // Released: 0.
        w.world.mirrorPlayback(2)->setMasterCue(nullptr, true);
        QTRY_VERIFY_WITH_TIMEOUT(!w.world.mirrorPlayback(2)->masterCue(), kPlaybackWait);
        // Each retry presses again, so the lamps are written anew until the release shows in them.
        QTRY_COMPARE_WITH_TIMEOUT(w.press(0), 0u, kPlaybackWait);
    }

    void nullDeskIsHarmless()
    {
        Window w(false);
        QVERIFY(w.setAreaWidth(1000));
        w.load(1);
        w.world.pair().clearRecord();
        // All play and stop bits of the four positions are set, so a desk still connected by
        // mistake would send commands.
        w.desk.buttons = 0xff;
        emit w.desk.dataChanged();
        // Called directly as well, because without a desk the signal above does not reach the
        // window.
        w.holder.dataChanged();
        w.holder.blink();
        QCOMPARE(w.world.playbackCommands(), 0);
        QCOMPARE(w.desk.lamps, 0u);
    }

    // Grabbed pixels: the state colour in the circle, the light grey
    // square only while the panel is shown.
    void indicatorColours()
    {
        Window w;
        QVERIFY(w.setAreaWidth(244)); // panel 0 shown only
        w.load(1);
        w.load(2);
        // Another device: the pause of 3 stops its devices, which would
        // interrupt a cue of 2 on the same one.
        w.load(3, 1);
        w.world.mirrorPlayback(2)->play(true);
        w.world.mirrorPlayback(3)->play(true);
        QTRY_COMPARE_WITH_TIMEOUT(w.world.mirrorPlayback(3)->status(), int(Utils::PlaybackPlaying),
                                  kPlaybackWait);
        w.world.mirrorPlayback(3)->pause(true);
        QTRY_COMPARE_WITH_TIMEOUT(w.world.mirrorPlayback(3)->status(), int(Utils::PlaybackPaused),
                                  kPlaybackWait);
        // Checked after the pause of playback 3, so it also shows that the pause left playback 2
        // running before the colours are read.
        QTRY_COMPARE_WITH_TIMEOUT(w.world.mirrorPlayback(2)->status(), int(Utils::PlaybackPlaying),
                                  kPlaybackWait);

        const auto centre = [&](int index) {
            // The indicator is 26 pixels square, so y 13 is mid-height; x 6 lies inside the circle
            // but well to the left of its middle.
            return w.holder.indicators().at(index)->grab().toImage().pixelColor(6, 13);
        };
        const auto corner = [&](int index) {
            // The top left pixel lies outside the circle, so it shows the square behind it.
            return w.holder.indicators().at(index)->grab().toImage().pixelColor(0, 0);
        };
        QCOMPARE(centre(0), QColor("#0d13e1")); // loaded and stopped
        QCOMPARE(centre(1), QColor("#008000")); // playing
        QCOMPARE(centre(2), QColor("#008000")); // paused
        QCOMPARE(centre(3), QColor("#c0c0c0")); // released
        QCOMPARE(corner(0), QColor("#d5d5d5"));
        QVERIFY(corner(1) != QColor("#d5d5d5"));
        // Moves the one-panel view from playback 1 to playback 2, so the grey square must leave
        // indicator 0 and appear on indicator 1.
        w.holder.indicatorPressed(1);
        QCOMPARE(corner(1), QColor("#d5d5d5"));
        QVERIFY(corner(0) != QColor("#d5d5d5"));
    }

    // Names of one, two and three lines: every panel's Release, play and
    // stop buttons stay level with its neighbours', a name longer than its
    // two lines is cut with an ellipsis (and named whole in its tooltip),
    // and at any window height the log shows whole lines only.
    void panelsStayLevelWhateverTheNameAndTheLogShowsWholeLines_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("600") << 600;
        QTest::newRow("700") << 700;
        QTest::newRow("777") << 777;
    }
    void panelsStayLevelWhateverTheNameAndTheLogShowsWholeLines()
    {
        QFETCH(int, height);
        Window w;
        w.holder.resize(1000, height);
        const QStringList names{"Reset", "Act 1: Fly Out Truss and Border",
                                "Act 2: Fly In the Moon, the Stars and the Big Painted Cloth Upstage"};
        for (int number = 1; number <= 3; ++number) {
            Cue *cue = w.load(number);
            cue->setName(names.at(number - 1), false);
            // The log lines are added on the show itself and reach the panels through the mirror.
            Playback *back = w.world.show.playback(number);
            for (int i = 0; i < 12; ++i)
                back->addHistory(QStringLiteral("operator"), QStringLiteral("Line %1 of the log").arg(i));
            QTRY_COMPARE_WITH_TIMEOUT(w.world.mirrorPlayback(number)->masterCue()->name(),
                                      names.at(number - 1), kPlaybackWait);
            // Twelve calls bring the mirror's history to 36 entries, so one call is not one entry.
            // Measuring before all have arrived could catch the log half filled.
            QTRY_COMPARE_WITH_TIMEOUT(w.world.mirrorPlayback(number)->history().size(), 36, kPlaybackWait);
        }
        // Runs the pending layout requests first, then the remaining events, so that positions are
        // measured on settled geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();

        // Maps each widget to the window's coordinates, since positions within different panels
        // could not be compared. A missing widget gives -1.
        const auto top = [&](int index, const char *name) {
            auto *widget = w.holder.panels().at(index)->findChild<QWidget *>(QLatin1String(name));
            return widget ? widget->mapTo(&w.holder, QPoint(0, 0)).y() : -1;
        };
        for (const char *name :
             {"loadReleaseButton", "playButton", "stopButton", "cueSelectBox", "cueTextInfo"}) {
            // Must come before the comparisons: a widget missing from all panels would give -1
            // everywhere and pass as level.
            QVERIFY2(top(0, name) >= 0, name);
            QCOMPARE(top(1, name), top(0, name));
            QCOMPARE(top(2, name), top(0, name));
        }
        auto *longTitle = w.holder.panels().at(2)->findChild<QLabel *>(QStringLiteral("playbackLabel"));
        QVERIFY(longTitle);
        // 0x2026 is the single ellipsis character, not three dots.
        QVERIFY2(longTitle->text().endsWith(QChar(0x2026)), qPrintable(longTitle->text()));
        QCOMPARE(longTitle->toolTip(), names.at(2));
        auto *title = w.holder.panels().at(1)->findChild<QLabel *>(QStringLiteral("playbackLabel"));
        QCOMPARE(title->text(), names.at(1));

        for (PlaybackWidget *panel : w.holder.panels().mid(0, 3)) {
            auto *log = panel->findChild<QTextEdit *>(QStringLiteral("cueTextInfo"));
            QVERIFY(log);
            const QTextBlock first = log->document()->firstBlock();
            // The height of the first entry serves as the line height, which holds as long as that
            // entry does not wrap.
            const qreal line = log->document()->documentLayout()->blockBoundingRect(first).height();
            QVERIFY(line > 0);
            // The text starts below the document margin, so only the rest of the viewport is
            // available for lines.
            const qreal below = log->viewport()->height() - log->document()->documentMargin();
            // A remainder near zero or near a full line both mean whole lines, give or take
            // rounding. With a line of 15, a height of 45.5 leaves 0.5 and 44.5 leaves 14.5, which
            // both pass, while 50 leaves 5 and fails.
            const qreal cut = std::fmod(below, line);
            QVERIFY2(
                cut < 1.0 || cut > line - 1.0,
                qPrintable(QStringLiteral("viewport %1, line %2").arg(log->viewport()->height()).arg(line)));
            // Keeps a log squeezed to almost nothing from passing the remainder check.
            QVERIFY(below >= 3 * line);
        }
        // The height is part of the name, so the three rows do not overwrite each other's picture.
        QVERIFY(saveScreenshot(&w.holder, QStringLiteral("playbacks-holder-names-%1").arg(height)));
    }

    void screenshot()
    {
        Window w;
        w.holder.resize(1000, 700);
        w.load(1);
        Cue *cue = w.load(2);
        cue->setName(QStringLiteral("Fly in the moon"), false);
        w.world.mirrorPlayback(2)->play(true);
        QTRY_COMPARE_WITH_TIMEOUT(w.world.mirrorPlayback(2)->status(), int(Utils::PlaybackPlaying),
                                  kPlaybackWait);
        // The name was changed on the show, so the picture has to wait until the mirror has it
        // too.
        QTRY_COMPARE_WITH_TIMEOUT(w.world.mirrorPlayback(2)->masterCue()->name(),
                                  QStringLiteral("Fly in the moon"), kPlaybackWait);
        QCoreApplication::processEvents();
        QVERIFY(saveScreenshot(&w.holder, QStringLiteral("playbacks-holder")));
    }
};

// Widgets need a full QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(PlaybackHolderTest)
#include "tst_playbackholder.moc"
