// test-labels: integration gui
// test-timeout: 300
#include "core/showsettings.h"
#include "core/utils.h"
#include "core/windowconfig.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/ui/cuetableconstruct.h"
#include "cues/ui/cuetabledevice.h"
#include "cues/ui/cuetree.h"
#include "cues/ui/simplecuebuilder.h"
#include "cues/ui/timecuebuilder.h"
#include "cues/ui/timecuetree.h"
#include "framework/backendshow.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "motion/device.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {
// The QTRY macros return as soon as their condition holds, so a passing test waits only as long as
// the messages take; the full bound is spent only on a failure.
constexpr int kBuilderWait = 20000; // ms; generous bound on a loaded machine
} // namespace

// A back end with three devices and the time and logic modules, joined to
// a front-end mirror. Tree cues: A (children A1, with A1a, and A2) and B.
// One time-cue store "List 1" with T1..T3 at 3 s, 1 s and 2 s, and a
// second store "List 2".
struct BuilderWorld
{
    // Owns both shows, so the cue and store pointers below stay usable only while it lives.
    std::unique_ptr<MirrorPair> pair;
    // Builders get the address of this object, so it has to outlive each builder a test makes.
    WindowConfig config;
    // These pointers only refer to cues of the back-end show and are not deleted here. They are
    // not reset when a test removes a cue or store, so read what you need, such as a uuid, before
    // the removal.
    Cue *a = nullptr, *a1 = nullptr, *a1a = nullptr, *a2 = nullptr, *b = nullptr; // back end
    TimeCue::TimeCueStore *store = nullptr, *other = nullptr;                     // back end
    QList<Cue *> timed;                                                           // back end

    // Applies the show and its modules before the mirror is connected, then adds the cues over the
    // live connection. The cues therefore reach the front end after some delay, and the
    // constructor has to wait for them before a test can look them up.
    BuilderWorld()
    {
        pair = MirrorPair::create(MirrorPair::TimeModule | MirrorPair::LogicModule, false);
        pair->backEnd()->applyNewShow(BackEndShow::deviceShow(3, "Builders"));
        back()->showSettings()->setTimeModule(true, false);
        // With the logic module on, both builders start with an "IO" tab, which
        // tabsFollowTheShowSettings() takes as its starting state.
        back()->showSettings()->setLogicModule(true, false);
        pair->connectMirror();
        SimpleCue *cues = back()->simpleCue();
        a = named(cues->addCue(false, nullptr), "A");
        a1 = named(cues->addCue(false, a), "A1");
        a1a = named(cues->addCue(false, a1), "A1a");
        a2 = named(cues->addCue(false, a), "A2");
        b = named(cues->addCue(false, nullptr), "B");
        TimeCue *time = back()->timeCue();
        time->addNewStore(false);
        time->addNewStore(false);
        // Stores are taken by position, so this relies on the show having no time-cue store before
        // the two just added.
        store = time->stores().at(0);
        other = time->stores().at(1);
        // The times are out of order on purpose of the sort test: creation order is T1, T2, T3,
        // while time order is T2 (1 s), T3 (2 s), T1 (3 s).
        const char *times[] = {"00:00:03.000", "00:00:01.000", "00:00:02.000"};
        for (int i = 0; i < 3; ++i) {
            Cue *cue = named(time->addCue(store, false), QString("T%1").arg(i + 1));
            cue->setTime(times[i], false);
            timed << cue;
        }
        // On a timeout the macro returns from the function around it. Inside the lambda that ends
        // only the wait, and the constructor still runs to its end; the failure is recorded and Qt
        // Test then skips the test function, as this runs within init().
        [&] {
            // Looks at the cues made last in each list and at the deepest one, not at each cue.
            // The parent and the time text are checked too, because finding a cue by uuid does not
            // show that its other values are there.
            QTRY_VERIFY_WITH_TIMEOUT(mirrorOf(b) && mirrorOf(a1a) && mirrorOf(a1a)->parentCue() &&
                                         mirrorOf(timed.last()) &&
                                         mirrorOf(timed.last())->timeText() == timed.last()->timeText(),
                                     kBuilderWait);
        }();
        // From here on the record holds only what a test causes, so tests can count messages from
        // zero.
        pair->clearRecord();
    }
    // The pair goes first, while the config and the other members still exist; the default order
    // would destroy them before it.
    ~BuilderWorld() { pair.reset(); }

