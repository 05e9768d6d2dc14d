// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_motion_ui
#include "joystickrig.h"

#include "core/utils.h"
#include "framework/scriptedprompt.h"
#include "motion/engine.h"
#include "motion/ui/axisdialwidget.h"
#include "motion/ui/customdial.h"
#include "motion/ui/manualcontroltiles.h"

#include <QComboBox>
#include <QLCDNumber>

#include <limits>

// The manual control tiles on the mirror of a back-end show, driven by a
// desk on the driver's stand-in: the moves the desk and the keys send, the
// one stop per enable release, the group targets per (group, device), the
// construct side panel and its units.
namespace {
// Marks a hoist that must get no move. QList<int> has no empty entry, so the lowest int stands in,
// far outside the targets used here (-1000 to 5000).
const int kTilesNoMove = std::numeric_limits<int>::min();

// The joystick world plus the tiles widget under test. The widget gets plain pointers to the
// mirror and the mapping of the base struct; as a member of the derived struct it is destroyed
// before them, so keep it here and not in the base.
struct TilesRig : JoystickWorld
{
    std::unique_ptr<ManualControlTiles> tiles;

    // Makes the tiles for one kind (Devices, Groups or Constructs). A false return means the world
    // was not ready and tiles is still null, so the tests wrap the call in QVERIFY, which leaves
    // the test before anything touches the widget.
    bool build(int kind)
    {
        if (!ready())
            return false;
        tiles.reset(new ManualControlTiles);
        tiles->setup(mirror, 0, kind, mapping.get());
        tiles->resize(1000, 700);
        return true;
    }
    MotionPanel *panel() const { return tiles->motionPanel(); }
    // Adds to the selection: two calls leave both tiles selected, which the device tests rely on.
    // It acts on the tile itself, without a mouse click.
    void select(QObject *object) const { tileOf(panel(), object)->setSelected(true); }
    // Looks a widget up by object name and type, at any depth below the tiles. The result is null
    // if either does not match, and dial(), lcd() and choose() use it without a check, so a widget
    // renamed in the panel has to be renamed here too.
    template <typename T> T *child(const char *name) const
    {
        return tiles->findChild<T *>(QLatin1String(name));
    }
    CustomDial *dial(const char *name) const { return child<CustomDial>(name); }
    // The commanded speed as the panel displays it, with its sign. Reading it needs no round trip
    // to the back end, so it shows at once whether the panel has processed a desk change.
    int lcd(const char *name = "lcdNumber") const { return child<QLCDNumber>(name)->intValue(); }
    // Picks an entry by its displayed text, not by the value axisChoice() returns ("Tilt (Y)"
    // against "tilt"). A text that is not in the list gives index -1, which clears the choice
    // instead of failing here.
    void choose(const QString &text) const
    {
        auto *box = child<QComboBox>("axisSelectComboBox");
        box->setCurrentIndex(box->findText(text));
    }
};

// Sends one key event straight to the target, with no window or focus needed. It still passes
// through QApplication, so a key the target ignores travels on to its parent, as jogKeys() checks.
// The repeat flag imitates the events of a key held down.
void pressKey(QWidget *target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
              bool repeat = false)
{
    QKeyEvent event(type, key, modifiers, QString(), repeat);
    QApplication::sendEvent(target, &event);
}
} // namespace

// Each test builds its own TilesRig, selects tiles, plays desk input or keys and then reads the
// messages recorded by the rig's pair. The record is usually cleared just before the action, so
// that counts cover that action alone. Expected messages are awaited with a timeout; a check that
// nothing more was sent comes after settle(), since without it a late message would go unnoticed.
class ManualControlTilesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The start delay and the driver factory are static and apply to the whole process, so
        // both are set before the first rig creates its devices.
        Engine::setStartDelayForTests(Engine::StepByHand);
        // The empty Drivers value gives the devices neither a real nor a simulated driver.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
        QVERIFY2(FakeDesk().isLoaded(), "the desk driver's stand-in did not load");
    }
    // Undoes the static factory set in initTestCase().
    void cleanupTestCase() { Device::setDriverFactory(nullptr); }

    void devicePanelMovesToTheLimits_data();
    void devicePanelMovesToTheLimits();
    void burstIsProcessedOnce();
    void releaseStopsOnce_data();
    void releaseStopsOnce();
    void groupTargets_data();
    void groupTargets();
    void groupMemberJoiningAPushGetsItsTarget();
    void constructChosenAxis();
    void constructAllAxes();
    void noSelectionHidesTheDials();
    void jogKeys();
    void spaceOnTheAxisList();
    void heldJogEndsWhenHiddenOrEnded();
};

