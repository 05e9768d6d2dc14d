// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_app
#include <QtTest>

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/ui/motionpanel.h"
#include "motion/ui/motiontile.h"
#include "motion/ui/scrollpanel.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

#include <memory>

// The show the panels are tested on (back end on a worker thread, served
// over the show link on loopback, mirrored by a logged-in front end):
//   Hoist 1, Hoist 2  max speed 500 / 800, min speed 10 / 20; group "Pair"
//   Hoist 3           limits 0..1000, manual 100 / 200 / 300: the device moves
//   Hoist 4           the only member of group "Block"; removed last
//   one construct     axis x active, manual deceleration 50
namespace {
// The port search, the server options and the client login all take this one constant, so the port
// found free is free on the address that is served and dialled.
const QHostAddress kAddress(QStringLiteral("127.0.35.21"));

// One command a client sent, as the back end logged it.
struct Logged
{
    QString user;
    QString command; // "device-move", "construct-axis-stop", ...
    // Parsed from the record's text. Text that is no JSON object gives an empty object, in which a
    // missing key reads as 0.0 or an empty string instead of failing.
    QJsonObject data;
};

// Finds a tile by the uuid of what it shows, because tile pointers change when a panel rebuilds
// its tiles. Returns null when the panel has no such tile; callers use the result unchecked, so
// the uuid must belong to the kind of object the panel was set up with.
MotionTile *tileOf(MotionPanel *panel, const QUuid &uuid)
{
    for (MotionTile *tile : panel->tiles()) {
        const QUuid own = tile->device()      ? tile->device()->uuid()
                          : tile->group()     ? tile->group()->uuid()
                          : tile->construct() ? tile->construct()->uuid()
                                              : QUuid();
        if (own == uuid)
            return tile;
    }
    return nullptr;
}
} // namespace