    // Hands the cue back so that adding, naming and storing it fit in one expression.
    static Cue *named(Cue *cue, const QString &name)
    {
        cue->setName(name, false);
        return cue;
    }
    ShowData *back() const { return pair->backEnd(); }
    ShowData *mirror() const { return pair->mirror(); }
    // Both sides use the same uuid for a cue, which makes it the link between a back-end cue and
    // its front-end copy. Tree cues are searched first, then time cues; the result is null while
    // the mirror has neither, which lets a QTRY condition poll for arrival.
    Cue *mirrorOf(Cue *backCue) const
    {
        Cue *cue = mirror()->simpleCue()->findCue(backCue->uuid());
        return cue ? cue : mirror()->timeCue()->findCue(backCue->uuid());
    }
    // Reads the uuid from the back-end store, so it must not be called with a store that has been
    // removed.
    TimeCue::TimeCueStore *mirrorStore(TimeCue::TimeCueStore *backStore) const
    {
        return mirror()->timeCue()->findStore(backStore->uuid);
    }

    // Builds the widget on the mirror's data, so what the user does in it starts at the front end
    // and travels to the back end. A null topCue gives a builder of every top cue, another uuid
    // binds it to that cue. The caller owns the builder and has to drop it before the world goes.
    std::unique_ptr<SimpleCueBuilder> treeBuilder(const QUuid &topCue)
    {
        auto builder = std::make_unique<SimpleCueBuilder>();
        builder->setSimpleCue(mirror()->items(), mirror()->simpleCue(), mirror()->showSettings(), 0, &config,
                              topCue);
        builder->resize(938, 546);
        // The widget has to be shown, as press() needs rows with a real position to click on.
        builder->show();
        return builder;
    }
    // Takes a back-end store for the caller's ease but gives the builder the mirror's copy, which
    // must have arrived already.
    std::unique_ptr<TimeCueBuilder> timeBuilder(TimeCue::TimeCueStore *backStore)
    {
        auto builder =
            std::make_unique<TimeCueBuilder>(mirror()->items(), mirror()->timeCue(), mirror()->showSettings(),
                                             mirrorStore(backStore), 0, &config);
        builder->resize(974, 631);
        builder->show();
        return builder;
    }

    // A left press on the row of a cue, as the user chooses it.
    static void press(CueTreeView *tree, Cue *cue)
    {
        // The row is found by uuid, so callers can pass a back-end cue although the tree shows
        // mirror cues.
        QTreeWidgetItem *row = tree->itemOfCue(cue->uuid());
        // A failure here returns from press() only; the calling test is marked as failed but runs
        // on.
        QVERIFY(row);
        // Scrolling also opens collapsed parents, which a nested cue such as A1a needs. It must
        // come before the rectangle is read, because that is given in viewport coordinates and
        // changes with scrolling.
        tree->scrollToItem(row);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(row).center());
    }
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        // With the whole text selected the first key replaces it; otherwise "3" typed into
        // "Infinite" would be added to the old text.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // Return ends the edit, which makes the line edit emit its signals for finished input.
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Gives the messages of one command since the last clearRecord(). It does not run the event
    // loop, so wait for a count with a QTRY macro before calling first() on the result.
    QVector<MirrorPair::Message> sent(const QString &command) const { return pair->sentToBackEnd(command); }
    QStringList sentNames() const
    {
        // Handles events that are already pending, so that a message still queued is not missed by
        // a check for an empty list.
        QCoreApplication::processEvents();
        return pair->commandsToBackEnd();
    }
    // Lets queued commands and a few status periods pass.
    static void settle() { QTest::qWait(250); }
};

namespace {
QStringList builderComboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QStringList builderTabTexts(const QTabWidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}
} // namespace

// Each test opens a builder on the mirror, works its controls as a user would, and then checks the
// messages sent to the back end or the form after the back end's change has come back. Changes
// "made elsewhere" are made straight on the back-end show. Tests that expect a message wait for
// it; tests that expect none let time pass first, since silence cannot be waited for.
class CueBuildersTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<BuilderWorld> w;

    // Finds a widget by its object name and type, and gives null if no child matches both.
    // Renaming a widget in a builder therefore means changing the names used here.
    template <typename T> static T *child(QWidget *builder, const char *name)
    {
        return builder->findChild<T *>(QString::fromLatin1(name));
    }

