// test-labels: gui
#include <QtTest>

#include "core/showsettings.h"
#include "core/ui/qtprompt.h"
#include "cues/cue.h"
#include "cues/timecue.h"
#include "cues/timerengine.h"
#include "cues/ui/timerview.h"
#include "cues/ui/timerviewtree.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "show/showdata.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {
// Upper bound for the QTRY waits in this file. They poll and return as soon as the condition
// holds, so a passing test does not spend this time; only a failing one does.
constexpr int kTimerWait = 10000; // ms; generous bound on a loaded machine
}

// The timer view on the mirror of a show with the time module on: its
// buttons go out as timer commands, the back end applies them and the
// view redraws from the mirror's timer and cues.
class TimerViewTest : public QObject
{
    Q_OBJECT

    struct View
    {
        // Member initialisers run before this body, so the pair already exists when the view is
        // built on the mirror's timer. The size matters to form(), which checks that the view is
        // still 700 wide.
        View()
        {
            view = std::make_unique<TimerView>(pair->mirror()->timerEngine());
            view->resize(700, 599);
            view->show();
        }
        // Finds a widget by object name and type. A wrong name or a T that does not match the
        // widget ends the run through qFatal, so callers can use the result without a null check.
        template <typename T> T *child(const char *name)
        {
            T *widget = view->findChild<T *>(QLatin1String(name));
            if (!widget)
                qFatal("no widget %s", name);
            return widget;
        }
        // The commands the mirror sent, delivered first (the pair's queued
        // hop).
        QStringList commands()
        {
            // Tests that compare this list call clearRecord() just before they act, so that it
            // holds nothing from setting up the view or loading cues.
            QCoreApplication::sendPostedEvents();
            return pair->commandsToBackEnd();
        }
        // The back end's engine tick, which reports a new show time.
        void tick() { backTimer()->loop(20); }
        TimerEngine *backTimer() const { return pair->backEnd()->timerEngine(); }
        TimerEngine *mirrorTimer() const { return pair->mirror()->timerEngine(); }
        // A loaded store on the back end with cues at these times (ms),
        // named "C<seconds>"; waits until the mirror lists them to trigger.
        QList<Cue *> loadCues(const QList<int> &times)
        {
            TimeCue *backTimes = pair->backEnd()->timeCue();
            backTimes->addNewStore(false);
            // addNewStore() is followed by taking the last store in the list, which is the one
            // just added.
            TimeCue::TimeCueStore *store = backTimes->stores().last();
            QList<Cue *> cues;
            for (int ms : times) {
                Cue *cue = backTimes->addCue(store, false);
                cue->setTime(TimerEngine::timeToText(ms, false), false);
                // Whole seconds by integer division: 5000 ms gives "C5". Tests find rows by these
                // names, so times below a second apart would share one.
                cue->setName(QStringLiteral("C%1").arg(ms / 1000), false);
                cues << cue;
            }
            backTimes->loadStore(store, false);
            // The QTRY macro contains a plain return for the failing case, which does not compile
            // in a function returning a list, hence the void lambda. A timeout is recorded as a
            // failure but leaves only the lambda: loadCues() still returns the cues and the
            // calling test goes on.
            [&] {
                QTRY_COMPARE_WITH_TIMEOUT(mirrorTimer()->toTriggerCues().size(), times.size(), kTimerWait);
            }();
            return cues;
        }
        // Enters a new time as a user would. The group box has to be checked first: unchecked, it
        // keeps the button disabled, and click() on a disabled button does nothing.
        void sendReference(const QString &text)
        {
            child<QGroupBox>("groupBox")->setChecked(true);
            child<QLineEdit>("newTimeEdit")->setText(text);
            child<QPushButton>("referenceButton")->click();
        }
        // The cues in these tests are the back end's objects while the trees show the mirror's, so
        // the uuid links the two. The result is null when the tree has no row for the cue.
        QTreeWidgetItem *row(TimerViewTree *tree, const Cue *cue) { return tree->rowOf(cue->uuid()); }
        // QIcon has no comparison of its own, so both icons are rendered at 16 pixels and compared
        // as images. A missing row counts as no match.
        bool rowIcon(TimerViewTree *tree, const Cue *cue, const QString &path)
        {
            QTreeWidgetItem *item = row(tree, cue);
            return item && item->icon(0).pixmap(16).toImage() == QIcon(path).pixmap(16).toImage();
        }