// Drives real panels against a mirrored show and judges them by their published limits and by the
// commands the back end logged. Qt Test runs the slots in the order they are declared, and they
// share one back end and one front end. A test that reorders devices or forbids movement therefore
// undoes it before it ends, and the two tests that remove or add objects stand last. Each test
// builds its own panels, so selections and moved-device lists do not carry over.
class MotionPanelTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        BackEndShow::installSimulatorDrivers();
        m_settings.reset(new AppProperties);
        // Checked first because the back end is given this directory and a path inside it.
        QVERIFY(m_dir.isValid());
        const quint16 port = TestEnv::freeTcpPort(kAddress);
        m_worker.reset(
            new WorkerBackEnd(4, m_dir.path(), loopbackServerOptions(kAddress, port, m_dir.filePath("b"))));
        // Configures the show before start() is called. No device is added here, so the indexes 0
        // to 3 rely on the back end coming up with four of them.
        m_worker->run([this] {
            Items *items = m_worker->backEnd()->show()->items();
            const QList<Device *> devices = *items->devices();
            // Neither device has both tighter limits: with both selected, the largest speed comes
            // from the first (500) and the smallest from the second (20). A panel that looked at
            // one device alone would get one of the two wrong.
            const double maxSpeeds[2] = {500, 800};
            const double minSpeeds[2] = {10, 20};
            for (int i = 0; i < 2; ++i) {
                devices.at(i)->setSetting(Device::MaxSpeed, maxSpeeds[i], false);
                devices.at(i)->setSetting(Device::MinSpeed, minSpeeds[i], false);
            }
            // No brake delays, so that a stopped device takes a reference at once.
            for (Device *device : devices) {
                device->setSetting(Device::PreMove, 0, false);
                device->setSetting(Device::PostMove, 0, false);
            }
            // The manual speed, acceleration and deceleration all differ, so a move command that
            // mixes them up fails deviceMoves. The position limits 0 and 1000 are the targets its
            // jog rows expect.
            Device *mover = devices.at(2);
            mover->setSetting(Device::MaxPosition, 1000, false);
            mover->setSetting(Device::MinPosition, 0, false);
            mover->setSetting(Device::ManualSpeed, 100, false);
            mover->setSetting(Device::ManualAccel, 200, false);
            mover->setSetting(Device::ManualDecel, 300, false);
            // The calls that follow reach the new group through last(), so each group must be
            // finished before the next is added. "Pair" stays first and "Block" last, which
            // groupBlockJog and clickingASelectedTileStops rely on.
            items->addGroup(false);
            items->groups()->last()->setName("Pair", false);
            items->groups()->last()->addDevice(devices.at(0), false);
            items->groups()->last()->addDevice(devices.at(1), false);
            items->addGroup(false);
            items->groups()->last()->setName("Block", false);
            items->groups()->last()->addDevice(devices.at(3), false);
            Construct *construct = items->addConstruct(false);
            construct->getAxis(Axis::X)->setSetting(Axis::Active, true, false);
            // Chosen below 100, the least deceleration the panel offers for an axis, so that
            // groupAndConstructSelectionLimits can see the value being raised.
            construct->getAxis(Axis::X)->setSetting(Axis::ManualDecel, 50, false);
        });
        m_worker->start();

        m_front.reset(new LoggedInClient(m_settings.get(), kAddress, port));
        m_front->logIn("designer");
        QTRY_COMPARE_WITH_TIMEOUT(m_front->access->accessType(), Access::Designer, 30000);
        // The lines below, and the tests, take devices, groups and the construct from the mirror
        // without checking for null, so they must have arrived first.
        QTRY_VERIFY_WITH_TIMEOUT(m_front->group("Block") && m_front->items()->constructs()->size() == 1,
                                 30000);
        // The settings broadcasts (250 ms after each change) reach the mirror.
        QTRY_COMPARE_WITH_TIMEOUT(m_front->device(1)->getSetting(Device::MaxSpeed).toDouble(), 800.0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_front->device(2)->getSetting(Device::ManualDecel).toDouble(), 300.0,
                                  30000);
        Construct *construct = m_front->items()->constructs()->first();
        QTRY_VERIFY_WITH_TIMEOUT(construct->getAxis(Axis::X)->isActive(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(construct->getAxis(Axis::X)->getSetting(Axis::ManualDecel).toDouble(), 50.0,
                                  30000);
    }

    void cleanupTestCase()
    {
        // The client goes first, while its server still runs, then the back end, and last the
        // settings, to which the client was given a plain pointer.
        m_front.reset();
        m_worker.reset();
        m_settings.reset();
    }

    // --- selection limits --------------------------------------------------------
    void deviceSelectionLimits()
    {
        MotionPanel panel;
        QSignalSpy published(&panel, &MotionPanel::valuesChanged);
        panel.setItems(m_front->items(), false, MotionPanel::Devices, true);
        QCOMPARE(panel.tiles().size(), 4);
        // With nothing selected the limits are the starting values of a minimum and a maximum:
        // 1000000 gives way to any smaller upper limit, -1 to any larger lower one.
        expectLimits(panel, 1000000, -1, 1000000, -1);
        QVERIFY(!published.isEmpty());

        panel.resize(600, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTest::mouseClick(panel.tiles().at(0), Qt::LeftButton);
        QTest::mouseClick(panel.tiles().at(1), Qt::LeftButton);
        QCOMPARE(panel.selectedTileCount(), 2);
        // The setup leaves the acceleration limits of the devices alone, so the expected values
        // are worked out from the mirror and not written down here.
        int maxAccel = 0, minAccel = 0;
        expectAccelLimits(0, 1, &maxAccel, &minAccel);
        // Makes sure the devices really narrow the limit; otherwise the comparison below would
        // also pass for a panel that ignored the selection.
        QVERIFY(maxAccel < 1000000);
        expectLimits(panel, 500, 20, maxAccel, minAccel);
        QVERIFY(saveScreenshot(&panel, "motionpanel-selected"));

        // Nothing selected again: the open limits, published on every change.
        published.clear();
        panel.stopAndDeselect();
        expectLimits(panel, 1000000, -1, 1000000, -1);
        QVERIFY(!published.isEmpty());
        published.clear();
        // This tile is not selected and the limits stay open, yet a settings change is still
        // published, exactly once. A construct tile behaves differently, see
        // groupAndConstructSelectionLimits.
        panel.tiles().at(3)->settingsChanged();
        QCOMPARE(published.size(), 1);
    }

    void groupAndConstructSelectionLimits()
    {
        MotionPanel groups;
        groups.setItems(m_front->items(), false, MotionPanel::Groups, false);
        // Selecting the group must give the same limits as selecting its two member devices one by
        // one: 500 and 20 for speed, and the same acceleration range.
        tileOf(&groups, m_front->group("Pair")->uuid())->setSelected(true);
        int maxAccel = 0, minAccel = 0;
        expectAccelLimits(0, 1, &maxAccel, &minAccel);
        expectLimits(groups, 500, 20, maxAccel, minAccel);

        MotionPanel constructs;
        constructs.setItems(m_front->items(), false, MotionPanel::Constructs, false);
        QSignalSpy published(&constructs, &MotionPanel::valuesChanged);
        constructs.tiles().first()->setSelected(true);
        QCOMPARE(published.size(), 1);
        // Constructs publish their limits per axis type, apart from the four scalar limits that
        // devices and groups narrow.
        const MotionPanel::AxisTypeLimits x = constructs.axisTypeLimits(Axis::X);
        QCOMPARE(x.manualDecel, 100); // 50 raised to the least deceleration
        QVERIFY(x.manualSpeed >= 1 && x.manualAccel >= 1);
        QVERIFY(x.maxSpeed >= 0 && x.minSpeed >= 0 && x.maxAccel >= 0 && x.minAccel >= 0);
        // The scalar limits stay as nothing-selected published them.
        expectLimits(constructs, 1000000, -1, 1000000, -1);
        // The raising to 100 does not reach an axis type the construct gives no limits for: type 7
        // reads 0.
        QCOMPARE(constructs.axisTypeLimits(7).manualDecel, 0);
        // A setting of the construct that leaves its limits as they were
        // publishes nothing (the dials keep what was set on them); selecting
        // it anew publishes again.
        published.clear();
        constructs.tiles().first()->settingsChanged();
        QCOMPARE(published.size(), 0);
        constructs.tiles().first()->setSelected(false);
        constructs.tiles().first()->setSelected(true);
        // One signal for the deselection and one for the selection, although the construct's own
        // settings did not change in between.
        QCOMPARE(published.size(), 2);
    }

    // --- manual moves over the link ----------------------------------------------
    void deviceMoves_data()
    {
        // Start is where the device stands before the move, value the step or position handed to
        // the panel. Target is compared only in rows that expect a command; the 0.0 in the other
        // rows is a filler.
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<double>("target");
        // A jog runs to the position limit on its side, here 1000 for up and 0 for down. From 1500
        // a jog up would have to travel down to 1000, and from -20 a jog down would travel up to
        // 0, so these two rows expect no command.
        QTest::newRow("jog up") << 500.0 << int(MotionPanel::JogUp) << 0.0 << true << 1000.0;
        QTest::newRow("jog up standing above max")
            << 1500.0 << int(MotionPanel::JogUp) << 0.0 << false << 0.0;
        QTest::newRow("jog down") << 500.0 << int(MotionPanel::JogDown) << 0.0 << true << 0.0;
        QTest::newRow("jog down standing below min")
            << -20.0 << int(MotionPanel::JogDown) << 0.0 << false << 0.0;
        // A step of 0 still sends a move, to 500 + 0 = 500. A negative step sends nothing, so it
        // cannot turn "up" into "down".
        QTest::newRow("step up 0 moves to the position")
            << 500.0 << int(MotionPanel::StepUp) << 0.0 << true << 500.0;
        QTest::newRow("step up negative") << 500.0 << int(MotionPanel::StepUp) << -5.0 << false << 0.0;
        // 500 - 120 = 380, which lies inside the limits.
        QTest::newRow("step down") << 500.0 << int(MotionPanel::StepDown) << 120.0 << true << 380.0;
        // The panel passes a typed position on as it is: the command carries 1800 although the
        // device's maximum is 1000.
        QTest::newRow("move to beyond max") << 500.0 << int(MotionPanel::MoveTo) << 1800.0 << true << 1800.0;
    }
    void deviceMoves()
    {
        QFETCH(double, start);
        QFETCH(int, mode);
        QFETCH(double, value);
        QFETCH(bool, sends);
        QFETCH(double, target);

        // Comes before the mark, so that nothing logged while the device is being placed is
        // counted as a command of the panel.
        placeDevice(2, start);
        MotionPanel panel;
        panel.setItems(m_front->items(), false, MotionPanel::Devices, true);
        Device *mover = m_front->device(2);
        tileOf(&panel, mover->uuid())->setSelected(true);
        const quint64 mark = logMark();
        QLineEdit speed, accel, decel;
        speed.setText("250");
        // Only the speed field is filled. The empty fields fall back to the device's manual
        // values, which is why 200 and 300 are expected below next to the typed 250 that replaces
        // the manual speed of 100.
        panel.manualMove(mode, true, &speed, &accel, &decel, value);
        const QList<Logged> logged = commandsAfter(mark);
        // Checked before the branch on sends: the device counts as moved even when the jog was
        // refused and no command went out.
        QCOMPARE(panel.movedDevices(), QList<Device *>{mover});
        if (!sends) {
            QVERIFY(logged.isEmpty());
            return;
        }
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().command, QStringLiteral("device-move"));
        QCOMPARE(logged.first().user, QStringLiteral("designer"));
        QCOMPARE(logged.first().data.value("position").toDouble(), target);
        // The typed speed; the device's own acceleration and deceleration.
        QCOMPARE(logged.first().data.value("speed").toDouble(), 250.0);
        QCOMPARE(logged.first().data.value("accel").toDouble(), 200.0);
        QCOMPARE(logged.first().data.value("decel").toDouble(), 300.0);

        // A fresh mark keeps the move command out of the list, so that exactly one stop remains.
        const quint64 beforeStop = logMark();
        panel.stopMovedDevices();
        const QList<Logged> stops = commandsAfter(beforeStop);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops.first().command, QStringLiteral("device-stop"));
    }

    void typedFieldThatIsNoNumberMovesNothing_data()
    {
        QTest::addColumn<bool>("useTyped");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");
        // The fields are checked even with typed values switched off, so "abc" still blocks the
        // move.
        QTest::newRow("speed, typed values off")
            << false << QStringList{"abc", "", ""} << "Field manual speed is not a number";
        // The first two fields are good numbers, so the message must name the third; "1e" lacks
        // the digits of its exponent.
        QTest::newRow("decel") << true << QStringList{"10", "20", "1e"}
                               << "Field manual decel is not a number";
        // Two fields are bad, but one message is expected, for the first of them in the order
        // speed, accel, decel. The empty speed is no error, as an empty field means the device's
        // own value.
        QTest::newRow("accel not finite")
            << true << QStringList{"", "inf", "x"} << "Field manual accel is not a number";
    }
    void typedFieldThatIsNoNumberMovesNothing()
    {
        QFETCH(bool, useTyped);
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        // Records the panel's message in calls, so that its number and text can be compared after
        // the move was refused.
        ScriptedPrompt prompt;
        MotionPanel panel;
        panel.setItems(m_front->items(), false, MotionPanel::Devices, true);
        tileOf(&panel, m_front->device(2)->uuid())->setSelected(true);
        QLineEdit speed(fields.at(0)), accel(fields.at(1)), decel(fields.at(2));
        const quint64 mark = logMark();
        panel.manualMove(MotionPanel::JogUp, useTyped, &speed, &accel, &decel, 0);
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.first().text, message);
        QVERIFY(commandsAfter(mark).isEmpty());
    }

    void groupBlockJog_data()
    {
        QTest::addColumn<double>("block");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("target");
        // With block activated, a jog goes to a block boundary and not to the end of the range.
        // Boundaries lie at offset + n * block: for 100 and 0 the neighbours of 250 are 200 and
        // 300.
        QTest::newRow("250 up") << 100.0 << 0.0 << 250.0 << int(MotionPanel::JogUp) << 300.0;
        QTest::newRow("250 down") << 100.0 << 0.0 << 250.0 << int(MotionPanel::JogDown) << 200.0;
        // 300 is only 1 ahead of 299, and the jog is expected to pass it and run to the next
        // boundary, 400.
        QTest::newRow("299 up") << 100.0 << 0.0 << 299.0 << int(MotionPanel::JogUp) << 400.0;
        // With offset 250 and block 1000 the boundaries are 1250, 2250, 3250 and so on, so 2500
        // goes up to 3250 and down to 2250. Without the offset they would be 3000 and 2000.
        QTest::newRow("offset 250 up") << 1000.0 << 250.0 << 2500.0 << int(MotionPanel::JogUp) << 3250.0;
        QTest::newRow("offset 250 down") << 1000.0 << 250.0 << 2500.0 << int(MotionPanel::JogDown) << 2250.0;
    }
    void groupBlockJog()
    {
        QFETCH(double, block);
        QFETCH(double, offset);
        QFETCH(double, position);
        QFETCH(int, mode);
        QFETCH(double, target);

        m_worker->run([&] {
            // "Block" is the last group because the setup adds it second and the test that adds
            // another group runs later.
            Group *group = m_worker->backEnd()->show()->items()->groups()->last();
            group->setBlockValue(block, false);
            group->setBlockOffset(offset, false);
            group->setBlockActive(true, false);
        });
        placeDevice(3, position);
        Group *group = m_front->group("Block");
        // The panel works on the mirror, so the block settings and the position must all have
        // arrived there before the jog, or the target would be computed from the previous row's
        // values.
        QTRY_VERIFY_WITH_TIMEOUT(group->isBlockActive() && group->blockValue() == block &&
                                     group->blockOffset() == offset && group->position() == int(position),
                                 30000);

        MotionPanel panel;
        panel.setItems(m_front->items(), false, MotionPanel::Groups, true);
        tileOf(&panel, group->uuid())->setSelected(true);
        const quint64 mark = logMark();
        panel.jogSelected(mode, 400, 500, 600, 0);
        const QList<Logged> logged = commandsAfter(mark);
        // A group is moved by one command per member device; "Block" has a single member, so one
        // command is expected.
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().command, QStringLiteral("device-move"));
        QCOMPARE(logged.first().data.value("position").toDouble(), target);
        QCOMPARE(logged.first().data.value("speed").toDouble(), 400.0);
        // Ends the move of this row, so that the device is not left travelling when the next row
        // places it.
        panel.stopMovedDevices();
    }

    void groupWithoutAllowedMovementDoesNotMove()
    {
        Group *pair = m_front->group("Pair");
        pair->setAllowMovement(false, true);
        QTRY_VERIFY_WITH_TIMEOUT(!pair->allowMovement(), 30000);
        MotionPanel panel;
        panel.setItems(m_front->items(), false, MotionPanel::Groups, true);
        MotionTile *tile = tileOf(&panel, pair->uuid());
        // A child widget counts as invisible while its window is hidden, so the panel must be on
        // screen before the hidden tile proves anything.
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(!tile->isVisible());
        // Selecting in code still works on the hidden tile. The jog itself must therefore leave
        // the group out, both from the commands and from the moved devices.
        tile->setSelected(true);
        const quint64 mark = logMark();
        panel.jogSelected(MotionPanel::JogUp, 100, 100, 100, 0);
        QVERIFY(commandsAfter(mark).isEmpty());
        QVERIFY(panel.movedDevices().isEmpty());
        // Restored for the tests after this one: clickingASelectedTileStops clicks on this group's
        // tile, which has to be visible again.
        pair->setAllowMovement(true, true);
        QTRY_VERIFY_WITH_TIMEOUT(pair->allowMovement(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(tile->isVisible(), 30000);
    }

    // --- stops -----------------------------------------------------------------
    void clickingASelectedTileStops_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("stops");
        // The strings have the form describe() builds. A group is stopped through each of its
        // member devices, a construct through its axis, here the active x.
        QTest::newRow("device") << int(MotionPanel::Devices) << QStringList{"device-stop Hoist 1"};
        QTest::newRow("group") << int(MotionPanel::Groups)
                               << QStringList{"device-stop Hoist 1", "device-stop Hoist 2"};
        QTest::newRow("construct") << int(MotionPanel::Constructs) << QStringList{"construct-axis-stop x"};
    }
    void clickingASelectedTileStops()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, stops);
        MotionPanel panel;
        panel.setItems(m_front->items(), false, kind, true);
        panel.resize(800, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The first tile of each kind is Hoist 1, "Pair" or the construct, matching the rows
        // above.
        MotionTile *tile = panel.tiles().first();
        QTest::mouseClick(tile, Qt::LeftButton);
        QVERIFY(tile->isSelected());
        const quint64 mark = logMark();
        QVERIFY(commandsAfter(mark).isEmpty());
        QTest::mouseClick(tile, Qt::LeftButton);
        QVERIFY(!tile->isSelected());
        QCOMPARE(describe(commandsAfter(mark)), stops);
    }

    void stopAllTilesStopsEveryTile()
    {
        MotionPanel panel;
        panel.setItems(m_front->items(), false, MotionPanel::Devices, true);
        const quint64 mark = logMark();
        // Nothing is selected and this panel has moved nothing, so the four stops come from the
        // tiles alone, in tile order.
        panel.stopAllTiles();
        QCOMPARE(describe(commandsAfter(mark)), (QStringList{"device-stop Hoist 1", "device-stop Hoist 2",
                                                             "device-stop Hoist 3", "device-stop Hoist 4"}));
    }

    void stopAndDeselectStopsMovedDevicesThenTheSelection()
    {
        MotionPanel panel;
        panel.setItems(m_front->items(), false, MotionPanel::Devices, true);
        panel.tiles().at(0)->setSelected(true);
        panel.tiles().at(1)->setSelected(true);
        // The move serves to fill the panel's list of moved devices; the target is simply where
        // the first device already stands.
        panel.jogSelected(MotionPanel::MoveTo, 100, 100, 100, m_front->device(0)->position());
        const quint64 mark = logMark();
        panel.stopAndDeselect();
        QCOMPARE(panel.selectedTileCount(), 0);
        // Both devices are in the moved list and in the selection, so each is stopped twice: first
        // the pass over the moved devices, then the pass over the selected tiles.
        QCOMPARE(describe(commandsAfter(mark)), (QStringList{"device-stop Hoist 1", "device-stop Hoist 2",
                                                             "device-stop Hoist 1", "device-stop Hoist 2"}));
        // The list is kept: the window may stop the same devices again.
        QCOMPARE(panel.movedDevices().size(), 2);
    }

    void reorderRebuildsUnselectedAndStopsNothing()
    {
        MotionPanel panel;
        panel.setItems(m_front->items(), false, MotionPanel::Devices, true);
        QSignalSpy published(&panel, &MotionPanel::valuesChanged);
        panel.tiles().at(0)->setSelected(true);
        panel.tiles().at(1)->setSelected(true);
        // The old tile pointers are kept for comparison only. The rebuild replaces the tiles, so
        // these must not be dereferenced afterwards.
        const QList<MotionTile *> before = panel.tiles();
        const QUuid first = m_front->device(0)->uuid();
        const quint64 mark = logMark();
        // Moves the first device from index 0 to 2, giving the order Hoist 2, Hoist 3, Hoist 1,
        // Hoist 4.
        m_worker->run([this] {
            Items *items = m_worker->backEnd()->show()->items();
            items->reorderDevice(items->devices()->first(), 0, 2, false);
        });
        QTRY_COMPARE_WITH_TIMEOUT(m_front->device(2)->uuid(), first, 30000);
        // The mirror having the new order is not enough; the panel's tiles are waited for
        // separately.
        QTRY_COMPARE_WITH_TIMEOUT(panel.tiles().at(2)->device(), m_front->device(2), 30000);
        QCOMPARE(panel.tiles().size(), 4);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!before.contains(panel.tiles().at(i)));
            QCOMPARE(panel.tiles().at(i)->device(), m_front->device(i));
            QVERIFY(!panel.tiles().at(i)->isSelected());
        }
        // Two tiles were selected before the rebuild. Losing the selection this way must not stop
        // their devices, unlike a deselection by click or stopAndDeselect().
        QVERIFY(commandsAfter(mark).isEmpty());
        expectLimits(panel, 1000000, -1, 1000000, -1);
        QVERIFY(!published.isEmpty());

        // Puts the device back at index 0, because the other tests address devices by their index
        // and expect the original names there.
        m_worker->run([this] {
            Items *items = m_worker->backEnd()->show()->items();
            items->reorderDevice(items->devices()->at(2), 2, 0, false);
        });
        QTRY_COMPARE_WITH_TIMEOUT(m_front->device(0)->uuid(), first, 30000);
    }

    void scrollBarDragDeselectsAndStops()
    {
        MotionPanel panel;
        panel.setItems(m_front->items(), false, MotionPanel::Devices, true);
        // Small enough that the four tiles do not fit, so the scroll bar gets a range. Without one
        // there would be no handle to drag.
        panel.resize(150, 140);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.tiles().at(1)->setSelected(true);
        QScrollBar *bar = panel.findChild<ScrollPanel *>()->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 10000);

        const quint64 mark = logMark();
        // The option is filled by hand because the scroll bar's own initStyleOption() is
        // protected. The style needs range, value and page step to tell where the handle lies, and
        // the press must hit the handle to start a drag.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        const QRect handle =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        QVERIFY(handle.isValid());
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, handle.center());
        // Built by hand so that the move carries the held left button, which makes it a drag, 20
        // pixels down from the middle of the handle.
        QMouseEvent drag(QEvent::MouseMove, handle.center() + QPoint(0, 20), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &drag);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, handle.center() + QPoint(0, 20));
        QCOMPARE(panel.selectedTileCount(), 0);
        QCOMPARE(describe(commandsAfter(mark)), QStringList{"device-stop Hoist 2"});
    }

    void keysAreLeftToTheWindow()
    {
        MotionPanel panel;
        panel.setItems(m_front->items(), false, MotionPanel::Devices, true);
        QList<QWidget *> targets{&panel, panel.findChild<ScrollPanel *>()};
        for (QWidget *target : targets) {
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent key(type, Qt::Key_Up, Qt::ShiftModifier);
                // Starts from an accepted event, so that a widget which does nothing to it fails
                // the test: the key must be actively ignored to pass on to the window.
                key.accept();
                QApplication::sendEvent(target, &key);
                QVERIFY(!key.isAccepted());
            }
        }
    }

    // Last: removes Hoist 4 from the show.
    void movedDevicesRemovedFromTheShowAreNotStopped()
    {
        MotionPanel devices;
        devices.setItems(m_front->items(), false, MotionPanel::Devices, true);
        MotionPanel groups;
        groups.setItems(m_front->items(), false, MotionPanel::Groups, true);
        Device *kept = m_front->device(2);
        Device *removed = m_front->device(3);
        // Kept apart from the pointer, which becomes invalid once the device is deleted.
        const QUuid removedUuid = removed->uuid();
        tileOf(&devices, kept->uuid())->setSelected(true);
        tileOf(&devices, removedUuid)->setSelected(true);
        tileOf(&groups, m_front->group("Block")->uuid())->setSelected(true);
        // Hoist 4 is moved through both panels, as a device in one and as the member of "Block" in
        // the other, so both lists hold it when it is removed.
        devices.jogSelected(MotionPanel::MoveTo, 100, 100, 100, 300);
        groups.jogSelected(MotionPanel::MoveTo, 100, 100, 100, 300);
        QCOMPARE(devices.movedDevices(), (QList<Device *>{kept, removed}));
        QCOMPARE(groups.movedDevices(), QList<Device *>{removed});

        // Becomes null when the device object is destroyed, which shows the deletion without
        // touching the object.
        QPointer<Device> gone(removed);
        m_front->items()->removeDevice(removed, true);
        QTRY_COMPARE_WITH_TIMEOUT(m_front->items()->devices()->size(), 3, 30000);
        // Compared without waiting: as soon as the mirror's device list is shorter, both panels
        // must have dropped the tile and the list entry, since the device object may be deleted
        // soon after.
        QCOMPARE(devices.tiles().size(), 3);
        QCOMPARE(devices.movedDevices(), QList<Device *>{kept});
        QVERIFY(groups.movedDevices().isEmpty());
        // The removed device is deleted while the panels' lists still held it.
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 30000);

        const quint64 mark = logMark();
        // Must reach only the kept device. A leftover entry for Hoist 4 would show up as another
        // line, or be used after its deletion.
        devices.stopMovedDevices();
        groups.stopMovedDevices();
        QCOMPARE(describe(commandsAfter(mark)), QStringList{"device-stop Hoist 3"});
    }

    void tilesFollowAddedObjects()
    {
        MotionPanel devices;
        devices.setItems(m_front->items(), false, MotionPanel::Devices, true);
        MotionPanel groups;
        groups.setItems(m_front->items(), false, MotionPanel::Groups, true);
        // Read from the mirror and not written as a number, because the test before this one
        // removed a device.
        const int deviceCount = m_front->items()->devices()->size();
        m_front->items()->addDevice(true);
        m_front->items()->addGroup(true);
        QTRY_COMPARE_WITH_TIMEOUT(devices.tiles().size(), deviceCount + 1, 30000);
        // The new device is appended, so its tile comes last as well.
        QCOMPARE(devices.tiles().last()->device(), m_front->items()->devices()->last());
        // "Pair", "Block" and the new one (which reaches the front end's
        // items through the back end, maybe after the device).
        QTRY_COMPARE_WITH_TIMEOUT(m_front->items()->groups()->size(), 3, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(groups.tiles().size(), 3, 30000);
        QCOMPARE(groups.tiles().last()->group(), m_front->items()->groups()->last());
    }

private:
    void expectLimits(const MotionPanel &panel, int maxSpeed, int minSpeed, int maxAccel, int minAccel)
    {
        QCOMPARE(panel.maxSpeed(), maxSpeed);
        QCOMPARE(panel.minSpeed(), minSpeed);
        QCOMPARE(panel.maxAccel(), maxAccel);
        QCOMPARE(panel.minAccel(), minAccel);
    }

    QList<Logger::CommandLogRecord> records() const
    {
        // Covers the newest 1000 records, oldest first as logMark() takes the last one as the
        // newest. A test that logs more than that between its mark and the reading would lose the
        // earliest.
        return m_worker->backEnd()->logger()->newestCommandRecords(1000);
    }

    // The number of the newest record, after every command sent so far has
    // reached the back end (a marker command closes the queue).
    quint64 logMark()
    {
        // The marker's own record is already included in the number returned, so it falls before
        // the mark.
        flush();
        const QList<Logger::CommandLogRecord> all = records();
        return all.isEmpty() ? 0 : all.last().number;
    }

    // Sends a marker command and waits until the back end logged it: every
    // command sent before it has been logged too.
    void flush()
    {
        // The counter keeps growing over all tests, so an earlier record cannot be mistaken for
        // this marker: "marker 1" does not contain "marker 10", and "marker 1" was looked up long
        // before 10 was sent.
        const QString marker = QStringLiteral("marker %1").arg(++m_markers);
        m_front->mirror->showSettings()->setName(marker, true);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The log is read anew on each poll, until the marker appears or the time runs
                // out.
                for (const Logger::CommandLogRecord &record : records()) {
                    if (record.data.contains(marker))
                        return true;
                }
                return false;
            }(),
            30000);
    }

    // The client commands logged after mark, marker commands left out;
    // after a flush.
    QList<Logged> commandsAfter(quint64 mark)
    {
        // Lets commands that are still under way arrive first. Without it, an empty result could
        // just mean that they were not logged yet.
        flush();
        QList<Logged> logged;
        for (const Logger::CommandLogRecord &record : records()) {
            if (record.number <= mark || record.user.startsWith(QLatin1String("[BRX")))
                continue;
            // Joins group and command with hyphens, so "set name" in the group "showsettings"
            // becomes "showsettings-set-name". The copy is needed because replace() changes the
            // string in place and the record is const.
            const QString command =
                record.group + QLatin1Char('-') + QString(record.command).replace(' ', '-');
            // Drops the markers by command and not by their text, so a test cannot observe a
            // renaming of the show through this list.
            if (command == QLatin1String("showsettings-set-name"))
                continue;
            logged.append({record.user, command, QJsonDocument::fromJson(record.data.toUtf8()).object()});
        }
        return logged;
    }

    // "device-stop <device name>" or "construct-axis-stop <axis type>", for
    // the stops among the commands.
    QStringList describe(const QList<Logged> &logged) const
    {
        QStringList lines;
        // Nothing is filtered out: an unexpected device-move gets its own line too and makes the
        // comparison with the expected stops fail.
        for (const Logged &entry : logged) {
            QString subject = entry.data.value("type").toString();
            if (entry.command.startsWith(QLatin1String("device-"))) {
                // The log holds only the uuid, so the name is looked up in the mirror. A device
                // that has been removed from the show appears as "<gone>".
                Device *device =
                    m_front->items()->findDevice(Utils::textToUuid(entry.data.value("uuid").toString()));
                subject = device ? device->getSetting(Device::Name).toString() : QStringLiteral("<gone>");
            }
            lines << entry.command + QLatin1Char(' ') + subject;
        }
        return lines;
    }

    // Stops the device and references it to position on the back end (a
    // simulated drive takes a reference only once its brake is applied
    // again, so it is repeated) until the mirror shows it there, standing.
    void placeDevice(int index, double position)
    {
        // The lambdas here capture index and position by reference and so depend on run()
        // returning only after they have finished.
        m_worker->run(
            [&] { m_worker->backEnd()->show()->items()->devices()->at(index)->stop(QUuid(), false); });
        QElapsedTimer clock;
        clock.start();
        Device *mirrored = m_front->device(index);
        // The comparison is exact, which suits the whole-number positions the tests use. They may
        // lie outside the position limits, as 1500 and -20 do for Hoist 3.
        while (clock.elapsed() < 60000 && (mirrored->position() != position || mirrored->speed() != 0.0)) {
            m_worker->run([&] {
                m_worker->backEnd()->show()->items()->devices()->at(index)->reference(position, false);
            });
            // Waits with the event loop running, so that the mirror can take in the new position
            // between two attempts.
            QTest::qWait(200);
        }
        // The loop also ends after 60 seconds without success; these comparisons turn that into a
        // failure.
        QCOMPARE(mirrored->position(), position);
        QCOMPARE(mirrored->speed(), 0.0);
    }

    // The accel limits of devices first..last of the mirror.
    void expectAccelLimits(int first, int last, int *maxAccel, int *minAccel) const
    {
        *maxAccel = 1000000;
        *minAccel = -1;
        // Both ends are included. Starting from the open limits, the smallest maximum and the
        // largest minimum remain, cut to whole numbers because the panel's limits are int.
        for (int i = first; i <= last; ++i) {
            *maxAccel = qMin(*maxAccel, int(m_front->device(i)->getSetting(Device::MaxAccel).toDouble()));
            *minAccel = qMax(*minAccel, int(m_front->device(i)->getSetting(Device::MinAccel).toDouble()));
        }
    }

    // Members are destroyed in reverse order, so even without cleanupTestCase() the client goes
    // before the back end, and the back end before its directory.
    std::unique_ptr<AppProperties> m_settings;
    QTemporaryDir m_dir;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_front;
    int m_markers = 0;
};

// Creates the application object the widgets need and runs the slots. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(MotionPanelTest)
#include "tst_motionpanel.moc"