// Hoist 1 at 0 and Hoist 2 at 5500 (above its maximum) selected, Hoist 3
// not: only the devices on the commanded side of their limit move.
void ManualControlTilesTest::devicePanelMovesToTheLimits_data()
{
    QTest::addColumn<int>("speedDial");
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("commanded");
    QTest::addColumn<bool>("towardsMaximum");
    // The commanded speed is dial times control over 100: 200 * 50 / 100 = 100.
    QTest::newRow("dial 200, control 50") << 200 << 50 << 100 << true;
    // 201 * -50 / 100 is -100.5 and has to become -100. Rounding down would give -101, so this row
    // pins truncation towards zero.
    QTest::newRow("dial 201, control -50 truncates") << 201 << -50 << -100 << false;
    // With the control centred the speed is 0, yet a move is still sent; it carries the maximum as
    // its position, not the minimum.
    QTest::newRow("control 0 counts as upwards") << 200 << 0 << 0 << true;
}

void ManualControlTilesTest::devicePanelMovesToTheLimits()
{
    QFETCH(int, speedDial);
    QFETCH(int, control);
    QFETCH(int, commanded);
    QFETCH(bool, towardsMaximum);
    TilesRig rig;
    QVERIFY(rig.build(ManualControlTiles::Devices));
    JoystickWorld::placeDevice(rig.device(0), 0);
    JoystickWorld::placeDevice(rig.device(1), 5500);
    rig.select(rig.device(0));
    rig.select(rig.device(1));
    // Selecting tiles fills the dials from the selected devices, so the test's own values are set
    // only after the selection. Set earlier, they would be overwritten.
    QCOMPARE(rig.dial("acceldial")->value(), 800); // highest accel, lowest speed
    QCOMPARE(rig.dial("speeddial")->value(), 0);
    rig.dial("speeddial")->setValue(speedDial);
    rig.dial("acceldial")->setValue(300);
    rig.dial("deceldial")->setValue(400);
    rig.pair->clearRecord();

    // Presses the enable and sets the speed control in one go; the next check confirms that the
    // mapping reports the control unchanged.
    rig.holdEnable(control);
    QCOMPARE(rig.mapping->axisValue(ConsoleMapping::SpeedControl), control);
    QCOMPARE(rig.lcd(), commanded);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.lastMove(rig.device(0)).isEmpty(), 10000);
    const QJsonObject move = rig.lastMove(rig.device(0));
    // A panel move names no driver: the field holds the text of the null uuid.
    QCOMPARE(move.value("driver-uuid").toString(), Utils::uuidToText(QUuid()));
    // Hoist 1 is sent to one of its limits, 5000 or -1000, and not to a position worked out from
    // the speed. The sign of the commanded speed picks the limit.
    QCOMPARE(move.value("position").toDouble(), towardsMaximum ? 5000.0 : -1000.0);
    // The direction is carried by the position alone, so the speed is sent without its sign: -100
    // on the display becomes 100 in the move.
    QCOMPARE(move.value("speed").toDouble(), double(qAbs(commanded)));
    QCOMPARE(move.value("accel").toDouble(), 300.0);
    QCOMPARE(move.value("decel").toDouble(), 400.0);
    // Gives a move wrongly sent to Hoist 2 or Hoist 3 time to arrive before the counts are
    // compared.
    JoystickWorld::settle();
    // Above its maximum: nothing upwards, the minimum downwards.
    QCOMPARE(rig.moveCount(rig.device(1)), towardsMaximum ? 0 : rig.moveCount(rig.device(0)));
    // Hoist 3 was never selected, so neither direction may move it.
    QCOMPARE(rig.moveCount(rig.device(2)), 0);
    QVERIFY(rig.sent("items-stop-all").isEmpty());
}