        // Declared before the view on purpose: it is created first and destroyed last, so the
        // mirror's timer outlives the view that was built on it.
        std::unique_ptr<MirrorPair> pair = MirrorPair::create(MirrorPair::TimeModule);
        std::unique_ptr<TimerView> view;
    };

private slots:
    void initTestCase()
    {
        MirrorPair::holdDevicesIdle();
        // As the programs draw the show time: with the seven-segment face
        // when it is installed.
        if (QFontDatabase().families().contains(QStringLiteral("DSEG7 Classic")))
            QFont::insertSubstitution(QStringLiteral("Digital-7 Mono"), QStringLiteral("DSEG7 Classic"));
    }
    // Counterpart of holdDevicesIdle() in initTestCase(); runs once, after the last test.
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void form()
    {
        View v;
        QCOMPARE(v.view->windowTitle(), QStringLiteral("Timer"));
        auto *time = v.child<QLabel>("currentTimeLabel");
        // family() gives the requested name even when a substitute face is drawn, so this holds
        // with or without the substitution made in initTestCase().
        QCOMPARE(time->font().family(), QStringLiteral("Digital-7 Mono"));
        // 90 points, or as large as the label fits (the face stands in for
        // a narrower one): the whole time shows.
        QTRY_VERIFY_WITH_TIMEOUT(QFontMetrics(time->font()).horizontalAdvance(time->text()) <=
                                     time->contentsRect().width(),
                                 kTimerWait);
        QVERIFY(time->font().pointSize() <= 90 && time->font().pointSize() > 20);
        // The long time text must shrink to fit and not push the window wider than the 700 it was
        // given.
        QCOMPARE(v.view->width(), 700);
        // With ample room the font has to grow again, but stop at its limit of 90 points.
        v.view->resize(2000, 599);
        QTRY_COMPARE_WITH_TIMEOUT(time->font().pointSize(), 90, kTimerWait);
        QCOMPARE(time->text(), QStringLiteral("00:00:00.000"));
        auto *box = v.child<QGroupBox>("groupBox");
        QVERIFY(box->isCheckable());
        QVERIFY(!box->isChecked());
        // Follows from the unchecked group box above, which disables the widgets inside it.
        QVERIFY(!v.child<QPushButton>("referenceButton")->isEnabled());
        QCOMPARE(v.child<QLineEdit>("newTimeEdit")->text(), QStringLiteral("00:00:00.000"));
        for (const char *name : {"playButton", "pauseButton", "stopButton", "restartButton"})
            QVERIFY2(!v.child<QPushButton>(name)->icon().isNull(), name);
        QCOMPARE(v.view->toTriggerTree()->columnCount(), 3);
        QVERIFY(v.view->toTriggerTree()->isHeaderHidden());
    }

