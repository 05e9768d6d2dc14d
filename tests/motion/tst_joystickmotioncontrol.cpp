// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_motion_ui
#include "joystickrig.h"

#include "core/showsettings.h"
#include "framework/screenshot.h"
#include "motion/engine.h"
#include "motion/ui/customdial.h"
#include "motion/ui/joystickmotioncontrol.h"
#include "motion/ui/manualcontroltiles.h"

#include <QTabWidget>

// The desk window on the mirror of a back-end show: its tabs by show type
// and the stop-and-deselect of every panel on a tab change, a window
// activation, a settings change, hiding and a lost link.
namespace {
// JoystickWorld supplies the link pair, the mirror and the mapping; this adds the window under
// test. As a member of the derived struct, the window is destroyed before the inherited objects it
// was given pointers to.
struct DeskRig : JoystickWorld
{
    std::unique_ptr<JoystickMotionControl> window;

    // Returns false when the world does not come up, so callers wrap it in QVERIFY; window stays
    // null in that case.
    bool build(int showType)
    {
        if (!ready())
            return false;
        // The show type is set before the window exists, so the constructor already sees it.
        // Clearing the record afterwards keeps traffic from the setup out of what the tests count.
        pair->mirror()->showSettings()->setShowType(showType, false);
        pair->clearRecord();
        window.reset(new JoystickMotionControl(mirror, pair->mirror()->showSettings(), mapping.get(), false));
        window->resize(1100, 700);
        return true;
    }
    QList<ManualControlTiles *> panels() const
    {
        return {window->deviceTiles(), window->groupTiles(), window->objectTiles()};
    }
    // Selects a tile on every panel.
    void selectOnEveryPanel() const
    {
        // first() needs a non-empty list, so the world must hold at least one device, one group
        // and one construct.
        tileOf(window->deviceTiles()->motionPanel(), mirror->devices()->first())->setSelected(true);
        tileOf(window->groupTiles()->motionPanel(), mirror->groups()->first())->setSelected(true);
        tileOf(window->objectTiles()->motionPanel(), mirror->constructs()->first())->setSelected(true);
    }
    int selected() const
    {
        // Sums over the three panels, including one whose tab is not shown; after
        // selectOnEveryPanel() the result is 3.
        int count = 0;
        for (ManualControlTiles *tiles : panels())
            count += tiles->motionPanel()->selectedTileCount();
        return count;
    }
};
} // namespace

class JoystickMotionControlTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Engine::setStartDelayForTests(Engine::StepByHand);
        // Every device gets a default-constructed set of drivers. The factory is static state, so
        // cleanupTestCase() takes it out again.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }
    void cleanupTestCase() { Device::setDriverFactory(nullptr); }

    void tabsByShowType_data();
    void tabsByShowType();
    void stopAndDeselect_data();
    void stopAndDeselect();
    void lostLinkDeselectsAndStopsOnReconnection();
    void screenshots();
};

void JoystickMotionControlTest::tabsByShowType_data()
{
    QTest::addColumn<int>("showType");
    QTest::addColumn<QStringList>("tabs");
    QTest::newRow("direct") << 0 << QStringList{"Device Control", "Group Control"};
    QTest::newRow("object") << 1 << QStringList{"Device Control", "Object Control"};
    QTest::newRow("other") << 2 << QStringList{"Device Control"};
}

// Construction sends no stop although it removes and adds tabs.
void JoystickMotionControlTest::tabsByShowType()
{
    QFETCH(int, showType);
    QFETCH(QStringList, tabs);
    DeskRig rig;
    QVERIFY(rig.build(showType));
    QCOMPARE(rig.window->tabTitles(), tabs);
    QCOMPARE(rig.window->windowTitle(), QString("Joystick Motion Control"));
    // Settling first gives a late message time to arrive; otherwise the emptiness check could pass
    // too early.
    JoystickWorld::settle();
    QVERIFY(rig.pair->toBackEnd().isEmpty());
}

void JoystickMotionControlTest::stopAndDeselect_data()
{
    // The text selects the branch in stopAndDeselect(). A text that matches none of the first
    // three falls through to hiding the window.
    QTest::addColumn<QString>("how");
    QTest::newRow("tab change") << "tab change";
    QTest::newRow("window activated") << "window activated";
    QTest::newRow("show settings changed") << "show settings changed";
    QTest::newRow("window hidden") << "window hidden";
}