// Desk changes within 100 ms are processed once, when the throttle runs
// out, with the last values.
void ManualControlTilesTest::burstIsProcessedOnce()
{
    TilesRig rig;
    QVERIFY(rig.build(ManualControlTiles::Devices));
    rig.select(rig.device(0));
    rig.dial("speeddial")->setValue(200);
    rig.holdEnable(20);
    // 200 * 20 / 100 = 40, the value the display must keep until the burst below has been
    // processed.
    QTRY_COMPARE_WITH_TIMEOUT(rig.lcd(), 40, 10000);
    QTest::qWait(300); // the throttle of the enable's change ran out
    // Clearing before the wait above would leave a repeat of the enable's own move in the record,
    // and the count of one below would fail.
    rig.pair->clearRecord();

    // The control ends at 50, where it began, with -50 between. If every change were processed,
    // the display would pass through -100 and more than one move would be sent.
    rig.step({JoystickRig::volts(JoystickRig::kSpeedInput, 50)});
    rig.step({JoystickRig::volts(JoystickRig::kSpeedInput, -50)});
    rig.step({JoystickRig::volts(JoystickRig::kSpeedInput, 50)});
    // Has to run within the 100 ms of the throttle, so put no wait between the steps and this
    // line.
    QCOMPARE(rig.lcd(), 40); // nothing processed yet
    QTRY_COMPARE_WITH_TIMEOUT(rig.lcd(), 100, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.moveCount(rig.device(0)), 1, 10000);
    JoystickWorld::settle();
    // Checked again after settling, because the wait above already succeeds at the first move and
    // would miss a second one.
    QCOMPARE(rig.moveCount(rig.device(0)), 1);
    QCOMPARE(rig.lastMove(rig.device(0)).value("speed").toDouble(), 100.0);
}

void ManualControlTilesTest::releaseStopsOnce_data()
{
    QTest::addColumn<QStringList>("release");
    // The enable input is low when pressed: "port 8 1" releases it here and "port 8 0" presses it
    // in constructAllAxes().
    QTest::newRow("enable released") << QStringList{"port 8 1"};
    // A desk that can no longer be read counts as a released enable, so a lost desk leads to the
    // same single stop.
    QTest::newRow("desk read failed") << QStringList{"fail GoOne 1"};
}

// The enable's fall stops once, at once; desk buttons pressed while it
// stays released (a playback started from the desk) stop nothing.
void ManualControlTilesTest::releaseStopsOnce()
{
    QFETCH(QStringList, release);
    TilesRig rig;
    QVERIFY(rig.build(ManualControlTiles::Devices));
    rig.select(rig.device(0));
    rig.dial("speeddial")->setValue(200);
    // Desk buttons before any enable: no stop either.
    rig.step({"port 0 254"});
    // The two steps are a press and its release: 254 has the lowest bit of the port cleared, 255
    // has all bits set.
    rig.step({"port 0 255"});
    JoystickWorld::settle();
    QVERIFY(rig.sent("items-stop-all").isEmpty());
    rig.holdEnable(50);
    // The stop is only meaningful once a move is under way, so the release waits for the first
    // one.
    QTRY_VERIFY_WITH_TIMEOUT(rig.moveCount(rig.device(0)) > 0, 10000);

    rig.step(release);
    // The mapping has dropped the enable by the time step() returns, in both rows.
    QVERIFY(!rig.mapping->enableButton());
    QTRY_COMPARE_WITH_TIMEOUT(rig.sent("items-stop-all").size(), 1, 10000);
    // The stop carries no arguments: it names neither the selected hoist nor any other item.
    QCOMPARE(rig.sent("items-stop-all").first(), QJsonObject());
    rig.pair->clearRecord();
    // The enable stays released (also once a failed desk is read again).
    for (const char *buttons : {"port 0 254", "port 0 253", "port 0 255"}) {
        // The control is deflected to 20 as well, so a move would go out if the enable were still
        // taken as held. That is what the move count after the loop checks.
        rig.step({QLatin1String(buttons), "port 8 1", JoystickRig::volts(JoystickRig::kSpeedInput, 20)});
        // Longer than the 100 ms throttle, so each button change is processed by itself and not
        // merged with the next.
        QTest::qWait(150);
    }
    JoystickWorld::settle();
    QVERIFY(rig.sent("items-stop-all").isEmpty());
    QCOMPARE(rig.moveCount(rig.device(0)), 0);
}

