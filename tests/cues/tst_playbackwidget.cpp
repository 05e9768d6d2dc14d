// test-labels: gui
#include <QtTest>

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/ui/loadcue.h"
#include "cues/ui/playbackwidget.h"
#include "framework/screenshot.h"
#include "motion/device.h"
#include "playbackworld.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

#include <memory>

// One playback panel and its cue loader on a mirror: what the panel shows
// of each playback state, the commands its controls send, and a playback
// that really runs on the back end, tick by tick, and writes its history.
class PlaybackWidgetTest : public QObject
{
    Q_OBJECT

    struct Panel
    {
        // The panel is bound to the mirror's playback and cue containers, not the back end's. A
        // change made on the back end shows only once the mirror has it, so tests wait before they
        // read a widget.
        explicit Panel(int number)
        {
            ShowData *mirror = world.mirror();
            panel.setPlayback(world.mirrorPlayback(number), mirror->simpleCue(), mirror->timeCue());
            // releasedPlayback checks that the width is still 235 after show(), so the layout's
            // minimum width must not push the panel wider.
            panel.resize(235, 668);
            // A child's isVisible() is true only while its window is shown, so the visibility
            // checks depend on this call.
            panel.show();
        }
        // Finds a widget by object name and type together. A missing one ends the whole run
        // through qFatal, so callers use the result without a null check.
        template <typename T> T *child(const char *name)
        {
            T *widget = panel.findChild<T *>(QLatin1String(name));
            if (!widget)
                qFatal("no widget %s", name);
            return widget;
        }
        QLabel *label() { return child<QLabel>("playbackLabel"); }
        QPushButton *loadRelease() { return child<QPushButton>("loadReleaseButton"); }
        QPushButton *play() { return child<QPushButton>("playButton"); }
        QComboBox *box() { return child<QComboBox>("cueSelectBox"); }
        QTextEdit *history() { return child<QTextEdit>("cueTextInfo"); }
        // QIcon has no equality operator, so both icons are rendered at 32 pixels and their images
        // compared.
        bool showsIcon(const QString &path)
        {
            return play()->icon().pixmap(32).toImage() == QIcon(path).pixmap(32).toImage();
        }
        // A top cue with two children on the back end, loaded into the
        // panel's playback; waits for the mirror.
        Cue *loadTree(int number, const QString &name)
        {
            SimpleCue *cues = world.show.backEnd()->simpleCue();
            Cue *top = world.show.loadMove(number, world.show.device(0), 400.0);
            // The name is set after the cue was loaded, so the mirror may hold the cue under its
            // earlier name for a while. The wait below therefore checks the name as well as the
            // cue.
            top->setName(name, false);
            children << cues->addCue(false, top) << cues->addCue(false, top);
            children.at(0)->setName(QStringLiteral("First child"), false);
            children.at(1)->setName(QStringLiteral("Second child"), false);
            // On failure the QTRY macros do a plain return, which would not compile in a function
            // that returns a pointer. Inside the lambda it leaves only the lambda: the failure is
            // recorded and loadTree still returns its cue.
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(world.mirrorPlayback(number)->masterCue() &&
                                             world.mirrorPlayback(number)->masterCue()->name() == name,
                                         kPlaybackWait);
            }();
            return top;
        }
        // Returns the back end's store; its twin on the mirror is a different object, found by the
        // shared uuid.
        TimeCue::TimeCueStore *addStore(const QString &name, const QStringList &cueNames)
        {
            TimeCue *times = world.show.backEnd()->timeCue();
            times->addNewStore(false);
            // The new store is taken to be the last in the list, so nothing may add another store
            // between these two calls.
            TimeCue::TimeCueStore *store = times->stores().last();
            times->setStoreName(store, name, false);
            for (const QString &cueName : cueNames)
                times->addCue(store, false)->setName(cueName, false);
            TimeCue *mirrorTimes = world.mirror()->timeCue();
            [&] {
                // The wait covers the store, its name and the number of its cues, with 0 for an
                // empty cueNames. It does not cover the cues' names, so a test that needs those on
                // the mirror must wait for them itself.
                QTRY_VERIFY_WITH_TIMEOUT(mirrorTimes->findStore(store->uuid) &&
                                             mirrorTimes->findStore(store->uuid)->name == name &&
                                             mirrorTimes->findStore(store->uuid)->cues.size() ==
                                                 cueNames.size(),
                                         kPlaybackWait);
            }();
            return store;
        }