void JoystickMotionControlTest::stopAndDeselect()
{
    QFETCH(QString, how);
    DeskRig rig;
    // Show type 0 has no Object Control tab, yet the object panel's tile must be deselected and
    // its stop sent as well.
    QVERIFY(rig.build(0));
    rig.window->show();
    rig.selectOnEveryPanel();
    QCOMPARE(rig.selected(), 3);
    rig.pair->clearRecord();
    if (how == "tab change")
        rig.window->findChild<QTabWidget *>("consoleTabs")->setCurrentIndex(1);
    else if (how == "window activated")
        rig.window->clearData();
    else if (how == "show settings changed")
        emit rig.pair->mirror()->showSettings()->settingsChanged(rig.pair->mirror()->showSettings());
    else
        rig.window->hide();
    // Deselection is checked at once, without waiting, while the stops are awaited because they
    // travel over the link.
    QCOMPARE(rig.selected(), 0);
    // Waits for at least three stops, then settles and compares exactly, so that a surplus fourth
    // stop fails the test instead of slipping in after the wait.
    QTRY_VERIFY_WITH_TIMEOUT(rig.sent("items-stop-all").size() >= 3, 10000);
    JoystickWorld::settle();
    // One per panel.
    QCOMPARE(rig.sent("items-stop-all").size(), 3);
}

// A lost link deselects every tile; one "items-stop-all" follows the
// reconnection, and a still-held enable moves nothing.
void JoystickMotionControlTest::lostLinkDeselectsAndStopsOnReconnection()
{
    DeskRig rig;
    QVERIFY(rig.build(0));
    rig.window->show();
    rig.selectOnEveryPanel();
    rig.window->deviceTiles()->findChild<CustomDial *>("speeddial")->setValue(200);
    rig.holdEnable(50);
    // The link may be cut only once moves are really flowing; otherwise the later check for no
    // moves would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(rig.moveCount(rig.device(0)) > 0, 10000);

    rig.window->setLinkConnected(false);
    QCOMPARE(rig.selected(), 0);
    // Lets messages still under way arrive before the record is cleared, so that what is counted
    // below comes from the reconnection.
    JoystickWorld::settle();
    rig.pair->clearRecord();
    rig.window->setLinkConnected(false); // a repeated report: nothing more
    rig.window->setLinkConnected(true);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sent("items-stop-all").size(), 1, 10000);
    // The speed input changes from 20 to 50 while the enable is still held. With no tile selected,
    // neither step may send a move.
    rig.step({JoystickRig::volts(JoystickRig::kSpeedInput, 20)});
    rig.step({JoystickRig::volts(JoystickRig::kSpeedInput, 50)});
    JoystickWorld::settle();
    QVERIFY(rig.sent("device-move").isEmpty());
    QCOMPARE(rig.sent("items-stop-all").size(), 1);
}

void JoystickMotionControlTest::screenshots()
{
    for (int showType : {0, 1}) {
        DeskRig rig;
        QVERIFY(rig.build(showType));
        rig.window->show();
        auto *tabs = rig.window->findChild<QTabWidget *>("consoleTabs");
        rig.selectOnEveryPanel();
        JoystickWorld::placeDevice(rig.device(0), 1200);
        // One name per tab index. The device tab looks after itself in the first pass, so for show
        // type 1 its name is empty and the loop skips it.
        const QStringList names =
            showType == 0 ? QStringList{"devices", "groups"} : QStringList{"", "objects"};
        for (int tab = 0; tab < tabs->count(); ++tab) {
            if (names.at(tab).isEmpty())
                continue;
            tabs->setCurrentIndex(tab);
            // Changing the tab deselects every tile, so the selection is made again before each
            // picture.
            rig.selectOnEveryPanel();
            QVERIFY(
                saveScreenshot(rig.window.get(), QStringLiteral("joystickmotioncontrol_") + names.at(tab)));
        }
    }
}

QTEST_MAIN(JoystickMotionControlTest)
#include "tst_joystickmotioncontrol.moc"