void ManualControlTilesTest::groupTargets_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("control");
    QTest::addColumn<QList<int>>("targets"); // Hoist 1..3
    const int none = kTilesNoMove;
    // Hoist 1 and Hoist 2 belong to "Block", whose blocks lie 100 apart in these rows. From 1050
    // the next one up is 1100 and the next one down is 1000.
    QTest::newRow("1050 up") << "Block" << 1050 << 50 << QList<int>{1100, 1100, none};
    QTest::newRow("1050 down") << "Block" << 1050 << -50 << QList<int>{1000, 1000, none};
    // 1100 is only 2 away from 1098 and is passed over for 1200.
    QTest::newRow("1098 up") << "Block" << 1098 << 50 << QList<int>{1200, 1200, none};
    // The same rule downwards: 1000 is 2 away from 1002, so the target is 900.
    QTest::newRow("1002 down") << "Block" << 1002 << -50 << QList<int>{900, 900, none};
    // A group without blocks falls back to the limits of its device, here Hoist 3 with 5000 and
    // -1000.
    QTest::newRow("no blocks up") << "Free" << 1050 << 50 << QList<int>{none, none, 5000};
    QTest::newRow("no blocks down") << "Free" << 1050 << -50 << QList<int>{none, none, -1000};
}

void ManualControlTilesTest::groupTargets()
{
    QFETCH(QString, group);
    QFETCH(int, position);
    QFETCH(int, control);
    QFETCH(QList<int>, targets);
    TilesRig rig;
    QVERIFY(rig.build(ManualControlTiles::Groups));
    for (int i = 0; i < 3; ++i)
        JoystickWorld::placeDevice(rig.device(i), position);
    // The group has a position of its own, set apart from those of its devices. Both are put at
    // the same place so that the expected target does not depend on which of them is used.
    JoystickWorld::placeGroup(rig.group(group), position);
    rig.select(rig.group(group));
    rig.dial("speeddial")->setValue(200);
    rig.pair->clearRecord();
    rig.holdEnable(control);
    // First the hoists that must move are awaited, then the world settles, and only then are the
    // others checked for silence. Checking them in this loop could pass before a wrong move had
    // arrived.
    for (int i = 0; i < 3; ++i) {
        if (targets.at(i) == kTilesNoMove)
            continue;
        QTRY_VERIFY_WITH_TIMEOUT(!rig.lastMove(rig.device(i)).isEmpty(), 10000);
        QCOMPARE(rig.lastMove(rig.device(i)).value("position").toDouble(), double(targets.at(i)));
        QCOMPARE(rig.lastMove(rig.device(i)).value("speed").toDouble(), 100.0);
    }
    JoystickWorld::settle();
    for (int i = 0; i < 3; ++i) {
        if (targets.at(i) == kTilesNoMove)
            QCOMPARE(rig.moveCount(rig.device(i)), 0);
    }
}

// A member that joins the group during a push moves to the target the push
// began with; the others keep theirs although the group moved on.
void ManualControlTilesTest::groupMemberJoiningAPushGetsItsTarget()
{
    TilesRig rig;
    QVERIFY(rig.build(ManualControlTiles::Groups));
    for (int i = 0; i < 3; ++i)
        JoystickWorld::placeDevice(rig.device(i), 1050);
    Group *block = rig.group("Block");
    JoystickWorld::placeGroup(block, 1050);
    rig.select(block);
    rig.dial("speeddial")->setValue(200);
    rig.holdEnable(50);
    // Makes sure the push has begun and its target, 1100 from 1050, is fixed before the group is
    // changed.
    QTRY_VERIFY_WITH_TIMEOUT(rig.moveCount(rig.device(1)) > 0, 10000);

    // The member is added on the back end, so the mirror's group has it only after the change has
    // crossed the link; the next line waits for that.
    rig.back->groups()->first()->addDevice(rig.back->devices()->at(2), false);
    QTRY_COMPARE_WITH_TIMEOUT(block->devices().size(), 3, 10000);
    JoystickWorld::placeGroup(block, 1090); // the group moved on
    rig.pair->clearRecord();
    // A changed control during the same push sends new moves to all members: 200 * 20 / 100 = 40.
    // The enable stays held, so this is no new push.
    rig.step({JoystickRig::volts(JoystickRig::kSpeedInput, 20)});
    QTRY_VERIFY_WITH_TIMEOUT(!rig.lastMove(rig.device(2)).isEmpty(), 10000);
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(!rig.lastMove(rig.device(i)).isEmpty(), 10000);
        QCOMPARE(rig.lastMove(rig.device(i)).value("position").toDouble(), 1100.0);
        QCOMPARE(rig.lastMove(rig.device(i)).value("speed").toDouble(), 40.0);
    }
    int target = 0;
    // Asks the panel directly for the target it keeps for this group and device; the result comes
    // back through the last argument.
    QVERIFY(rig.tiles->groupTarget(block, rig.device(2), target));
    QCOMPARE(target, 1100);
}

