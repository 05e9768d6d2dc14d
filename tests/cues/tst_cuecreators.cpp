// test-labels: integration gui
#include "core/windowconfig.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/ui/simplecuebuilder.h"
#include "cues/ui/simplecuecombowidget.h"
#include "cues/ui/simplecuetopcuetable.h"
#include "cues/ui/simplecuetopcuewidget.h"
#include "cues/ui/timecuebuilder.h"
#include "cues/ui/timecuecombowidget.h"
#include "cues/ui/timecuestoretable.h"
#include "cues/ui/timecuestorewidget.h"
#include "cues/ui/timecuetree.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "show/showdata.h"

#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {
// Drives the tree-cue and time-cue creator windows on one mirrored show and checks which tabs they
// open, keep and close. A new CreatorWorld for each test builds the show on the back end, waits
// for the mirror to catch up and binds both windows to the mirror. Tests open tabs mostly by
// double-clicks in the list pages, change the back end, and poll the windows until the change has
// come through. Back-end objects serve to make changes, and their uuids find the matching objects
// on the mirror side.
constexpr int kCreatorWait = 20000; // ms; generous bound on a loaded machine
} // namespace

// A back end with the time module, joined to a front-end mirror: top cues
// A (child A1), B and C; stores "List 1" (cue T1) and "List 2". Both
// creators are bound to the mirror.
struct CreatorWorld
{
    std::unique_ptr<MirrorPair> pair;
    // Both creators are given its address, so it has to outlive them.
    WindowConfig config;
    // These point into the back end, not the mirror. A test that removes one of them must not use
    // the pointer afterwards.
    Cue *a = nullptr, *a1 = nullptr, *b = nullptr, *c = nullptr; // back end
    TimeCue::TimeCueStore *list1 = nullptr, *list2 = nullptr;    // back end
    std::unique_ptr<SimpleCueComboWidget> treeCreator;
    std::unique_ptr<TimeCueComboWidget> timeCreator;

    CreatorWorld()
    {
        pair = MirrorPair::create(MirrorPair::TimeModule);
        SimpleCue *cues = back()->simpleCue();
        // The changes are made directly on the back end, with false where a client in the link
        // test passes true; the mirror learns of them through the pair.
        a = named(cues->addCue(false, nullptr), "A");
        a1 = named(cues->addCue(false, a), "A1");
        b = named(cues->addCue(false, nullptr), "B");
        c = named(cues->addCue(false, nullptr), "C");
        back()->timeCue()->addNewStore(false);
        back()->timeCue()->addNewStore(false);
        // Fetched once both stores exist; index 0 is the one made first, "List 1".
        list1 = back()->timeCue()->stores().at(0);
        list2 = back()->timeCue()->stores().at(1);
        named(back()->timeCue()->addCue(list1, false), "T1");
        // The check macro returns from the function around it when it fails. Inside the lambda
        // that ends only the wait, and the constructor still goes on to make both windows.
        [&] {
            // Four cues are A, A1, B and C. C is the last one made, and its name is set after it
            // is added, so the count alone could be reached while the name is still on its way.
            QTRY_VERIFY_WITH_TIMEOUT(mirror()->simpleCue()->cueCount() == 4 &&
                                         mirror()->simpleCue()->findCue(c->uuid()) &&
                                         mirror()->simpleCue()->findCue(c->uuid())->name() == "C" &&
                                         mirror()->timeCue()->cueCount() == 1,
                                     kCreatorWait);
        }();
        ShowData *m = mirror();
        treeCreator = std::make_unique<SimpleCueComboWidget>();
        treeCreator->setSimpleCue(m->items(), m->simpleCue(), m->showSettings(), 0, &config);
        treeCreator->resize(1093, 650);
        treeCreator->show();
        timeCreator = std::make_unique<TimeCueComboWidget>();
        timeCreator->setTimeCue(m->items(), m->timeCue(), m->showSettings(), 0, &config);
        timeCreator->resize(1093, 650);
        timeCreator->show();
        // Whatever was sent during set-up is dropped here, so a test that expects no commands sees
        // only its own.
        pair->clearRecord();
    }
    ~CreatorWorld()
    {
        // The windows are bound to the mirror, so they go before the pair that owns it.
        treeCreator.reset();
        timeCreator.reset();
        pair.reset();
    }

