// test-display: xvfb
// test-labels: integration gui
#include "core/windowconfig.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/ui/cuetableconstruct.h"
#include "cues/ui/cuetabledevice.h"
#include "cues/ui/cuetree.h"
#include "cues/ui/simplecuebuilder.h"
#include "cues/ui/simplecuecombowidget.h"
#include "cues/ui/timecuebuilder.h"
#include "cues/ui/timecuecombowidget.h"
#include "cues/ui/timecuetree.h"
#include "framework/mirrorpair.h"
#include "show/showdata.h"

#include <QCheckBox>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {
constexpr int kDisplayWait = 20000; // ms; generous bound on a loaded machine
} // namespace

// The creators on a real X display, keys and mouse going through the
// window system's focus: a mirror of a back end with the top cues A (child
// A1) and B and the store "List 1" with T1 (checkpoint) and T2.
class CueBuildersDisplayTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> pair;
    WindowConfig config;
    Cue *a = nullptr, *a1 = nullptr, *b = nullptr, *t1 = nullptr, *t2 = nullptr; // back end
    TimeCue::TimeCueStore *store = nullptr;                                      // back end

    Cue *named(Cue *cue, const QString &name)
    {
        cue->setName(name, false);
        return cue;
    }
    Cue *mirrorOf(Cue *cue) const
    {
        Cue *found = pair->mirror()->simpleCue()->findCue(cue->uuid());
        return found ? found : pair->mirror()->timeCue()->findCue(cue->uuid());
    }
    static void activate(QWidget *window)
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window, kDisplayWait));
    }
    static void press(CueTreeView *tree, Cue *cue)
    {
        QTreeWidgetItem *row = tree->itemOfCue(cue->uuid());
        QVERIFY(row);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(row).center());
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }
    void init()
    {
        pair = MirrorPair::create(MirrorPair::TimeModule);
        SimpleCue *cues = pair->backEnd()->simpleCue();
        a = named(cues->addCue(false, nullptr), "A");
        a1 = named(cues->addCue(false, a), "A1");
        b = named(cues->addCue(false, nullptr), "B");
        TimeCue *time = pair->backEnd()->timeCue();
        time->addNewStore(false);
        store = time->stores().first();
        t1 = named(time->addCue(store, false), "T1");
        t1->setCheckpoint(true, false);
        t2 = named(time->addCue(store, false), "T2");
        QTRY_VERIFY_WITH_TIMEOUT(mirrorOf(b) && mirrorOf(a1) && mirrorOf(a1)->parentCue() && mirrorOf(t2) &&
                                     mirrorOf(t2)->name() == "T2" && mirrorOf(t1)->isCheckpoint(),
                                 kDisplayWait);
        pair->clearRecord();
    }
    void cleanup() { pair.reset(); }

    // Alt pressed while the tree of a builder tab has the focus travels up
    // to the builder: the effect columns show while it is held.
    void altFromTheFocusedTree()
    {
        ShowData *m = pair->mirror();
        SimpleCueComboWidget creator;
        creator.setSimpleCue(m->items(), m->simpleCue(), m->showSettings(), 0, &config);
        creator.resize(1093, 650);
        creator.openSimpleCue(a->uuid());
        creator.tabWidget()->setCurrentIndex(1);
        activate(&creator);
        SimpleCueBuilder *builder = creator.builders().first();
        builder->tree()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(builder->tree()->hasFocus(), kDisplayWait);
        QTest::keyPress(builder->tree(), Qt::Key_Alt);
        QVERIFY(builder->deviceTable()->effectsVisible() && builder->constructTable()->effectsVisible());
        QTest::keyRelease(builder->tree(), Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(!builder->deviceTable()->effectsVisible() && !builder->constructTable()->effectsVisible());

        // Arrow keys move the tree's selection but do not refill the form.
        press(builder->tree(), a);
        QCOMPARE(builder->currentCue(), mirrorOf(a));
        QTest::keyClick(builder->tree(), Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(builder->tree()->selectedCue(), mirrorOf(a1), kDisplayWait);
        QCOMPARE(builder->currentCue(), mirrorOf(a));
        QVERIFY(pair->commandsToBackEnd().isEmpty());
    }

    // The arrow keys choose a cue in the time-cue builder and set the box.
    void arrowKeysInTheTimeTree()
    {
        ShowData *m = pair->mirror();
        TimeCueBuilder builder(m->items(), m->timeCue(), m->showSettings(),
                               m->timeCue()->findStore(store->uuid), 0, &config);
        builder.resize(974, 631);
        activate(&builder);
        auto *box = builder.findChild<QCheckBox *>("checkPointCueCheckBox");
        press(builder.tree(), t2);
        QVERIFY(!box->isChecked());
        QTest::keyClick(builder.tree(), Qt::Key_Up);
        QTRY_COMPARE_WITH_TIMEOUT(builder.currentCue(), mirrorOf(t1), kDisplayWait);
        QVERIFY(box->isChecked());
        QTest::qWait(250);
        QVERIFY(pair->commandsToBackEnd().isEmpty());
    }

    // A tab's close button closes that tab only; "List" has none.
    void tabCloseButtons()
    {
        ShowData *m = pair->mirror();
        TimeCueComboWidget creator;
        creator.setTimeCue(m->items(), m->timeCue(), m->showSettings(), 0, &config);
        creator.resize(1093, 650);
        creator.openTimeCue(store->uuid);
        creator.openTimeCue(store->uuid);
        activate(&creator);
        QTabBar *bar = creator.tabWidget()->tabBar();
        QVERIFY(!bar->tabButton(0, QTabBar::RightSide));
        QPointer<TimeCueBuilder> first = creator.builders().at(0);
        QTest::mouseClick(bar->tabButton(1, QTabBar::RightSide), Qt::LeftButton);
        QCOMPARE(creator.tabWidget()->count(), 2);
        QCOMPARE(creator.builders().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!first, kDisplayWait);
        QCOMPARE(creator.tabWidget()->currentIndex(), 0);
    }
};

QTEST_MAIN(CueBuildersDisplayTest)
#include "tst_cuebuildersdisplay.moc"