void ManualControlTilesTest::constructChosenAxis()
{
    TilesRig rig;
    QVERIFY(rig.build(ManualControlTiles::Constructs));
    Construct *construct = rig.mirror->constructs()->first();
    rig.select(construct);
    rig.choose("Tilt (Y)");
    QCOMPARE(rig.tiles->axisChoice(), QString("tilt"));
    // Rotary: cdeg units on the object dials.
    QCOMPARE(rig.dial("speeddialObj")->unit(), QString("cdeg/s"));
    QCOMPARE(rig.dial("acceldialObj")->unit(), QString("cdeg/s²"));
    // The widget is not shown in this test. isVisibleTo() tells whether the dial would be visible
    // if the tiles were, where isVisible() would be false for everything.
    QVERIFY(rig.dial("speeddialObj")->isVisibleTo(rig.tiles.get()));
    // 500 * 20 / 100 = 100 is the speed expected after the enable below.
    rig.dial("speeddialObj")->setValue(500);
    // A setting of the construct arriving (an edit on another desk) that
    // leaves its limits as they were keeps the speed set on the dial.
    tileOf(rig.panel(), construct)->settingsChanged();
    QCOMPARE(rig.dial("speeddialObj")->value(), 500);
    rig.pair->clearRecord();
    rig.holdEnable(20);
    QCOMPARE(rig.lcd("lcdNumberObj"), 100);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.sent("construct-axis-move").isEmpty(), 10000);
    JoystickWorld::settle();
    // The enable's change is processed at once and again by the throttle.
    const QVector<QJsonObject> moves = rig.sent("construct-axis-move");
    // One or two moves are both right, depending on whether the throttle has run out yet, so the
    // loop checks each one instead of a fixed number.
    QVERIFY(moves.size() <= 2);
    for (const QJsonObject &move : moves) {
        QCOMPARE(move.value("type").toString(), QString("tilt"));
        QCOMPARE(move.value("speed").toDouble(), 100.0);
        QCOMPARE(move.value("position").toDouble(), 9000.0);
    }
    // Switching to a linear axis has to change the units of the same dials back to millimetres.
    rig.choose("X");
    QCOMPARE(rig.dial("speeddialObj")->unit(), QString("mm/s"));
}