        // Declared before the panel on purpose: members are destroyed in reverse order, so the
        // panel goes first, while the playback and containers it was given still exist.
        PlaybackWorld world;
        PlaybackWidget panel;
        // Filled by loadTree in the order first child, second child. The list holds plain pointers
        // and does not delete the cues.
        QList<Cue *> children;
    };

private slots:
    // With nothing loaded the label falls back to the playback's number and the button offers
    // Load. The spacer is shown while the button group, cue box and history are hidden.
    void releasedPlayback()
    {
        Panel p(7);
        QCOMPARE(p.label()->text(), QStringLiteral("Playback 7"));
        QCOMPARE(p.loadRelease()->text(), QStringLiteral("Load"));
        QVERIFY(p.child<QLabel>("spacer")->isVisible());
        QVERIFY(!p.child<QGroupBox>("buttonBox")->isVisible());
        QVERIFY(!p.box()->isVisible());
        QVERIFY(!p.history()->isVisible());
        QCOMPARE(p.label()->styleSheet(), QString());
        QCOMPARE(p.panel.width(), 235);
    }

    // Play and pause go out as commands; the back end runs the cue tick by
    // tick and the panel follows the mirror: green while not stopped, the
    // pause icon while it plays, the history newest first.
    void playRunsAndWritesHistory()
    {
        Panel p(1);
        p.loadTree(1, QStringLiteral("Hoist up"));
        QCOMPARE(p.label()->text(), QStringLiteral("Hoist up"));
        QCOMPARE(p.loadRelease()->text(), QStringLiteral("Release"));
        QVERIFY(p.box()->isVisible());
        QVERIFY(!p.child<QLabel>("spacer")->isVisible());
        QCOMPARE(p.label()->styleSheet(), QString()); // loaded and stopped
        QVERIFY(p.showsIcon(QStringLiteral(":/images/play.png")));

        // commands() is compared as a whole list below, so whatever loading recorded has to be
        // dropped before the click.
        p.world.pair().clearRecord();
        p.play()->click();
        QCOMPARE(p.world.commands(), QStringList{QStringLiteral("playback-play")});
        QTRY_COMPARE_WITH_TIMEOUT(p.world.mirrorPlayback(1)->status(), int(Utils::PlaybackPlaying),
                                  kPlaybackWait);
        QCOMPARE(p.label()->styleSheet(),
                 QStringLiteral("QLabel { background-color : green; color : white; }"));
        QVERIFY(p.showsIcon(QStringLiteral(":/images/pause.png")));

        // The same button now has to send pause. The wait for the mirror's playing status above
        // comes first because the panel knows the state only from the mirror.
        p.play()->click();
        QCOMPARE(p.world.lastData(QStringLiteral("playback-pause")).value("playback").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(p.world.mirrorPlayback(1)->status(), int(Utils::PlaybackPaused),
                                  kPlaybackWait);
        QCOMPARE(p.label()->styleSheet(),
                 QStringLiteral("QLabel { background-color : green; color : white; }"));
        // Paused keeps the green label of playing, so only the icon tells the two apart.
        QVERIFY(p.showsIcon(QStringLiteral(":/images/play.png")));

        // Played on, the back end's device reaches the target tick by tick.
        p.play()->click();
        QTRY_COMPARE_WITH_TIMEOUT(p.world.mirrorPlayback(1)->status(), int(Utils::PlaybackPlaying),
                                  kPlaybackWait);
        Playback *back = p.world.show.playback(1);
        // The loop reads the back end's own status, since the mirror follows later. The limit of
        // 3000 steps makes a cue that never ends fail the next check instead of hanging the run.
        for (int i = 0; i < 3000 && back->status() == Utils::PlaybackPlaying; ++i)
            p.world.show.step();
        QVERIFY(back->status() != Utils::PlaybackPlaying);
        QTRY_COMPARE_WITH_TIMEOUT(p.world.mirrorPlayback(1)->history(), back->history(), kPlaybackWait);
        // Two empty histories would also compare equal, so the match above proves something only
        // together with this check.
        QVERIFY(!back->history().isEmpty());
        // The status gets its own wait, as matching histories do not show that the mirror's status
        // has changed too.
        QTRY_VERIFY_WITH_TIMEOUT(p.world.mirrorPlayback(1)->status() != Utils::PlaybackPlaying,
                                 kPlaybackWait);
        QVERIFY(p.showsIcon(QStringLiteral(":/images/play.png")));
        // Newest first: the text starts with the heading of the last entry.
        const QStringList history = back->history();
        QVERIFY(p.history()->toPlainText().startsWith(history.last() + QLatin1Char('\n')));
        // The test adds no history itself, so this text must come from playing the cue.
        QVERIFY(p.history()->toPlainText().contains(QStringLiteral("PLAY")));
    }

    void historyNewestFirstWithLineBreaks()
    {
        Panel p(3);
        p.loadTree(3, QStringLiteral("Trap"));
        p.world.show.playback(3)->addHistory(QStringLiteral("tester"), QStringLiteral("First"));
        p.world.show.playback(3)->addHistory(QStringLiteral("tester"), QStringLiteral("Line A---Line B"));
        QTRY_COMPARE_WITH_TIMEOUT(p.world.mirrorPlayback(3)->history(), p.world.show.playback(3)->history(),
                                  kPlaybackWait);
        const QStringList lines = p.history()->toPlainText().split(QLatin1Char('\n'));
        // Stops the test before at(6) could run past the end. More than 7 lines are accepted, so
        // older entries may follow below.
        QVERIFY(lines.size() >= 7);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("*tester* [")));
        QCOMPARE(lines.at(1), QStringLiteral("Line A"));
        QCOMPARE(lines.at(2), QStringLiteral("Line B"));
        QCOMPARE(lines.at(3), QString());
        QVERIFY(lines.at(4).startsWith(QStringLiteral("*tester* [")));
        QCOMPARE(lines.at(5), QStringLiteral("First"));
        QCOMPARE(lines.at(6), QString());
    }

    // A store is loaded here, yet the release goes out as the master cue command with an empty
    // uuid. One command thus frees the playback whether it holds a cue or a store.
    void releaseSendsEmptyMasterCue()
    {
        Panel p(2);
        TimeCue::TimeCueStore *store = p.addStore(QStringLiteral("Act One"), {QStringLiteral("T1")});
        p.world.show.playback(2)->setStore(store, false);
        // Until the panel shows the store, a click on the button would open the loader instead of
        // releasing.
        QTRY_COMPARE_WITH_TIMEOUT(p.label()->text(), QStringLiteral("Act One"), kPlaybackWait);
        p.world.pair().clearRecord();
        p.loadRelease()->click();
        QCOMPARE(p.world.commands(), QStringList{QStringLiteral("playback-set-master-cue")});
        // The whole object is compared, so an additional key in the command fails the test as
        // well.
        QCOMPARE(p.world.lastData(QStringLiteral("playback-set-master-cue")),
                 (QJsonObject{{"playback", 2}, {"cueuuid", ""}}));
        QTRY_COMPARE_WITH_TIMEOUT(p.label()->text(), QStringLiteral("Playback 2"), kPlaybackWait);
        QCOMPARE(p.loadRelease()->text(), QStringLiteral("Load"));
    }

    // A refused command changes nothing: the panel shows what the mirror
    // reports.
    void refusedPlayChangesNothing()
    {
        Panel p(4);
        p.loadTree(4, QStringLiteral("Border"));
        p.world.pair().setDroppedCommands({QStringLiteral("playback-play")});
        p.play()->click();
        PlaybackWorld::flush();
        // Proves that the click did send a command. Without this the test would also pass if the
        // button did nothing.
        QCOMPARE(p.world.pair().droppedCommands().size(), 1);
        p.world.pair().syncStatus();
        // A fixed wait, because no change is expected: a polling check would succeed at once and
        // miss a late update.
        QTest::qWait(300);
        QCOMPARE(p.world.mirrorPlayback(4)->status(), p.world.show.playback(4)->status());
        // Equal statuses alone would also hold if both sides were playing, so the back end's
        // status is checked separately.
        QVERIFY(p.world.show.playback(4)->status() != Utils::PlaybackPlaying);
        QCOMPARE(p.label()->styleSheet(), QString());
    }

    void loaderListsTopCuesThenStores()
    {
        Panel p(5);
        SimpleCue *cues = p.world.show.backEnd()->simpleCue();
        Cue *a = cues->addCue(false, nullptr);
        a->setName(QStringLiteral("Cue A"), false);
        // The store is created between the two cues, so the expected order Cue A, Cue B, Store S
        // shows that the loader groups cues before stores instead of following creation order.
        TimeCue::TimeCueStore *store = p.addStore(QStringLiteral("Store S"), {});
        Cue *b = cues->addCue(false, nullptr);
        b->setName(QStringLiteral("Cue B"), false);
        cues->addCue(false, a); // not a top cue
        // cueCount() includes the child, so A, B and the child make 3. The count is tested first
        // because only then is Cue B sure to be on the mirror and findCue() can be dereferenced.
        QTRY_VERIFY_WITH_TIMEOUT(p.world.mirror()->simpleCue()->cueCount() == 3 &&
                                     p.world.mirror()->simpleCue()->findCue(b->uuid())->name() == "Cue B",
                                 kPlaybackWait);

        p.loadRelease()->click();
        // A QPointer turns null when its object is deleted, which is how the wait below sees that
        // the loader has gone.
        QPointer<LoadCue> loader = p.panel.loader();
        QVERIFY(loader);
        QCOMPARE(loader->windowTitle(), QStringLiteral("Load cue"));
        auto *list = loader->findChild<QListWidget *>(QStringLiteral("cueList"));
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        QCOMPARE(texts, (QStringList{"Cue A", "Cue B", "Store S"}));
        // Each entry carries its uuid in the binary RFC 4122 form, while the command sends it as
        // text, hence the two different conversions in this test.
        QCOMPARE(QUuid::fromRfc4122(list->item(2)->data(Qt::UserRole).toByteArray()), store->uuid);

        p.world.pair().clearRecord();
        // The signal is emitted directly, so the test needs no mouse position or double-click
        // timing.
        emit list->itemDoubleClicked(list->item(2));
        QCOMPARE(p.world.commands(), QStringList{QStringLiteral("playback-set-store")});
        QCOMPARE(p.world.lastData(QStringLiteral("playback-set-store")).value("storeuuid").toString(),
                 Utils::uuidToText(store->uuid));
        QTRY_VERIFY_WITH_TIMEOUT(!loader, kPlaybackWait);
        QTRY_COMPARE_WITH_TIMEOUT(p.label()->text(), QStringLiteral("Store S"), kPlaybackWait);
    }

    void loaderEntryThatIsGoneChangesNothing()
    {
        Panel p(6);
        Cue *a = p.world.show.backEnd()->simpleCue()->addCue(false, nullptr);
        // The loader lists what the mirror holds, so the cue has to be there before the loader is
        // opened.
        QTRY_COMPARE_WITH_TIMEOUT(p.world.mirror()->simpleCue()->cueCount(), 1, kPlaybackWait);
        p.loadRelease()->click();
        QPointer<LoadCue> loader = p.panel.loader();
        auto *list = loader->findChild<QListWidget *>(QStringLiteral("cueList"));
        QCOMPARE(list->count(), 1);
        // The cue goes while the loader is open, leaving an entry whose uuid no longer leads to a
        // cue. The double click must then close the loader and send no playback command. The
        // pointer a is not to be used from here on.
        p.world.show.backEnd()->simpleCue()->removeCue(a, false);
        QTRY_COMPARE_WITH_TIMEOUT(p.world.mirror()->simpleCue()->cueCount(), 0, kPlaybackWait);
        p.world.pair().clearRecord();
        emit list->itemDoubleClicked(list->item(0));
        // The commands are counted after the loader has closed, so one sent while closing would be
        // noticed too.
        QTRY_VERIFY_WITH_TIMEOUT(!loader, kPlaybackWait);
        QCOMPARE(p.world.playbackCommands(), 0);
    }

    // The box follows the echo without sending the choice again.
    void cueBoxSendsOnlyTheUsersChoice()
    {
        Panel p(8);
        p.loadTree(8, QStringLiteral("Flown"));
        // The top cue and its two children make 3 entries. The top cue takes index 0, so box index
        // 2 stands for children.at(1).
        QTRY_COMPARE_WITH_TIMEOUT(p.box()->count(), 3, kPlaybackWait);
        QCOMPARE(p.box()->itemText(1), QStringLiteral("First child"));
        p.world.pair().clearRecord();
        // This is a change from code, and it still sends the command. Refilling the box changes
        // its index from code as well, so the panel must keep a refill from sending, or each echo
        // would cause another command.
        p.box()->setCurrentIndex(2);
        QCOMPARE(p.world.sent(QStringLiteral("playback-set-current-cue"), 8), 1);
        QCOMPARE(p.world.lastData(QStringLiteral("playback-set-current-cue")).value("cueuuid").toString(),
                 Utils::uuidToText(p.children.at(1)->uuid()));
        QTRY_VERIFY_WITH_TIMEOUT(p.world.mirrorPlayback(8)->currentCue() &&
                                     p.world.mirrorPlayback(8)->currentCue()->uuid() ==
                                         p.children.at(1)->uuid(),
                                 kPlaybackWait);
        // The echo has refilled the box by now; a later delta may too.
        p.world.pair().syncStatus();
        QTest::qWait(250);
        QCOMPARE(p.box()->currentIndex(), 2);
        // Counted again after the echo and a further status sync: a choice sent back by a refill
        // would make this 2 or more.
        QCOMPARE(p.world.sent(QStringLiteral("playback-set-current-cue"), 8), 1);
    }

    // A time cue of the loaded store is found among the time cues.
    void cueBoxChoosesTimeCueOfStore()
    {
        Panel p(9);
        TimeCue::TimeCueStore *store =
            p.addStore(QStringLiteral("Act Two"), {QStringLiteral("Ten"), QStringLiteral("Twenty")});
        p.world.show.playback(9)->setStore(store, false);
        // A store has no entry of its own in the box, so the box index equals the index in
        // store->cues. With a loaded tree the top cue shifts the children by one.
        QTRY_COMPARE_WITH_TIMEOUT(p.box()->count(), 2, kPlaybackWait);
        p.world.pair().clearRecord();
        p.box()->setCurrentIndex(1);
        QCOMPARE(p.world.sent(QStringLiteral("playback-set-current-cue"), 9), 1);
        QCOMPARE(p.world.lastData(QStringLiteral("playback-set-current-cue")).value("cueuuid").toString(),
                 Utils::uuidToText(store->cues.at(1)->uuid()));
        // Compares pointers on the back end, so the uuid must have led to the store's own cue
        // object.
        QTRY_COMPARE_WITH_TIMEOUT(p.world.show.playback(9)->currentCue(), store->cues.at(1), kPlaybackWait);
    }

    void screenshots()
    {
        Panel p(1);
        p.loadTree(1, QStringLiteral("Hoist up"));
        p.world.show.playback(1)->addHistory(QStringLiteral("operator"), QStringLiteral("Pressed PLAY"));
        p.world.show.playback(1)->addHistory(QStringLiteral("Automatic"),
                                             QStringLiteral("Playing Hoist up---Then the border"));
        QTRY_COMPARE_WITH_TIMEOUT(p.world.mirrorPlayback(1)->history(), p.world.show.playback(1)->history(),
                                  kPlaybackWait);
        // Lets pending layout and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        QVERIFY(saveScreenshot(&p.panel, QStringLiteral("playbacks-panel-loaded")));

        p.world.show.backEnd()
            ->simpleCue()
            ->addCue(false, nullptr)
            ->setName(QStringLiteral("Fly the moon"), false);
        p.addStore(QStringLiteral("Act One"), {QStringLiteral("T1")});
        p.addStore(QStringLiteral("Act Two"), {QStringLiteral("T2")});
        // The playback is loaded, so this click releases it, and the same button opens the loader
        // further down. Without the wait for "Playback 1" the second click could still find the
        // loaded state.
        p.loadRelease()->click();
        QTRY_COMPARE_WITH_TIMEOUT(p.label()->text(), QStringLiteral("Playback 1"), kPlaybackWait);
        // Children do not count here: Hoist up and Fly the moon make 2. The count has to be right
        // before topCueAt(1) is dereferenced.
        QTRY_COMPARE_WITH_TIMEOUT(p.world.mirror()->simpleCue()->topCueCount(), 2, kPlaybackWait);
        QTRY_VERIFY_WITH_TIMEOUT(p.world.mirror()->simpleCue()->topCueAt(1)->name() == "Fly the moon",
                                 kPlaybackWait);
        p.loadRelease()->click();
        QVERIFY(p.panel.loader());
        QCoreApplication::processEvents();
        QVERIFY(saveScreenshot(p.panel.loader(), QStringLiteral("playbacks-loader")));
    }
};

// Widgets need a QApplication, which this macro creates before it runs the test slots.
QTEST_MAIN(PlaybackWidgetTest)
#include "tst_playbackwidget.moc"