    // Play is left out here because it may ask a question first; playAsksAboutHoldingCues() covers
    // it.
    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        QTest::newRow("pause") << "pauseButton"
                               << "timer-pause";
        QTest::newRow("stop") << "stopButton"
                              << "timer-stop";
        QTest::newRow("restart") << "restartButton"
                                 << "timer-restart";
    }
    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(QString, command);
        View v;
        v.pair->clearRecord();
        // The temporary byte array lives until the end of the whole statement, so the pointer
        // stays valid during the lookup.
        v.child<QPushButton>(button.toLatin1().constData())->click();
        QCOMPARE(v.commands(), QStringList{command});
    }

    void reference_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ms"); // -1: refused
        QTest::newRow("seconds") << "90" << 90000;
        // 1 h is 3600000 ms, 2 min 120000 and 3.5 s 3500, together 3723500.
        QTest::newRow("h:m:s.f") << "1:02:03.5" << 3723500;
        // The leading field may exceed 59: 75 min is 4500000 ms, plus 30000 for the seconds. The
        // "over 59" rows below show that a later field may not.
        QTest::newRow("m:s") << "75:30" << 4530000;
        // The fraction is read as decimals, not as a count of milliseconds: .05 is 50 ms, not 5.
        QTest::newRow("hundredths") << "90.05" << 90050;
        // Too many hours are cut to 99 instead of refused: 99 * 3600000 = 356400000.
        QTest::newRow("hours capped") << "250:00:00" << 356400000;
        QTest::newRow("minutes over 59") << "1:60:00" << -1;
        QTest::newRow("seconds over 59") << "0:60" << -1;
        QTest::newRow("no number") << "abc" << -1;
        QTest::newRow("four fields") << "1:2:3:4" << -1;
        QTest::newRow("fraction of four digits") << "10.1234" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void reference()
    {
        QFETCH(QString, text);
        QFETCH(int, ms);
        View v;
        ScriptedPrompt prompt;
        v.pair->clearRecord();
        v.sendReference(text);
        // A refused text sends nothing and gives one message that quotes the text; for the empty
        // row that means a bare pair of quotes.
        if (ms < 0) {
            QCOMPARE(v.commands(), QStringList());
            QCOMPARE(prompt.calls.size(), 1);
            QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Message);
            QVERIFY(prompt.calls.at(0).text.contains(QLatin1Char('"') + text + QLatin1Char('"')));
            // That nothing happens cannot be polled for, so a fixed wait gives a wrongly sent
            // command time to reach the back end before its clock is checked.
            QTest::qWait(200);
            QCOMPARE(v.backTimer()->time(), 0);
            return;
        }
        QCOMPARE(prompt.calls.size(), 0);
        QCOMPARE(v.commands(), QStringList{QStringLiteral("timer-reference")});
        QCOMPARE(v.pair->toBackEnd().last().data, (QJsonObject{{"new-time", ms}}));
        QTRY_COMPARE_WITH_TIMEOUT(v.backTimer()->time(), ms, kTimerWait);
        // The command has already set the back end's clock; this step reports the new time, which
        // then travels to the mirror and its label.
        v.tick();
        QTRY_COMPARE_WITH_TIMEOUT(v.child<QLabel>("currentTimeLabel")->text(),
                                  TimerEngine::timeToText(ms, false), kTimerWait);
    }

    void playAsksAboutHoldingCues_data()
    {
        QTest::addColumn<int>("holding");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("yes") << 2 << int(Prompt::Yes) << QStringList{"timer-play-all"};
        QTest::newRow("no") << 2 << int(Prompt::No) << QStringList{"timer-play-loaded"};
        QTest::newRow("cancel") << 2 << int(Prompt::Cancel) << QStringList();
        // NoButton marks the row in which no question is expected, so no answer is scripted for
        // it.
        QTest::newRow("none holding") << 0 << int(Prompt::NoButton) << QStringList{"timer-play-loaded"};
    }
    void playAsksAboutHoldingCues()
    {
        QFETCH(int, holding);
        QFETCH(int, answer);
        QFETCH(QStringList, commands);
        View v;
        const QList<Cue *> cues = v.loadCues({5000, 10000, 15000});
        for (int i = 0; i < holding; ++i)
            cues.at(i)->setHolding();
        // Counts on the mirror's side; each comparison adds 1 or 0.
        const auto held = [&] {
            int count = 0;
            for (const Cue *cue : v.mirrorTimer()->toTriggerCues())
                count += cue->status() == Cue::Holding;
            return count;
        };
        // The view works from the mirror's timer, so the holding state must have arrived there
        // before Play is clicked.
        QTRY_COMPARE_WITH_TIMEOUT(held(), holding, kTimerWait);

        ScriptedPrompt prompt;
        if (answer != Prompt::NoButton)
            prompt.buttonAnswers << Prompt::Button(answer);
        v.pair->clearRecord();
        v.child<QPushButton>("playButton")->click();
        QCOMPARE(v.commands(), commands);
        if (holding == 0) {
            QCOMPARE(prompt.calls.size(), 0);
            return;
        }
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Question);
        QCOMPARE(prompt.calls.at(0).title, QStringLiteral("Action Play"));
        // The fixed "2" is right for each row that gets here, since the row with no holding cues
        // has returned above.
        QCOMPARE(prompt.calls.at(0).text,
                 QStringLiteral("There are 2 cue(s) in the Holding bay, do you want to trigger them?\n"));
        QCOMPARE(prompt.calls.at(0).buttons, Prompt::Yes | Prompt::No | Prompt::Cancel);
        QCOMPARE(prompt.calls.at(0).defaultButton, Prompt::No);
    }

    // The real question box, answered as a user would.
    void playQuestionInQtBox()
    {
        View v;
        const QList<Cue *> cues = v.loadCues({5000});
        cues.at(0)->setHolding();
        QTRY_COMPARE_WITH_TIMEOUT(v.mirrorTimer()->toTriggerCues().value(0)->status(), int(Cue::Holding),
                                  kTimerWait);
        QtPrompt qtPrompt;
        // The prompt is a local object, so the previous one is put back below, before this one
        // goes out of scope.
        Prompt *previous = Prompt::install(&qtPrompt);
        QString shownText;
        // Clicking Play blocks while the modal box is open, so the answer must be scheduled
        // beforehand; it runs from the box's own event loop. The text is copied before the click
        // closes the box.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()),
                                     kTimerWait);
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            shownText = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        v.pair->clearRecord();
        v.child<QPushButton>("playButton")->click();
        Prompt::install(previous);
        QCOMPARE(shownText,
                 QStringLiteral("There are 1 cue(s) in the Holding bay, do you want to trigger them?\n"));
        QCOMPARE(v.commands(), QStringList{QStringLiteral("timer-play-all")});
    }

    void countdown_data()
    {
        QTest::addColumn<int>("showTime");
        QTest::addColumn<QString>("text");
        // The countdown is show time minus cue time, here for the cue at 10000: 4000 - 10000 =
        // -6000. Exactly zero carries a plus sign.
        QTest::newRow("ahead") << 4000 << "-00:00:06.000";
        QTest::newRow("reached") << 10000 << "+00:00:00.000";
        QTest::newRow("passed") << 12000 << "+00:00:02.000";
    }
    void countdown()
    {
        QFETCH(int, showTime);
        QFETCH(QString, text);
        View v;
        const QList<Cue *> cues = v.loadCues({10000, 20000});
        QTreeWidgetItem *row = v.row(v.view->toTriggerTree(), cues.at(0));
        QVERIFY(row);
        QCOMPARE(row->text(0), QStringLiteral("00:00:10.000"));
        QCOMPARE(row->text(1), QStringLiteral("-00:00:10.000"));
        QCOMPARE(row->text(2), QStringLiteral("C10"));
        QVERIFY(v.rowIcon(v.view->toTriggerTree(), cues.at(0), QStringLiteral(":/images/cue-loaded.png")));
        // Earliest first.
        QCOMPARE(v.view->toTriggerTree()->topLevelItem(0), row);

        v.backTimer()->setReference(showTime, false);
        v.tick();
        QTRY_COMPARE_WITH_TIMEOUT(v.mirrorTimer()->time(), showTime, kTimerWait);
        // The row is looked up again instead of reusing the earlier pointer, and is accepted in
        // either tree.
        QTreeWidgetItem *now = v.row(v.view->toTriggerTree(), cues.at(0));
        if (!now)
            now = v.row(v.view->triggeredTree(), cues.at(0));
        QVERIFY(now);
        QTRY_COMPARE_WITH_TIMEOUT(now->text(1), text, kTimerWait);
        QCOMPARE(v.child<QLabel>("currentTimeLabel")->text(), TimerEngine::timeToText(showTime, false));
    }

    void checkpointShowsCheckIcon()
    {
        View v;
        const QList<Cue *> cues = v.loadCues({3000, 6000});
        // Both cues are completed but only the first is a checkpoint, so the check icon must take
        // precedence over the completed one.
        cues.at(0)->setCheckpoint(true, false);
        cues.at(0)->setCompleted();
        cues.at(1)->setCompleted();
        QTRY_COMPARE_WITH_TIMEOUT(v.mirrorTimer()->triggeredCues().size(), 2, kTimerWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            v.rowIcon(v.view->triggeredTree(), cues.at(0), QStringLiteral(":/images/cue-check.png")),
            kTimerWait);
        QVERIFY(v.rowIcon(v.view->triggeredTree(), cues.at(1), QStringLiteral(":/images/cue-completed.png")));
        // Latest first.
        QCOMPARE(v.view->triggeredTree()->topLevelItem(0)->text(2), QStringLiteral("C6"));
    }

    void cueThatLeftTheListUpdatesNoRow()
    {
        View v;
        const QList<Cue *> cues = v.loadCues({3000, 6000});
        TimerViewTree *toTrigger = v.view->toTriggerTree();
        TimerViewTree *triggered = v.view->triggeredTree();
        QVERIFY(v.row(toTrigger, cues.at(0)));
        cues.at(0)->setCompleted();
        QTRY_VERIFY_WITH_TIMEOUT(v.row(triggered, cues.at(0)), kTimerWait);
        QVERIFY(!v.row(toTrigger, cues.at(0)));
        QCOMPARE(toTrigger->topLevelItemCount(), 1);

        // The rename must reach the row in the triggered tree only. The other tree keeps its
        // single row "C6": no row comes back for the cue that left, and the remaining one is not
        // overwritten.
        cues.at(0)->setName(QStringLiteral("Renamed"), false);
        QTRY_COMPARE_WITH_TIMEOUT(v.row(triggered, cues.at(0))->text(2), QStringLiteral("Renamed"),
                                  kTimerWait);
        QCOMPARE(toTrigger->topLevelItemCount(), 1);
        QCOMPARE(toTrigger->topLevelItem(0)->text(2), QStringLiteral("C6"));
    }

    void screenshot()
    {
        View v;
        const QList<Cue *> cues = v.loadCues({5000, 10000, 15000, 20000});
        cues.at(0)->setCompleted();
        cues.at(1)->setCheckpoint(true, false);
        cues.at(1)->setCompleted();
        cues.at(2)->setHolding();
        // Puts the clock between the completed cues at 5000 and 10000 and the pending ones at
        // 15000 and 20000, so the picture has countdowns of both signs.
        v.backTimer()->setReference(12000, false);
        v.tick();
        QTRY_COMPARE_WITH_TIMEOUT(v.mirrorTimer()->triggeredCues().size(), 2, kTimerWait);
        QTRY_COMPARE_WITH_TIMEOUT(v.mirrorTimer()->time(), 12000, kTimerWait);
        QCoreApplication::processEvents();
        // Checks only that the picture was saved; nothing is compared with a reference image here.
        QVERIFY(saveScreenshot(v.view.get(), QStringLiteral("playbacks-timerview")));
    }
};

// Widgets need a QApplication, which this macro creates, unlike the guiless main of a test without
// windows.
QTEST_MAIN(TimerViewTest)
#include "tst_timerview.moc"