// "All": each desk axis drives its own axis at its share of the manual
// speed; only the displays of types active in some construct show.
void ManualControlTilesTest::constructAllAxes()
{
    TilesRig rig;
    QVERIFY(rig.build(ManualControlTiles::Constructs));
    rig.select(rig.mirror->constructs()->first());
    // "all" is the choice the panel starts with; the test does not pick it.
    QCOMPARE(rig.tiles->axisChoice(), QString("all"));
    rig.pair->clearRecord();
    // Presses the enable and deflects only the tilt input. The X axis is active too and still gets
    // a move, with speed 0.
    rig.step({"port 8 0", JoystickRig::volts(JoystickRig::kTiltInput, 50)});
    QTRY_VERIFY_WITH_TIMEOUT(rig.sent("construct-axis-move").size() >= 2, 10000);
    QString speeds;
    // Only the first two moves are compared, as the throttle may send the pair again. The text
    // also fixes their order, x before tilt.
    for (const QJsonObject &move : rig.sent("construct-axis-move").mid(0, 2))
        speeds +=
            QStringLiteral("%1:%2 ").arg(move.value("type").toString()).arg(move.value("speed").toDouble());
    QCOMPARE(speeds, QString("x:0 tilt:100 "));
    const QStringList names{"xWidget", "yWidget", "zWidget", "pWidget", "tWidget", "rWidget", "cWidget"};
    for (const QString &name : names) {
        auto *display = rig.tiles->findChild<AxisDialWidget *>(name);
        QCOMPARE(display->isVisibleTo(rig.tiles.get()), name == "xWidget" || name == "tWidget");
    }
    QCOMPARE(rig.tiles->findChild<AxisDialWidget *>("tWidget")->unit(), QString("cdeg/s"));
    for (const char *hidden : {"speeddialObj", "acceldialObj", "deceldialObj", "lcdNumberObj"})
        QVERIFY(!rig.child<QWidget>(hidden)->isVisibleTo(rig.tiles.get()));
}

void ManualControlTilesTest::noSelectionHidesTheDials()
{
    TilesRig rig;
    QVERIFY(rig.build(ManualControlTiles::Devices));
    // isVisible() is true only if the parents are shown too, so the tiles have to be on screen for
    // these checks.
    rig.tiles->show();
    for (const char *name : {"speeddial", "acceldial", "deceldial", "lcdNumber"})
        QVERIFY2(!rig.child<QWidget>(name)->isVisible(), name);
    rig.select(rig.device(0));
    for (const char *name : {"speeddial", "acceldial", "deceldial", "lcdNumber"})
        QVERIFY2(rig.child<QWidget>(name)->isVisible(), name);
    rig.pair->clearRecord();
    // With the tile deselected again, holding the enable has no device to address and must send no
    // move.
    tileOf(rig.panel(), rig.device(0))->setSelected(false);
    rig.holdEnable(50);
    JoystickWorld::settle();
    QVERIFY(rig.sent("device-move").isEmpty());
}

