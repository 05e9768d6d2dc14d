// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_motion_ui
#include "joystickrig.h"

#include "core/utils.h"
#include "framework/screenshot.h"
#include "motion/engine.h"
#include "motion/ui/customdial.h"
#include "motion/ui/manualaxiscontrolwidget.h"
#include "motion/ui/manualcontrolwidget.h"

#include <QComboBox>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>

// The stand-alone dial panels on the mirror of a back-end show: the device
// panel (list, dials from the limits, moves and stops, a departing device)
// and the axis panel (commanded speed, factor, titles, labels, units).
class ManualControlPanelsTest : public QObject
{
    Q_OBJECT

    static QString label(QWidget *panel, const char *name)
    {
        // The name must match a QLabel's object name inside the panel. findChild gives null
        // otherwise, and the result is dereferenced at once.
        return panel->findChild<QLabel *>(QLatin1String(name))->text();
    }
    static CustomDial *dial(QWidget *panel, const char *name)
    {
        return panel->findChild<CustomDial *>(QLatin1String(name));
    }
    // Selects through the combo box, so the panel reacts as it does to an operator's choice. The
    // name must be listed: findText gives -1 for an unknown one, which clears the selection
    // instead.
    static void chooseDevice(ManualControlWidget &panel, const QString &name)
    {
        auto *box = panel.findChild<QComboBox *>("comboBox");
        box->setCurrentIndex(box->findText(name));
    }

private slots:
    void initTestCase()
    {
        // Both settings are static and have to be in place before a test builds its JoystickWorld.
        Engine::setStartDelayForTests(Engine::StepByHand);
        // Every device gets a Drivers value with nothing filled in, so no driver moves it during a
        // test. Tests that need a position set it with placeDevice.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }
    // The factory is static state of Device and would otherwise stay installed after the last
    // test.
    void cleanupTestCase() { Device::setDriverFactory(nullptr); }

    // Qt Test finds rows by name: the slot ending in _data fills the table, and the slot without
    // that ending then runs once for each row.
    void axisCommandedSpeed_data();
    void axisCommandedSpeed();
    void axisSpeedFactorAndTitles_data();
    void axisSpeedFactorAndTitles();
    void axisWithoutAxisSendsNothing();
    void axisGoneIsNotUsed();
    void deviceInput_data();
    void deviceInput();
    void deviceSettingsChangeRebuildsTheList();
    void removedDeviceDropsAtOnce();
    void screenshots();
};

void ManualControlPanelsTest::axisCommandedSpeed_data()
{
    // QFETCH looks these columns up by name and type, so a change here must be repeated in the
    // test that reads them.
    QTest::addColumn<int>("axisType");
    QTest::addColumn<int>("speedDial");
    QTest::addColumn<int>("input");
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("commanded");
    QTest::addColumn<double>("target");
    QTest::addColumn<QString>("speedLabelEnd");
    // The commanded speed is dial times input percent times factor, cut to a whole number: 250 *
    // 33 / 100 = 82.5 gives 82. A positive result heads for 9000.
    QTest::newRow("250, 33, 1") << 0 << 250 << 33 << 1.0 << false << 82 << 9000.0 << "(82)mm/s";
    // Inverting flips the sign before the target is chosen, so the same input now heads for -9000.
    QTest::newRow("250, 33, 1 inverted") << 0 << 250 << 33 << 1.0 << true << -82 << -9000.0 << "(-82)mm/s";
    QTest::newRow("300, 50, 0.5 linear") << 0 << 300 << 50 << 0.5 << false << 75 << 9000.0 << "(75)mm/s";
    // The factor is limited to the range -1 to 1. Here 300 * 50 / 100 = 150 stays 150 and is not
    // doubled.
    QTest::newRow("factor 2 counts as 1") << 0 << 300 << 50 << 2.0 << false << 150 << 9000.0 << "(150)mm/s";
    // A negative factor reverses the direction as well: -3 is held at -1, so 150 becomes -150 and
    // the target changes sides.
    QTest::newRow("factor -3 counts as -1")
        << 0 << 300 << 50 << -3.0 << false << -150 << -9000.0 << "(-150)mm/s";
    // The rotary type changes the unit text, not the arithmetic: 300 * 50 / 100 * 0.5 is 75 here
    // too.
    QTest::newRow("rotary in cdeg") << 4 << 300 << 50 << 0.5 << false << 75 << 9000.0 << "(75)cdeg/s";
}

void ManualControlPanelsTest::axisCommandedSpeed()
{
    QFETCH(int, axisType);
    QFETCH(int, speedDial);
    QFETCH(int, input);
    QFETCH(double, factor);
    QFETCH(bool, invert);
    QFETCH(int, commanded);
    QFETCH(double, target);
    QFETCH(QString, speedLabelEnd);
    JoystickWorld world;
    QVERIFY(world.ready());
    Axis *axis = world.mirror->constructs()->first()->getAxis(axisType);
    ManualAxisControlWidget panel;
    // The panel is declared after the world, so it is destroyed first and its axis outlives it.
    panel.setup(0, axisType, invert, false, axis);
    QCOMPARE(dial(&panel, "acceldial")->value(), 800);
    QCOMPARE(dial(&panel, "speeddial")->unit(), axisType == 4 ? QString("cdeg/s") : QString("mm/s"));
    dial(&panel, "speeddial")->setValue(speedDial);
    // Clears what setting up has sent, so the counts below belong to the manual input alone.
    world.pair->clearRecord();
    panel.setManualInput(input, true);
    // On this panel setManualInput stores the input, and the move follows from applying it with a
    // factor.
    panel.applyManualInput(factor);
    QCOMPARE(panel.commandedSpeed(), commanded);
    QVERIFY2(label(&panel, "labelSpeed").endsWith(speedLabelEnd), qPrintable(label(&panel, "labelSpeed")));
    QTRY_COMPARE_WITH_TIMEOUT(world.sent("construct-axis-move").size(), 1, 10000);
    const QJsonObject move = world.sent("construct-axis-move").first();
    QCOMPARE(move.value("position").toDouble(), target);
    // The speed is sent without its sign. The direction is carried by the target position, so -82
    // travels as speed 82 towards -9000.
    QCOMPARE(move.value("speed").toDouble(), double(qAbs(commanded)));
    QCOMPARE(move.value("accel").toDouble(), 800.0);

    // The input value stays the same and just the flag drops. That alone has to bring the stop,
    // even with the input still away from zero.
    panel.setManualInput(input, false);
    panel.applyManualInput(factor);
    QTRY_COMPARE_WITH_TIMEOUT(world.sent("construct-axis-stop").size(), 1, 10000);
}

void ManualControlPanelsTest::axisSpeedFactorAndTitles_data()
{
    QTest::addColumn<int>("axisType");
    QTest::addColumn<bool>("speedControl");
    QTest::addColumn<int>("input");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("title");
    // With speed control the input itself becomes the factor: 40 gives 0.4. The next two rows show
    // it held within -1 and 1.
    QTest::newRow("speed control 40") << 6 << true << 40 << 0.4 << "Speed";
    QTest::newRow("speed control 150") << 6 << true << 150 << 1.0 << "Speed";
    QTest::newRow("speed control -101") << 6 << true << -101 << -1.0 << "Speed";
    QTest::newRow("type -1 speed control") << -1 << true << 40 << 0.4 << "--";
    // Without speed control the factor stays 1 whatever the input is, and the same axis type loses
    // its "Speed" title.
    QTest::newRow("circuit axis") << 6 << false << 40 << 1.0 << "--";
    QTest::newRow("pitch") << 3 << false << -70 << 1.0 << "Pitch";
}

void ManualControlPanelsTest::axisSpeedFactorAndTitles()
{
    QFETCH(int, axisType);
    QFETCH(bool, speedControl);
    QFETCH(int, input);
    QFETCH(double, factor);
    QFETCH(QString, title);
    ManualAxisControlWidget panel;
    // Factor and title come from the setup arguments and the input, so neither an axis nor a world
    // is needed.
    panel.setup(1, axisType, false, speedControl, nullptr);
    panel.setManualInput(input, true);
    QCOMPARE(panel.speedFactor(), factor);
    QCOMPARE(label(&panel, "labelAxis"), title);
}

void ManualControlPanelsTest::axisWithoutAxisSendsNothing()
{
    JoystickWorld world;
    QVERIFY(world.ready());
    world.pair->clearRecord();
    ManualAxisControlWidget panel;
    panel.setup(0, 0, false, false, nullptr);
    // Runs through a press, a release and a direct stop. Each has to cope with the null axis and
    // send nothing.
    panel.setManualInput(50, true);
    panel.applyManualInput(1);
    panel.setManualInput(50, false);
    panel.applyManualInput(1);
    panel.stopAxis();
    QCOMPARE(label(&panel, "labelPosition"), QString("--"));
    QCOMPARE(label(&panel, "labelSpeed"), QString("--"));
    QCOMPARE(label(&panel, "labelStatus"), QString());
    // The panel is never shown, so isVisible would be false for any dial. isVisibleTo tells
    // whether the dial would appear if the panel were shown.
    for (const char *name : {"speeddial", "acceldial", "deceldial"})
        QVERIFY(!dial(&panel, name)->isVisibleTo(&panel));
    // Gives a wrongly sent command time to arrive. Without the wait the empty record would prove
    // nothing.
    JoystickWorld::settle();
    QVERIFY(world.pair->toBackEnd().isEmpty());
}

// The axis goes with its construct: the panel then acts as without one.
void ManualControlPanelsTest::axisGoneIsNotUsed()
{
    JoystickWorld world;
    QVERIFY(world.ready());
    ManualAxisControlWidget panel;
    Axis *axis = world.mirror->constructs()->first()->getAxis(Axis::X);
    panel.setup(0, Axis::X, false, false, axis);
    // QPointer turns null when the axis object is destroyed, so the wait below ends at its
    // destruction and not merely at the removal of its construct.
    QPointer<Axis> watched(axis);
    world.back->removeConstruct(world.back->constructs()->first(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!watched, 10000);
    // Cleared after the removal, so that its own traffic is not taken for a command from the
    // panel.
    world.pair->clearRecord();
    QVERIFY(!panel.axis());
    panel.setManualInput(50, true);
    panel.applyManualInput(1);
    panel.setManualInput(50, false);
    panel.applyManualInput(1);
    panel.refreshDials();
    QCOMPARE(label(&panel, "labelPosition"), QString("--"));
    JoystickWorld::settle();
    QVERIFY(world.pair->toBackEnd().isEmpty());
}

void ManualControlPanelsTest::deviceInput_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("speedDial");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("lcd");
    QTest::addColumn<double>("target"); // NaN: nothing sent
    QTest::newRow("200, 50") << 0.0 << 200 << 50 << 100 << 5000.0;
    // 201 * -50 / 100 = -100.5 is cut towards zero to -100, and a negative input heads for the
    // lower limit.
    QTest::newRow("201, -50 to the minimum") << 0.0 << 201 << -50 << -100 << -1000.0;
    // An input of zero still sends a move to the upper limit, with speed 0.
    QTest::newRow("0 counts as upwards") << 0.0 << 200 << 0 << 0 << 5000.0;
    // A device already past the limit it would head for gets no move, though the display still
    // shows the speed.
    QTest::newRow("above the maximum") << 6000.0 << 200 << 50 << 100 << qQNaN();
    QTest::newRow("below the minimum") << -2000.0 << 200 << -50 << -100 << qQNaN();
}

void ManualControlPanelsTest::deviceInput()
{
    QFETCH(double, position);
    QFETCH(int, speedDial);
    QFETCH(int, input);
    QFETCH(int, lcd);
    QFETCH(double, target);
    JoystickWorld world;
    QVERIFY(world.ready());
    ManualControlWidget panel;
    panel.setup(world.mirror, 0, 0);
    QCOMPARE(panel.findChild<QComboBox *>("comboBox")->currentText(), QString("Empty"));
    QVERIFY(!dial(&panel, "speeddial")->isVisibleTo(&panel));
    chooseDevice(panel, "Hoist 2");
    QCOMPARE(panel.selectedDevice(), world.device(1));
    QCOMPARE(dial(&panel, "acceldial")->value(), 800);
    JoystickWorld::placeDevice(world.device(1), position);
    dial(&panel, "speeddial")->setValue(speedDial);
    world.pair->clearRecord();
    // Unlike the axis panel, this one sends its move straight from setManualInput, with no
    // separate apply step.
    panel.setManualInput(input, true);
    QCOMPARE(panel.findChild<QLCDNumber *>("lcdNumber")->intValue(), lcd);
    // Serves both outcomes: a forbidden move has time to show up, and so has a surplus second one
    // before the count is checked.
    JoystickWorld::settle();
    // NaN compares unequal even to itself, so the rows without a move need qIsNaN here.
    if (qIsNaN(target)) {
        QVERIFY(world.pair->toBackEnd().isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(world.moveCount(world.device(1)), 1, 10000);
    QCOMPARE(world.lastMove(world.device(1)).value("position").toDouble(), target);
    QCOMPARE(world.lastMove(world.device(1)).value("speed").toDouble(), double(qAbs(lcd)));
    panel.setManualInput(input, false);
    QTRY_COMPARE_WITH_TIMEOUT(world.sent("device-stop").size(), 1, 10000);
}

void ManualControlPanelsTest::deviceSettingsChangeRebuildsTheList()
{
    JoystickWorld world;
    QVERIFY(world.ready());
    ManualControlWidget panel;
    panel.setup(world.mirror, 0, 1);
    chooseDevice(panel, "Hoist 3");
    // Moves the dial off its initial 800, so that finding 800 again below proves the dials were
    // reloaded.
    dial(&panel, "acceldial")->setValue(100);
    world.back->devices()->at(0)->setSetting(Device::Name, "Winch 1", false);
    auto *box = panel.findChild<QComboBox *>("comboBox");
    // Entry 0 is "Empty", so the first device sits at index 1. The new name has to cross from the
    // back end to the mirror first, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(box->itemText(1), QString("Winch 1"), 10000);
    QCOMPARE(box->currentText(), QString("Hoist 3"));
    QCOMPARE(panel.selectedDevice(), world.device(2));
    QCOMPARE(dial(&panel, "acceldial")->value(), 800);
    // The last setup argument is 1 here, which brings the left-right picture in place of the
    // up-down one.
    QVERIFY(panel.findChild<QPushButton *>("imageLeftRight")->isVisibleTo(&panel));
    QVERIFY(!panel.findChild<QPushButton *>("imageUpDown")->isVisibleTo(&panel));
}

void ManualControlPanelsTest::removedDeviceDropsAtOnce()
{
    JoystickWorld world;
    QVERIFY(world.ready());
    ManualControlWidget panel;
    panel.setup(world.mirror, 0, 0);
    chooseDevice(panel, "Hoist 2");
    // Copied beforehand, since the device cannot be asked for it once it is removed.
    const QUuid uuid = world.device(1)->uuid();
    QStringList listedAtRemoval;
    auto *box = panel.findChild<QComboBox *>("comboBox");
    // Records the list while the signal is being delivered. Reading it after the wait would also
    // pass if the panel dropped the device later. Qt calls directly connected slots in connection
    // order, so connecting after setup matters.
    connect(world.mirror, &Items::deviceRemoved, this, [&] {
        for (int i = 0; i < box->count(); ++i)
            listedAtRemoval << box->itemText(i);
    });
    world.back->removeDevice(world.back->findDevice(uuid), false);
    QTRY_VERIFY_WITH_TIMEOUT(!world.mirror->findDevice(uuid), 10000);
    QCOMPARE(listedAtRemoval, (QStringList{"Empty", "Hoist 1", "Hoist 3"}));
    // The selection falls back to "Empty" and not to a neighbour, so the input below must not move
    // another hoist.
    QVERIFY(!panel.selectedDevice());
    QCOMPARE(box->currentText(), QString("Empty"));
    world.pair->clearRecord();
    panel.setManualInput(50, true);
    panel.setManualInput(50, false);
    JoystickWorld::settle();
    QVERIFY(world.pair->toBackEnd().isEmpty());
}

void ManualControlPanelsTest::screenshots()
{
    JoystickWorld world;
    QVERIFY(world.ready());
    ManualControlWidget devicePanel;
    devicePanel.setup(world.mirror, 0, 0);
    chooseDevice(devicePanel, "Hoist 1");
    dial(&devicePanel, "speeddial")->setValue(400);
    // The flag is false, so the picture shows an input of 50 without the panel being told to move.
    devicePanel.setManualInput(50, false);
    QVERIFY(saveScreenshot(&devicePanel, "manualcontrolwidget"));
    ManualAxisControlWidget axisPanel;
    axisPanel.setup(0, Axis::Tilt, false, false, world.mirror->constructs()->first()->getAxis(Axis::Tilt));
    dial(&axisPanel, "speeddial")->setValue(300);
    axisPanel.setManualInput(50, false);
    axisPanel.applyManualInput(0.5);
    QVERIFY(saveScreenshot(&axisPanel, "manualaxiscontrolwidget"));
}

// With Qt Widgets in use this main creates a QApplication, which the panels need. The moc include
// follows because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ManualControlPanelsTest)
#include "tst_manualcontrolpanels.moc"