    // Hands the same cue back, so that making, naming and storing it fit in one statement.
    static Cue *named(Cue *cue, const QString &name)
    {
        cue->setName(name, false);
        return cue;
    }
    ShowData *back() const { return pair->backEnd(); }
    ShowData *mirror() const { return pair->mirror(); }

    // A double-click on the row header of uuid in a list page's table.
    static void openFromList(CueListTable *table, const QUuid &uuid)
    {
        const int row = table->rowOfUuid(uuid);
        QVERIFY(row >= 0);
        QHeaderView *header = table->verticalHeader();
        // Section positions are relative to the header's viewport, which is why the click goes
        // there too. A row 30 high at position 60 is hit at y = 60 + 15 = 75.
        const QPoint at(header->width() / 2,
                        header->sectionViewportPosition(row) + header->sectionSize(row) / 2);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Only the uuid of the back-end cue is used, which finds the row that stands for its mirror
    // copy.
    void openTree(Cue *backCue) { openFromList(treeCreator->listPage()->table(), backCue->uuid()); }
    void openTime(TimeCue::TimeCueStore *backStore)
    {
        openFromList(timeCreator->listPage()->table(), backStore->uuid);
    }
    static QStringList tabTexts(const QTabWidget *tabs)
    {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        return texts;
    }
    QStringList sentNames() const
    {
        // Pending events are handled first, so that commands still queued get into the record
        // before it is read.
        QCoreApplication::processEvents();
        return pair->commandsToBackEnd();
    }
};

// Each test works on a world of its own, made in init() and dropped in cleanup(), so tabs and
// removals do not carry over from one test to the next.
class CueCreatorsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CreatorWorld> w;

    // The creator's tabs line up with its builders and their uuids.
    static void checkTreeInvariant(SimpleCueComboWidget *creator)
    {
        // The extra tab is "List" at index 0, so builder i sits at tab i + 1. With the tabs List,
        // B, A, A there are four tabs and three builders, and builder 2 is the widget of tab 3.
        QCOMPARE(creator->tabWidget()->count(), creator->builders().size() + 1);
        QCOMPARE(creator->openTopCues().size(), creator->builders().size());
        for (int i = 0; i < creator->builders().size(); ++i) {
            QCOMPARE(creator->tabWidget()->widget(i + 1), creator->builders().at(i));
            QCOMPARE(creator->builders().at(i)->boundTopCue(), creator->openTopCues().at(i));
        }
    }
    static void checkTimeInvariant(TimeCueComboWidget *creator)
    {
        // The same rule for stores: one tab more than builders, and the open uuids in the order of
        // the builders.
        QCOMPARE(creator->tabWidget()->count(), creator->builders().size() + 1);
        QCOMPARE(creator->openStores().size(), creator->builders().size());
        for (int i = 0; i < creator->builders().size(); ++i) {
            QCOMPARE(creator->tabWidget()->widget(i + 1), creator->builders().at(i));
            QCOMPARE(creator->builders().at(i)->storeUuid(), creator->openStores().at(i));
        }
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }
    void init() { w = std::make_unique<CreatorWorld>(); }
    void cleanup() { w.reset(); }