void ManualControlTilesTest::jogKeys()
{
    TilesRig rig;
    QVERIFY(rig.build(ManualControlTiles::Devices));
    QWidget parent;
    rig.tiles->setParent(&parent);
    int parentKeys = 0;
    // Counts the key presses that reach the parent, which are those the tiles did not accept. It
    // returns false so that the parent still handles the event as usual.
    struct KeyCounter : QObject
    {
        int *count;
        explicit KeyCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++*count;
            return false;
        }
    } counter(&parentKeys);
    parent.installEventFilter(&counter);
    ScriptedPrompt prompt;

    // Shift+Up is a jog key. With nothing selected it is still used up by the tiles and does not
    // reach the parent; it only leaves a notice.
    pressKey(rig.tiles.get(), QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier);
    // In the panel's notice line: no box takes the stop key.
    QCOMPARE(prompt.calls.size(), 0);
    QCOMPARE(rig.tiles->notice(), QString("No tile selected"));
    QCOMPARE(parentKeys, 0);
    // Without Shift the Up key is no jog key and is passed on to the parent.
    pressKey(rig.tiles.get(), QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCOMPARE(parentKeys, 1);
    QCOMPARE(prompt.calls.size(), 0);

    rig.select(rig.device(0));
    rig.dial("speeddial")->setValue(300);
    rig.pair->clearRecord();
    pressKey(rig.tiles.get(), QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    // A jog runs at the full dial speed, 300, since no desk control scales it.
    QCOMPARE(rig.lcd(), 300);
    QCOMPARE(rig.tiles->notice(), QString());
    QVERIFY(rig.tiles->isJogHeld());
    QTRY_COMPARE_WITH_TIMEOUT(rig.moveCount(rig.device(0)), 1, 10000);
    // A key held down produces repeated press and release events. They must neither send another
    // move nor end the jog, or the hoist would stop and start while the key is down.
    pressKey(rig.tiles.get(), QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier, true);
    pressKey(rig.tiles.get(), QEvent::KeyRelease, Qt::Key_F9, Qt::NoModifier, true);
    JoystickWorld::settle();
    QCOMPARE(rig.moveCount(rig.device(0)), 1);
    QVERIFY(rig.sent("device-stop").isEmpty());

    pressKey(rig.tiles.get(), QEvent::KeyRelease, Qt::Key_F9, Qt::NoModifier);
    QCOMPARE(rig.lcd(), 0);
    // Every tile's device, selected or not.
    QTRY_COMPARE_WITH_TIMEOUT(rig.sent("device-stop").size(), 3, 10000);
    // The parent widget is destroyed before the rig and deletes its children. Without this line it
    // would delete the tiles, and the rig's unique_ptr would delete them a second time.
    rig.tiles->setParent(nullptr);
}

// Space with the focus on the construct side's axis list, closed or open:
// every active axis of the panel's constructs stops, the list opens not and its
// choice stays.
void ManualControlTilesTest::spaceOnTheAxisList()
{
    TilesRig rig;
    QVERIFY(rig.build(ManualControlTiles::Constructs));
    rig.select(rig.mirror->constructs()->first());
    rig.choose("Tilt (Y)");
    rig.tiles->show();
    rig.tiles->activateWindow();
    // The list can take the keyboard focus only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(rig.tiles.get(), 10000));
    auto *list = rig.child<QComboBox>("axisSelectComboBox");
    list->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(list), 10000);
    // Sends the key through the window, as the platform would, so that Qt decides who receives it:
    // the focused list or its open popup. pressKey() would skip that choice by naming the target.
    const auto space = [&](QEvent::Type type) {
        qt_handleKeyEvent(rig.tiles->windowHandle(), type, Qt::Key_Space, Qt::NoModifier,
                          QStringLiteral(" "));
        QCoreApplication::processEvents();
    };
    // The closed list comes first, so a popup wrongly opened by Space shows up in the visibility
    // check of that round.
    for (bool open : {false, true}) {
        if (open) {
            list->showPopup();
            QTRY_VERIFY_WITH_TIMEOUT(list->view()->isVisible(), 10000);
        }
        rig.pair->clearRecord();
        space(QEvent::KeyPress);
        space(QEvent::KeyRelease);
        // The two active axes of the one construct (x and tilt).
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("construct-axis-stop").size(), 2, 10000);
        JoystickWorld::settle();
        // Repeated after settling, so that the key's release cannot add further stops unnoticed.
        QCOMPARE(rig.sent("construct-axis-stop").size(), 2);
        QVERIFY(rig.sent("construct-axis-move").isEmpty());
        // Space changes nothing about the popup: closed stays closed, open stays open.
        QCOMPARE(list->view()->isVisible(), open);
        QCOMPARE(rig.tiles->axisChoice(), QString("tilt"));
    }
    list->hidePopup();
}

// A held jog whose release cannot arrive ends with the release's stop.
void ManualControlTilesTest::heldJogEndsWhenHiddenOrEnded()
{
    TilesRig rig;
    QVERIFY(rig.build(ManualControlTiles::Devices));
    rig.tiles->show();
    rig.select(rig.device(0));
    rig.select(rig.device(1));
    for (bool hide : {true, false}) {
        // The first round hides the tiles, so the second has to show them again before it can
        // start a jog.
        rig.tiles->show();
        pressKey(rig.tiles.get(), QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
        QTRY_VERIFY_WITH_TIMEOUT(rig.moveCount(rig.device(1)) > 0, 10000);
        rig.pair->clearRecord();
        if (hide)
            rig.tiles->hide();
        else
            rig.tiles->endHeldJog();
        // The jog has ended as soon as hide() or endHeldJog() returns, while the stops still have
        // to cross the link.
        QVERIFY(!rig.tiles->isJogHeld());
        // Three stops for two selected hoists: the stop goes to the device of each tile, as with a
        // normal key release.
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("device-stop").size(), 3, 10000);
        // The release when it comes sends its own stop.
        pressKey(rig.tiles.get(), QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier);
        // Three stops from the ended jog and three from the late release make six, as the record
        // is not cleared in between.
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("device-stop").size(), 6, 10000);
        rig.pair->clearRecord();
    }
}

QTEST_MAIN(ManualControlTilesTest)
#include "tst_manualcontroltiles.moc"