private slots:
    // Runs once for the whole class, and cleanupTestCase() undoes it after the last test.
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }
    // Runs before each test and each data row, so changes to the show never carry over to the next
    // one.
    void init() { w = std::make_unique<BuilderWorld>(); }
    // Builders are local to the test functions, so they are already gone when the shows they point
    // to are destroyed here.
    void cleanup() { w.reset(); }

    // --- Tree-cue builder ------------------------------------------------------

    // The form shows the clicked cue: its link candidates (its top cue's
    // tree without the cue itself), the devices last to first, the hold
    // comparisons; filling it sends nothing.
    void treeFormFilledFromClickedCue()
    {
        Cue *back = w->a1;
        back->setLoop(w->a2, 4, false);
        Cue::HoldCondition hold;
        hold.device = w->back()->items()->devices()->at(1);
        hold.activeWhen = Cue::Greater;
        hold.value = 250;
        back->setHeldBy(hold, false);
        // The loop and the hold condition are awaited separately, since one may be there before
        // the other. Both must be present before the press, because that is when the form is
        // filled.
        QTRY_COMPARE_WITH_TIMEOUT(w->mirrorOf(back)->loops(), 4, kBuilderWait);
        QTRY_VERIFY_WITH_TIMEOUT(w->mirrorOf(back)->heldBy().device, kBuilderWait);
        w->pair->clearRecord();

        auto builder = w->treeBuilder(QUuid());
        QCOMPARE(builder->windowTitle(), QString("Tree Cue Creator"));
        BuilderWorld::press(builder->tree(), back);
        QCOMPARE(builder->currentCue(), w->mirrorOf(back));
        auto *link = child<QComboBox>(builder.get(), "cueLinkCombo");
        // A1 belongs to the tree of A, which holds A, A1, A1a and A2. Without A1 itself three
        // candidates remain; B is another top cue and is left out.
        QCOMPARE(builderComboTexts(link), (QStringList{"none", "A", "A1a", "A2"}));
        QCOMPARE(link->currentText(), QString("A2"));
        QCOMPARE(child<QLineEdit>(builder.get(), "cueLinkTimesedit")->text(), QString("4"));
        auto *devices = child<QComboBox>(builder.get(), "deviceListComboBox");
        const QList<Device *> list = *w->mirror()->items()->devices();
        QCOMPARE(builderComboTexts(devices),
                 (QStringList{"none", list.at(2)->getSetting(0).toString(),
                              list.at(1)->getSetting(0).toString(), list.at(0)->getSetting(0).toString()}));
        // The list is reversed behind "none", so with three devices the combo index is 3 minus the
        // list index: device 1 sits at 3 - 1 = 2.
        QCOMPARE(devices->currentIndex(), 2);
        auto *when = child<QComboBox>(builder.get(), "activeWhenComboBox");
        QCOMPARE(builderComboTexts(when),
                 (QStringList{"Not Set", "Equal to", "Greater than", "Lower than", "Different than"}));
        QCOMPARE(when->currentText(), QString("Greater than"));
        QCOMPARE(child<QLineEdit>(builder.get(), "deviceValue")->text(), QString("250"));

        BuilderWorld::press(builder->tree(), w->a); // a top cue: only "none"
        QCOMPARE(builderComboTexts(link), QStringList{"none"});
        // A has had no loop set, and the field shows that as a word instead of a number.
        QCOMPARE(child<QLineEdit>(builder.get(), "cueLinkTimesedit")->text(), QString("Infinite"));
        BuilderWorld::settle();
        QVERIFY(w->sentNames().isEmpty());
    }

    // A typed loop count goes out truncated toward zero, other text as 0,
    // with the cue's present link.
    void loopCountTyped_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("times");
        QTest::newRow("whole") << true << "3" << 3;
        QTest::newRow("fraction") << true << "2.9" << 2;
        // Negative counts pass through unchanged; they are not raised to 0.
        QTest::newRow("negative") << true << "-3" << -3;
        // This is the text the field itself shows for a cue without a loop count, so confirming it
        // unchanged sends 0.
        QTest::newRow("word") << true << "Infinite" << 0;
        QTest::newRow("no link") << false << "5" << 5;
    }
    void loopCountTyped()
    {
        QFETCH(bool, linked);
        QFETCH(QString, typed);
        QFETCH(int, times);
        if (linked) {
            w->a1->setLoop(w->a2, 1, false);
            // The message carries the link the front end knows, so the link has to reach the
            // mirror before the count is typed.
            QTRY_VERIFY_WITH_TIMEOUT(w->mirrorOf(w->a1)->link(), kBuilderWait);
        }
        auto builder = w->treeBuilder(QUuid());
        BuilderWorld::press(builder->tree(), w->a1);
        // Cleared after the press, so that only the typed count is measured.
        w->pair->clearRecord();
        BuilderWorld::type(child<QLineEdit>(builder.get(), "cueLinkTimesedit"), typed);
        QTRY_COMPARE_WITH_TIMEOUT(w->sent("simplecue-set-loop").size(), 1, kBuilderWait);
        const QJsonObject data = w->sent("simplecue-set-loop").first().data;
        // A cue without a link sends an empty uuid text, and its count still goes out.
        QCOMPARE(data.value("uuid-link").toString(), linked ? w->a2->uuidText() : QString());
        QCOMPARE(data.value("times").toInt(), times);
        QCOMPARE(data.value("uuid").toString(), w->a1->uuidText());
    }

    // A typed hold value goes out truncated toward zero, other text as 0,
    // with the rest of the cue's hold condition.
    void holdValueTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        // Truncation and rounding differ here: 12.7 gives 12, where rounding would give 13.
        QTest::newRow("fraction") << "12.7" << 12.0;
        QTest::newRow("word") << "abc" << 0.0;
    }
    void holdValueTyped()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        auto builder = w->treeBuilder(QUuid());
        BuilderWorld::press(builder->tree(), w->a2);
        auto *devices = child<QComboBox>(builder.get(), "deviceListComboBox");
        // Index 3 of the reversed list is device 3 - 3 = 0.
        devices->setCurrentIndex(3); // the first device of the list
        QTRY_COMPARE_WITH_TIMEOUT(w->sent("simplecue-set-heldby").size(), 1, kBuilderWait);
        const QString device = Utils::uuidToText(w->mirror()->items()->devices()->at(0)->uuid());
        QCOMPARE(w->sent("simplecue-set-heldby").first().data.value("heldby_uuid").toString(), device);
        // This is the back-end cue, so the wait ends once the device choice has been applied
        // there. Only then is the record cleared, which leaves the typed value as the one message
        // counted below.
        QTRY_VERIFY_WITH_TIMEOUT(w->a2->heldBy().device, kBuilderWait);
        w->pair->clearRecord();
        BuilderWorld::type(child<QLineEdit>(builder.get(), "deviceValue"), typed);
        QTRY_COMPARE_WITH_TIMEOUT(w->sent("simplecue-set-heldby").size(), 1, kBuilderWait);
        const QJsonObject data = w->sent("simplecue-set-heldby").first().data;
        QCOMPARE(data.value("heldby_value").toDouble(), value);
        // The value message repeats the device, so typing a value must not lose the device chosen
        // before.
        QCOMPARE(data.value("heldby_uuid").toString(), device);
    }

    // "New Cue" creates under the bound top cue whichever cue is current,
    // and a top cue in a builder of every top cue.
    void newCueParent_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::newRow("bound to A") << true;
        QTest::newRow("every top cue") << false;
    }
    void newCueParent()
    {
        QFETCH(bool, bound);
        auto builder = w->treeBuilder(bound ? w->a->uuid() : QUuid());
        // A1a lies two levels below A, so a parent taken from the current cue would show up as a
        // wrong uuid.
        BuilderWorld::press(builder->tree(), w->a1a);
        child<QPushButton>(builder.get(), "newCue")->click();
        QTRY_COMPARE_WITH_TIMEOUT(w->sent("simplecue-add").size(), 1, kBuilderWait);
        QCOMPARE(w->sent("simplecue-add").first().data.value("parent-uuid").toString(),
                 bound ? w->a->uuidText() : QString());
    }

    // A left press on the cue already selected keeps the form as it is.
    void pressOnSelectedCueKeepsTheForm()
    {
        auto builder = w->treeBuilder(QUuid());
        BuilderWorld::press(builder->tree(), w->a1);
        auto *times = child<QLineEdit>(builder.get(), "cueLinkTimesedit");
        QCOMPARE(times->text(), QString("Infinite"));
        w->a1->setLoop(w->a2, 6, false); // elsewhere
        // The new count is known to be in the mirror before the second press, so an unchanged
        // field means the form was not refilled, not that the data was late.
        QTRY_COMPARE_WITH_TIMEOUT(w->mirrorOf(w->a1)->loops(), 6, kBuilderWait);
        BuilderWorld::press(builder->tree(), w->a1);
        QCOMPARE(times->text(), QString("Infinite"));
        // Going to another cue and back is a real change of selection, and that refills the form
        // with the 6.
        BuilderWorld::press(builder->tree(), w->a2);
        BuilderWorld::press(builder->tree(), w->a1);
        QCOMPARE(times->text(), QString("6"));
    }

    // Alt held shows the effect columns of both motion tables, its release
    // hides them; auto-repeats are consumed; other presses travel on.
    void altShowsEffectColumnsWhileHeld()
    {
        auto builder = w->treeBuilder(QUuid());
        CueTableDevice *devices = builder->deviceTable();
        CueTableConstruct *constructs = builder->constructTable();
        QVERIFY(!devices->effectsVisible() && !constructs->effectsVisible());
        QTest::keyPress(builder.get(), Qt::Key_Alt);
        QVERIFY(devices->effectsVisible() && constructs->effectsVisible());
        QTest::keyRelease(builder.get(), Qt::Key_Alt);
        QVERIFY(!devices->effectsVisible() && !constructs->effectsVisible());

        // Built by hand because the last argument marks it as an auto-repeat, which
        // QTest::keyPress() has no parameter for.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, QString(), true);
        QCoreApplication::sendEvent(builder.get(), &repeat);
        QVERIFY(repeat.isAccepted());
        // The repeat is consumed but does not show the columns, which the release above has
        // hidden.
        QVERIFY(!devices->effectsVisible());
        QKeyEvent other(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QCoreApplication::sendEvent(builder.get(), &other);
        // A new event starts out as accepted, so this shows that the builder explicitly ignored
        // the key and left it to others.
        QVERIFY(!other.isAccepted());

        // The button works without Alt: it starts from hidden columns and leaves them visible.
        child<QPushButton>(builder.get(), "toggleEffectsButton")->click();
        QVERIFY(devices->effectsVisible() && constructs->effectsVisible());
    }

    // The target tabs follow the show type and the logic module.
    void tabsFollowTheShowSettings_data()
    {
        QTest::addColumn<int>("showType");
        QTest::addColumn<bool>("logic");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("objects with logic") << 1 << true << QStringList{"Objects", "IO"};
        QTest::newRow("devices without logic") << 0 << false << QStringList{"Devices"};
        QTest::newRow("objects without logic") << 1 << false << QStringList{"Objects"};
    }
    void tabsFollowTheShowSettings()
    {
        QFETCH(int, showType);
        QFETCH(bool, logic);
        QFETCH(QStringList, tabs);
        // Both builders are open before the settings change, so the test covers the update of live
        // tabs, not just their first setup.
        auto tree = w->treeBuilder(QUuid());
        auto time = w->timeBuilder(w->store);
        auto *treeTabs = child<QTabWidget>(tree.get(), "tabWidget");
        auto *timeTabs = child<QTabWidget>(time.get(), "tabWidget");
        QCOMPARE(builderTabTexts(treeTabs), (QStringList{"Devices", "IO"}));
        QCOMPARE(builderTabTexts(timeTabs), (QStringList{"Devices", "IO"}));
        w->back()->showSettings()->setShowType(showType, false);
        w->back()->showSettings()->setLogicModule(logic, false);
        QTRY_COMPARE_WITH_TIMEOUT(builderTabTexts(treeTabs), tabs, kBuilderWait);
        QTRY_COMPARE_WITH_TIMEOUT(builderTabTexts(timeTabs), tabs, kBuilderWait);
    }

    // A current cue removed elsewhere becomes none: the controls that need
    // one send nothing.
    void removedCurrentCueSendsNothing_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("delete") << "deleteCue";
        QTest::newRow("copy single") << "copyCueSingle";
        QTest::newRow("copy tree") << "copyCueTree";
        QTest::newRow("loops") << "cueLinkTimesedit";
        QTest::newRow("hold value") << "deviceValue";
        QTest::newRow("autorun") << "cueAutoRunCheckbox";
    }
    void removedCurrentCueSendsNothing()
    {
        QFETCH(QString, control);
        auto builder = w->treeBuilder(QUuid());
        BuilderWorld::press(builder->tree(), w->a2);
        QVERIFY(builder->currentCue());
        w->back()->simpleCue()->removeCue(w->a2, false);
        // The removal reaches the builder through the mirror, so its current cue becomes null only
        // after a while. Using a control earlier could still send a message for the cue.
        QTRY_VERIFY_WITH_TIMEOUT(!builder->currentCue(), kBuilderWait);
        w->pair->clearRecord();
        // Looked up as a plain widget since the data rows name different kinds; the casts below
        // choose between typing, ticking and clicking. click() does nothing on a disabled button,
        // so a control may either be disabled or ignore the click.
        QWidget *widget = builder->findChild<QWidget *>(control);
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            BuilderWorld::type(edit, "7");
        else if (auto *box = qobject_cast<QCheckBox *>(widget))
            box->click();
        else
            qobject_cast<QPushButton *>(widget)->click();
        BuilderWorld::settle();
        QVERIFY2(w->sentNames().isEmpty(), qPrintable(w->sentNames().join(',')));
    }

    // --- Time-cue builder ------------------------------------------------------

    // Ticking the box sends one checkpoint change; choosing a cue with the
    // arrow keys sets the box from it and sends nothing.
    void checkpointBox()
    {
        // Only T2 is a checkpoint, so stepping down from T1 to T3 takes the box from off to on and
        // back to off. Both directions must stay silent.
        w->timed.at(1)->setCheckpoint(true, false);
        QTRY_VERIFY_WITH_TIMEOUT(w->mirrorOf(w->timed.at(1))->isCheckpoint(), kBuilderWait);
        w->pair->clearRecord();
        auto builder = w->timeBuilder(w->store);
        QCOMPARE(builder->windowTitle(), QString("Timecue Builder: List 1"));
        auto *box = child<QCheckBox>(builder.get(), "checkPointCueCheckBox");
        BuilderWorld::press(builder->tree(), w->timed.at(0));
        QVERIFY(!box->isChecked());
        builder->tree()->setFocus();
        QTest::keyClick(builder->tree(), Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(builder->currentCue(), w->mirrorOf(w->timed.at(1)), kBuilderWait);
        QVERIFY(box->isChecked());
        QTest::keyClick(builder->tree(), Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(builder->currentCue(), w->mirrorOf(w->timed.at(2)), kBuilderWait);
        QVERIFY(!box->isChecked());
        BuilderWorld::settle();
        QVERIFY(w->sentNames().isEmpty());

        box->click();
        QTRY_COMPARE_WITH_TIMEOUT(w->sent("timecue-set-checkpoint").size(), 1, kBuilderWait);
        QCOMPARE(w->sent("timecue-set-checkpoint").first().data.value("uuid").toString(),
                 w->timed.at(2)->uuidText());
        QCOMPARE(w->sent("timecue-set-checkpoint").first().data.value("checkpoint").toBool(), true);
        // Leaves time for the back end's answer to return; setting the box from it must not send
        // the change a second time.
        BuilderWorld::settle();
        QCOMPARE(w->sentNames(), QStringList{"timecue-set-checkpoint"});
    }

    // The title follows renames of its own store only.
    void titleFollowsItsStore()
    {
        auto builder = w->timeBuilder(w->store);
        w->back()->timeCue()->setStoreName(w->other, "Elsewhere", false);
        // Waiting for the other store's new name in the mirror gives the check below its meaning:
        // the rename has arrived and the title still stands.
        QTRY_COMPARE_WITH_TIMEOUT(w->mirrorStore(w->other)->name, QString("Elsewhere"), kBuilderWait);
        QCOMPARE(builder->windowTitle(), QString("Timecue Builder: List 1"));
        w->back()->timeCue()->setStoreName(w->store, "Act One", false);
        QTRY_COMPARE_WITH_TIMEOUT(builder->windowTitle(), QString("Timecue Builder: Act One"), kBuilderWait);
    }

    // "Sort Cues" sends the sort; the echo puts the rows in time order.
    void sortPutsRowsInTimeOrder()
    {
        auto builder = w->timeBuilder(w->store);
        TimeCueTree *tree = builder->tree();
        // Reads top-level rows only, which is enough here because none of the three cues has a
        // parent.
        const auto rowNames = [tree] {
            QStringList names;
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                names << tree->topLevelItem(i)->text(TimeCueTree::NameColumn);
            return names;
        };
        QCOMPARE(rowNames(), (QStringList{"T1", "T2", "T3"}));
        child<QPushButton>(builder.get(), "sortCueButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(w->sent("timecue-sort-store").size(), 1, kBuilderWait);
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), (QStringList{"T2", "T3", "T1"}), kBuilderWait);
    }

    // A checkpoint set on a cue with children moves them to the top level
    // once the back end has applied it.
    void checkpointMovesChildrenUp()
    {
        // T3 becomes a child of T1, so the tree has two top-level rows, T1 and T2, and three again
        // once T3 has moved up.
        w->timed.at(2)->move(w->timed.at(0), 0, false);
        auto builder = w->timeBuilder(w->store);
        TimeCueTree *tree = builder->tree();
        QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItemCount(), 2, kBuilderWait);
        BuilderWorld::press(tree, w->timed.at(0));
        child<QCheckBox>(builder.get(), "checkPointCueCheckBox")->click();
        QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItemCount(), 3, kBuilderWait);
        QVERIFY(w->timed.at(0)->isCheckpoint());
        QVERIFY(!w->timed.at(2)->parentCue());
    }

    // A builder whose store is removed (its window not closed yet) drops
    // the store: nothing is sent for it, also once the model freed it.
    void removedStoreSendsNothing_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("add") << "addCueButton";
        QTest::newRow("delete") << "deleteCueButton";
        QTest::newRow("sort") << "sortCueButton";
        QTest::newRow("copy") << "copyCueButton";
        QTest::newRow("checkpoint") << "checkPointCueCheckBox";
    }
    void removedStoreSendsNothing()
    {
        QFETCH(QString, control);
        auto builder = w->timeBuilder(w->store);
        BuilderWorld::press(builder->tree(), w->timed.at(0));
        QVERIFY(builder->currentCue());
        // Copied before the removal, because the store may no longer be read afterwards.
        const QUuid uuid = w->store->uuid;
        w->back()->timeCue()->removeStore(w->store, false);
        QTRY_VERIFY_WITH_TIMEOUT(!w->mirror()->timeCue()->findStore(uuid), kBuilderWait);
        // Checked without a further wait: by the time the mirror no longer finds the store, the
        // builder must have let go of both the store and the current cue.
        QVERIFY(!builder->store());
        QVERIFY(!builder->currentCue());
        BuilderWorld::settle(); // the model frees the record meanwhile
        w->pair->clearRecord();
        // QAbstractButton is the common base of the push buttons and the check box, so one lookup
        // serves each data row.
        builder->findChild<QAbstractButton *>(control)->click();
        BuilderWorld::settle();
        QVERIFY2(w->sentNames().isEmpty(), qPrintable(w->sentNames().join(',')));
        QCOMPARE(builder->tree()->topLevelItemCount(), 0);
    }

    // Without a store no button sends anything.
    void withoutStoreNothingIsSent()
    {
        TimeCueBuilder builder;
        // Set up by hand instead of through timeBuilder(), which always passes a store. The time
        // cue comes before the items here, while the constructor takes them the other way round.
        builder.setTimeCue(w->mirror()->timeCue(), w->mirror()->items(), w->mirror()->showSettings(), 0,
                           &w->config, nullptr);
        builder.show();
        for (const char *name :
             {"addCueButton", "deleteCueButton", "sortCueButton", "copyCueButton", "checkPointCueCheckBox"})
            child<QAbstractButton>(&builder, name)->click();
        BuilderWorld::settle();
        QVERIFY(w->sentNames().isEmpty());
        // With no store there is no name to show, and the title stays at this text.
        QCOMPARE(builder.windowTitle(), QString("Form"));
    }

    // A cue is chosen in each builder first, so that the pictures show filled forms. Only the
    // result of saving is checked, not the look of the picture.
    void screenshots()
    {
        auto tree = w->treeBuilder(QUuid());
        BuilderWorld::press(tree->tree(), w->a1);
        QVERIFY(saveScreenshot(tree.get(), "cuebuilder_tree"));
        auto time = w->timeBuilder(w->store);
        BuilderWorld::press(time->tree(), w->timed.at(1));
        QVERIFY(saveScreenshot(time.get(), "cuebuilder_time"));
    }
};

// Creates the application object and runs the private slots as tests. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(CueBuildersTest)
#include "tst_cuebuilders.moc"