    // The same item opened twice gives two tabs at the end; "List" stays
    // current and has no close button; the titles stay through renames.
    void openingTwiceGivesTwoTabs()
    {
        QTabWidget *treeTabs = w->treeCreator->tabWidget();
        QTabWidget *timeTabs = w->timeCreator->tabWidget();
        QCOMPARE(w->treeCreator->windowTitle(), QString("Tree Cue Creator"));
        QCOMPARE(w->timeCreator->windowTitle(), QString("Time Cue Creator"));
        // B is opened before A although A comes first in the show, so the expected texts prove
        // that tabs follow the order of opening.
        w->openTree(w->b);
        w->openTree(w->a);
        w->openTree(w->a);
        w->openTime(w->list2);
        w->openTime(w->list2);
        QTRY_COMPARE_WITH_TIMEOUT(CreatorWorld::tabTexts(treeTabs), (QStringList{"List", "B", "A", "A"}),
                                  kCreatorWait);
        QTRY_COMPARE_WITH_TIMEOUT(CreatorWorld::tabTexts(timeTabs), (QStringList{"List", "List 2", "List 2"}),
                                  kCreatorWait);
        for (QTabWidget *tabs : {treeTabs, timeTabs}) {
            QCOMPARE(tabs->currentIndex(), 0);
            QVERIFY(!tabs->tabBar()->tabButton(0, QTabBar::RightSide));
            QVERIFY(tabs->tabBar()->tabButton(1, QTabBar::RightSide));
        }
        checkTreeInvariant(w->treeCreator.get());
        checkTimeInvariant(w->timeCreator.get());
        QCOMPARE(w->timeCreator->builders().at(0)->windowTitle(), QString("Timecue Builder: List 2"));

        w->a->setName("Renamed", false);
        w->back()->timeCue()->setStoreName(w->list2, "Renamed List", false);
        // The new names have to arrive before the tab texts are compared again; unchanged texts
        // would otherwise prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(w->timeCreator->builders().at(0)->windowTitle(),
                                  QString("Timecue Builder: Renamed List"), kCreatorWait);
        QTRY_COMPARE_WITH_TIMEOUT(w->mirror()->simpleCue()->findCue(w->a->uuid())->name(), QString("Renamed"),
                                  kCreatorWait);
        QCOMPARE(CreatorWorld::tabTexts(treeTabs), (QStringList{"List", "B", "A", "A"}));
        QCOMPARE(CreatorWorld::tabTexts(timeTabs), (QStringList{"List", "List 2", "List 2"}));
        // Opening tabs and following renames only read the mirror, so no command goes to the back
        // end.
        QVERIFY(w->sentNames().isEmpty());
    }

    // Removing a top cue, or moving it under another, closes all its tabs.
    void topCueLeavingClosesItsTabs_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("removed") << true;
        QTest::newRow("moved under another") << false;
    }
    void topCueLeavingClosesItsTabs()
    {
        QFETCH(bool, remove);
        QTabWidget *tabs = w->treeCreator->tabWidget();
        w->openTree(w->a);
        w->openTree(w->b);
        w->openTree(w->a);
        QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 4, kCreatorWait);
        // The pointer turns null once the builder is destroyed, which lets the test tell the
        // closing of a tab from the later deletion of its builder.
        QPointer<SimpleCueBuilder> closing = w->treeCreator->builders().at(0);
        // The moved cue still exists, but under C; it is no longer a top cue, and that alone has
        // to close its two tabs.
        if (remove)
            w->back()->simpleCue()->removeCue(w->a, false);
        else
            w->a->move(w->c, 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(CreatorWorld::tabTexts(tabs), (QStringList{"List", "B"}), kCreatorWait);
        checkTreeInvariant(w->treeCreator.get());
        QTRY_VERIFY_WITH_TIMEOUT(!closing, kCreatorWait); // deleted by the event loop
    }

    // After a tab closed by its button, removing the cue of a tab to its
    // right closes exactly that tab.
    void closeButtonThenRemovalRightOfIt()
    {
        QTabWidget *tabs = w->treeCreator->tabWidget();
        w->openTree(w->a);
        w->openTree(w->b);
        w->openTree(w->c);
        QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 4, kCreatorWait);
        // Index 1 is the tab of A, the first one after "List".
        QWidget *close = tabs->tabBar()->tabButton(1, QTabBar::RightSide);
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        // Compared without a wait, because the tab has to be gone by the time the click returns.
        QCOMPARE(CreatorWorld::tabTexts(tabs), (QStringList{"List", "B", "C"}));
        checkTreeInvariant(w->treeCreator.get());
        // C was opened at tab 3 and moved to tab 2 when A closed. An index remembered from the
        // opening would now point past the last tab.
        w->back()->simpleCue()->removeCue(w->c, false);
        QTRY_COMPARE_WITH_TIMEOUT(CreatorWorld::tabTexts(tabs), (QStringList{"List", "B"}), kCreatorWait);
        QCOMPARE(w->treeCreator->openTopCues(), QList<QUuid>{w->b->uuid()});
        checkTreeInvariant(w->treeCreator.get());
    }

    // A removed store closes every builder tab of it; nothing is sent for
    // it afterwards, also by a builder the event loop has not deleted yet.
    void removedStoreClosesItsTabs()
    {
        QTabWidget *tabs = w->timeCreator->tabWidget();
        w->openTime(w->list1);
        w->openTime(w->list2);
        w->openTime(w->list1);
        QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 4, kCreatorWait);
        // Builders are List 1, List 2, List 1, so index 2 is the second tab of the store about to
        // be removed.
        QPointer<TimeCueBuilder> closing = w->timeCreator->builders().at(2);
        w->back()->timeCue()->removeStore(w->list1, false);
        QTRY_COMPARE_WITH_TIMEOUT(CreatorWorld::tabTexts(tabs), (QStringList{"List", "List 2"}),
                                  kCreatorWait);
        checkTimeInvariant(w->timeCreator.get());
        // The event loop may have deleted the builder already during the polling above; then there
        // is no button left to press and this part is skipped.
        if (closing) {
            closing->findChild<QPushButton *>("addCueButton")->click();
            // The record is read only after this pause, so a command sent by mistake has time to
            // show up.
            QTest::qWait(250);
            QVERIFY(w->sentNames().isEmpty());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!closing, kCreatorWait);
        // The builder of List 2 has to go on working. Exactly one command in the whole record also
        // shows that the closed builder sent none.
        w->timeCreator->builders().at(0)->findChild<QPushButton *>("addCueButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(w->sentNames(), QStringList{"timecue-add"}, kCreatorWait);
    }

    // Requests for uuids the model does not know, and closing "List", do
    // nothing.
    void unknownOpenAndListCloseDoNothing()
    {
        // A freshly made uuid belongs to no cue or store of the show.
        w->treeCreator->openSimpleCue(QUuid::createUuid());
        w->timeCreator->openTimeCue(QUuid::createUuid());
        w->treeCreator->closeTab(0);
        w->timeCreator->closeTab(0);
        QCOMPARE(CreatorWorld::tabTexts(w->treeCreator->tabWidget()), QStringList{"List"});
        QCOMPARE(CreatorWorld::tabTexts(w->timeCreator->tabWidget()), QStringList{"List"});
    }

    // The lists are saved first and the first builder tabs second; the waits make sure that both
    // tabs of each creator are there before a picture is taken.
    void screenshots()
    {
        w->openTree(w->a);
        w->openTree(w->b);
        w->openTime(w->list1);
        w->openTime(w->list2);
        QTRY_COMPARE_WITH_TIMEOUT(w->treeCreator->tabWidget()->count(), 3, kCreatorWait);
        QTRY_COMPARE_WITH_TIMEOUT(w->timeCreator->tabWidget()->count(), 3, kCreatorWait);
        QVERIFY(saveScreenshot(w->treeCreator.get(), "cuecreator_tree"));
        QVERIFY(saveScreenshot(w->timeCreator.get(), "cuecreator_time"));
        w->treeCreator->tabWidget()->setCurrentIndex(1);
        QVERIFY(saveScreenshot(w->treeCreator.get(), "cuecreator_tree_builder"));
        w->timeCreator->tabWidget()->setCurrentIndex(1);
        QVERIFY(saveScreenshot(w->timeCreator.get(), "cuecreator_time_builder"));
    }
};

// The include after it brings in the meta-object code, needed here because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_MAIN(CueCreatorsTest)
#include "tst_cuecreators.moc"
