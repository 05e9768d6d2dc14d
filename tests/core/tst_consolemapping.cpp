/*
 * Tests how console axes are taught to input channels, using a scripted desk in place of the
 * hardware. startMapping() arms an axis, and the next read that finds a channel at full deflection
 * ties that channel to it and stores the result under "consolemapping" in the settings.
 * MappingWorld joins desk, LabJack and mapping, and its step() changes inputs and runs one read,
 * so a test decides when data arrives. Outcomes are checked through the mapping's getters, its
 * newData signal and the stored keys. The settings outlive a mapping, so init() clears them before
 * each run.
 */
#include "core/appproperties.h"
#include "core/consolemapping.h"
#include "core/labjack.h"
#include "framework/fakedesk.h"
#include "platform/labjack/labjackdriver.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Far longer than a test lasts, so that reads come from step() and not from a timer in between.
const LabJack::Intervals kMappingManualSteps{600000, 3600000};

QVariant storedValue(const QString &key)
{
    return AppProperties::appSettings().value(key);
}
} // namespace

// A desk on the driver's stand-in, stepped by hand, with its mapping; the
// settings live in the test's private home.
class MappingWorld
{
public:
    MappingWorld()
        : labJack(std::make_unique<LabJackDriver>(FakeDesk::path()), nullptr, kMappingManualSteps),
          mapping(&labJack)
    {
        // Gives every test a first reading to start from, so later steps are seen as changes
        // against it.
        labJack.requestNewData(); // the first read
    }
    // Puts volts on an input and runs one read.
    void step(const QStringList &commands)
    {
        // All commands are given before the one read, so the mapping sees them together. Inputs
        // keep their last value from step to step, and an empty list reads a desk that has not
        // moved.
        for (const QString &command : commands)
            desk.script(command);
        labJack.requestNewData();
    }

    // The order of these members matters: the mapping holds a pointer to labJack, and labJack
    // reads the desk. Built in this order and destroyed in reverse, each one outlives what uses
    // it.
    FakeDesk desk;
    LabJack labJack;
    ConsoleMapping mapping;
};

class TestConsoleMapping : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void axisNames_data();
    void axisNames();
    void learnsTheFullyDeflectedChannel_data();
    void learnsTheFullyDeflectedChannel();
    void takingAChannelClearsOtherAxes_data();
    void takingAChannelClearsOtherAxes();
    void armingAnotherAxisRestartsTheWindow();
    void timeoutLeavesTheAxisUnmapped();
    void partialOrStrangeSettingsLoad_data();
    void partialOrStrangeSettingsLoad();
    void savedMappingIsReadBack();
    void queriesOutsideTheRangesReadZero();
    void enableButtonFollowsTheDesk();
    void lostLinkReleasesTheEnableButton();
};

void TestConsoleMapping::init()
{
    QSettings settings = AppProperties::appSettings();
    settings.clear();
    // Writes the emptied settings out at once, before a mapping loads them.
    settings.sync();
}

void TestConsoleMapping::axisNames_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<QString>("name");
    const QStringList names{"x", "y", "z", "pitch", "tilt", "rotate", "circuit", "speed"};
    for (int axis = 0; axis < names.size(); ++axis)
        QTest::addRow("%d", axis) << axis << names.at(axis);
    // Only -1, the value that stands for no axis, is called "none". Other numbers out of range get
    // the name "circuit", the same as axis 6, so a name alone does not prove that the axis exists.
    QTest::newRow("-1") << -1 << "none";
    QTest::newRow("8") << 8 << "circuit";
    QTest::newRow("-2") << -2 << "circuit";
}

void TestConsoleMapping::axisNames()
{
    QFETCH(int, axis);
    QFETCH(QString, name);
    QCOMPARE(ConsoleMapping::axisName(axis), name);
}

// The sign tells which way the axis was pushed while learning: true for the low end at 0.5 volts,
// false for the high end at 4.5. With it set, the channel's -100 becomes +100 for the axis.
void TestConsoleMapping::learnsTheFullyDeflectedChannel_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<QStringList>("deflection");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("sign");
    QTest::newRow("x backwards on channel 8") << 0 << QStringList{"volts 8 0.5"} << 8 << true;
    QTest::newRow("tilt forwards on channel 3") << 4 << QStringList{"volts 3 4.5"} << 3 << false;
    // Channel 10 is scripted first and 9 still wins, so the choice goes by channel number and not
    // by the order of the commands.
    QTest::newRow("the lower of two full channels")
        << 1 << QStringList{"volts 10 4.5", "volts 9 0.5"} << 9 << true;
    QTest::newRow("speed control on channel 10") << 7 << QStringList{"volts 10 4.5"} << 10 << false;
}

void TestConsoleMapping::learnsTheFullyDeflectedChannel()
{
    QFETCH(int, axis);
    QFETCH(QStringList, deflection);
    QFETCH(int, channel);
    QFETCH(bool, sign);
    MappingWorld world;
    world.mapping.startMapping(axis);
    QCOMPARE(world.mapping.mappingAxis(), axis);
    // Part way is not enough: learning stays armed.
    world.step({"volts 8 1.0", "volts 3 4.0"});
    QCOMPARE(world.mapping.mappingAxis(), axis);
    QVERIFY(!world.mapping.isMapped(axis));

    // Attached after the part-way step, so only signals from the learning read on are counted.
    QSignalSpy newData(&world.mapping, &ConsoleMapping::newData);
    // Channels 8 and 3 go back to the middle first, and the row's own commands follow. For the
    // first row channel 8 is thus set to 2.5 and then to 0.5, and the last value is the one read.
    world.step(QStringList{"volts 8 2.5", "volts 3 2.5"} + deflection);
    QCOMPARE(world.mapping.mappingAxis(), -1);
    QVERIFY(newData.count() >= 1);
    QCOMPARE(world.mapping.entry(axis).index, channel);
    QCOMPARE(world.mapping.entry(axis).sign, sign);
    // The taught direction reads as positive whichever end it was.
    QCOMPARE(world.mapping.axisValue(axis), 100);

    QSettings settings = AppProperties::appSettings();
    const QString name = ConsoleMapping::axisName(axis);
    QCOMPARE(settings.value("consolemapping/" + name + "/index").toInt(), channel);
    QCOMPARE(settings.value("consolemapping/" + name + "/sign").toBool(), sign);
    // Every save writes all sixteen keys.
    settings.beginGroup("consolemapping");
    // Eight axes with an index and a sign each, although only one of them is mapped here.
    QCOMPARE(settings.allKeys().size(), 16);
}

// A channel belongs to one axis at a time, with the speed control as the exception: it keeps its
// channel when another axis takes it, but clears another axis when it does the taking itself.
void TestConsoleMapping::takingAChannelClearsOtherAxes_data()
{
    QTest::addColumn<int>("holder");
    QTest::addColumn<int>("learner");
    QTest::addColumn<bool>("holderKeeps");
    QTest::newRow("y takes x's channel") << 0 << 1 << false;
    QTest::newRow("x takes the speed control's channel") << 7 << 0 << true;
    QTest::newRow("speed control takes x's channel") << 0 << 7 << false;
    QTest::newRow("circuit takes rotate's channel") << 5 << 6 << false;
}

void TestConsoleMapping::takingAChannelClearsOtherAxes()
{
    QFETCH(int, holder);
    QFETCH(int, learner);
    QFETCH(bool, holderKeeps);
    MappingWorld world;
    world.mapping.startMapping(holder);
    world.step({"volts 9 4.5"});
    QCOMPARE(world.mapping.entry(holder).index, 9);
    // Back to the middle, so that the learner is taught by a push of its own, this time towards
    // the other end.
    world.step({"volts 9 2.5"});

    world.mapping.startMapping(learner);
    world.step({"volts 9 0.5"});
    QCOMPARE(world.mapping.entry(learner).index, 9);
    QCOMPARE(world.mapping.isMapped(holder), holderKeeps);
    // Losing a channel is stored as well, as index -1, so the next start does not bring the old
    // holder back.
    QCOMPARE(storedValue("consolemapping/" + ConsoleMapping::axisName(holder) + "/index").toInt(),
             holderKeeps ? 9 : -1);
}

// Arming z while x is armed leaves x unmapped (arming cleared it) and gives
// z a whole window of its own.
void TestConsoleMapping::armingAnotherAxisRestartsTheWindow()
{
    MappingWorld world;
    world.mapping.startMapping(0);
    world.step({"volts 8 4.5"});
    world.step({"volts 8 2.5"});
    QCOMPARE(world.mapping.entry(0).index, 8);

    // Long enough that the window cannot run out during the test.
    world.mapping.setLearningWindow(600000);
    world.mapping.startMapping(0);
    // Arming drops the old mapping at once, before any new channel has been found.
    QVERIFY(!world.mapping.isMapped(0));
    // Lets part of x's window pass. With 300 ms gone at most about 599700 remain, so a larger
    // value after arming z can only come from a window that began anew.
    QTest::qWait(300);
    const int leftForX = world.mapping.learningRemaining();
    QVERIFY(leftForX > 0 && leftForX < 600000);
    world.mapping.startMapping(2);
    QCOMPARE(world.mapping.mappingAxis(), 2);
    QVERIFY(world.mapping.learningRemaining() > leftForX);
    QVERIFY(!world.mapping.isMapped(0));
    QCOMPARE(storedValue("consolemapping/x/index").toInt(), -1);

    world.step({"volts 3 4.5"});
    QCOMPARE(world.mapping.entry(2).index, 3);
    QVERIFY(!world.mapping.isMapped(0));
    // With no axis armed there is no time left to tell, and -1 says so.
    QCOMPARE(world.mapping.learningRemaining(), -1); // stopped
}

// The axis has channel 10 before it is armed again. When the window ends without a deflection,
// that channel is not restored: the axis stays unmapped, in memory and in the settings.
void TestConsoleMapping::timeoutLeavesTheAxisUnmapped()
{
    MappingWorld world;
    world.mapping.startMapping(3);
    world.step({"volts 10 4.5"});
    world.step({"volts 10 2.5"});
    QCOMPARE(world.mapping.entry(3).index, 10);

    world.mapping.setLearningWindow(50);
    world.mapping.startMapping(3);
    // The window is 50 ms; the long limit only leaves room for a slow machine and is not waited
    // out.
    QTRY_COMPARE_WITH_TIMEOUT(world.mapping.mappingAxis(), -1, 20000);
    QVERIFY(!world.mapping.isMapped(3));
    QSettings settings = AppProperties::appSettings();
    QCOMPARE(settings.value("consolemapping/pitch/index").toInt(), -1);
    QCOMPARE(settings.value("consolemapping/pitch/sign").toBool(), false);
}

// An axis is loaded only if both of its keys are present. An index beyond the channels, such as
// 12, is kept as it was read but does not count as mapped, and text that is no number gives -1.
void TestConsoleMapping::partialOrStrangeSettingsLoad_data()
{
    QTest::addColumn<QVariant>("index");
    QTest::addColumn<QVariant>("sign");
    QTest::addColumn<int>("loadedIndex");
    QTest::addColumn<bool>("mapped");
    QTest::newRow("both keys") << QVariant(9) << QVariant(true) << 9 << true;
    QTest::newRow("index without sign") << QVariant(9) << QVariant() << -1 << false;
    QTest::newRow("sign without index") << QVariant() << QVariant(true) << -1 << false;
    QTest::newRow("channel out of range kept") << QVariant(12) << QVariant(false) << 12 << false;
    QTest::newRow("index that is no number") << QVariant("eight") << QVariant(false) << -1 << false;
}

void TestConsoleMapping::partialOrStrangeSettingsLoad()
{
    QFETCH(QVariant, index);
    QFETCH(QVariant, sign);
    QFETCH(int, loadedIndex);
    QFETCH(bool, mapped);
    {
        QSettings settings = AppProperties::appSettings();
        // An invalid QVariant in the table stands for a missing key, so that key is not written.
        if (index.isValid())
            settings.setValue("consolemapping/x/index", index);
        if (sign.isValid())
            settings.setValue("consolemapping/x/sign", sign);
    }
    // Without a driver there are no readings, so what the mapping shows comes from the settings
    // alone.
    LabJack noDesk(nullptr, nullptr);
    ConsoleMapping mapping(&noDesk);
    QCOMPARE(mapping.entry(0).index, loadedIndex);
    QCOMPARE(mapping.isMapped(0), mapped);
    // Zero even for the row that is mapped, because no desk supplies a value.
    QCOMPARE(mapping.axisValue(0), 0);
}

// What one mapping stores, a second one reads back.
void TestConsoleMapping::savedMappingIsReadBack()
{
    MappingWorld world;
    world.mapping.startMapping(1);
    world.step({"volts 3 0.5"});
    // Centred before the speed control is armed, so that channel 3 cannot be learned a second
    // time.
    world.step({"volts 3 2.5"});
    world.mapping.startMapping(7);
    world.step({"volts 10 4.5"});

    // This desk has no driver either, so equal entries can only have come through the settings.
    LabJack otherDesk(nullptr, nullptr);
    ConsoleMapping second(&otherDesk);
    for (int axis = 0; axis < ConsoleMapping::AxisCount; ++axis) {
        QCOMPARE(second.entry(axis).index, world.mapping.entry(axis).index);
        QCOMPARE(second.entry(axis).sign, world.mapping.entry(axis).sign);
    }
    QCOMPARE(second.entry(1).index, 3);
    QCOMPARE(second.entry(7).index, 10);

    world.mapping.removeMapping(1);
    // A mapping reads the settings when it is built, so a new one is needed to show that the
    // removal was stored and left axis 7 alone.
    ConsoleMapping third(&otherDesk);
    QVERIFY(!third.isMapped(1));
    QCOMPARE(third.entry(7).index, 10);
}

// Queries with a number out of range answer 0 or false, and commands with one are ignored, so
// callers need not check first.
void TestConsoleMapping::queriesOutsideTheRangesReadZero()
{
    MappingWorld world;
    world.step({"volts 8 4.5", "volts 3 0.5"});
    QCOMPARE(world.mapping.channelValue(8), 100);
    QCOMPARE(world.mapping.channelValue(3), -100);
    QCOMPARE(world.mapping.channelValue(12), 0);
    QCOMPARE(world.mapping.channelValue(-1), 0);
    QCOMPARE(world.mapping.axisValue(-1), 0);
    QVERIFY(!world.mapping.isMapped(-1));
    // Out-of-range calls change nothing.
    world.mapping.startMapping(8);
    // -1 is also what mappingAxis() returns when idle; passing it arms nothing.
    world.mapping.startMapping(-1);
    world.mapping.removeMapping(9);
    QCOMPARE(world.mapping.mappingAxis(), -1);
}

void TestConsoleMapping::enableButtonFollowsTheDesk()
{
    MappingWorld world;
    QVERIFY(!world.mapping.enableButton());
    // Attached after the first read, so the counts below belong to the button alone.
    QSignalSpy newData(&world.mapping, &ConsoleMapping::newData);
    // The button pulls its line low: port 8 at 0 means pressed, at 1 released.
    world.step({"port 8 0"});
    QVERIFY(world.mapping.enableButton());
    QCOMPARE(newData.count(), 1);
    world.step({});
    QCOMPARE(newData.count(), 1); // a still desk: nothing
    world.step({"port 8 1"});
    QVERIFY(!world.mapping.enableButton());
    QCOMPARE(newData.count(), 2);
}

// The enable button is the desk's dead-man: a lost link counts as released
// at once, with one newData(), so joystick panels stop.
void TestConsoleMapping::lostLinkReleasesTheEnableButton()
{
    MappingWorld world;
    world.step({"port 8 0", "volts 8 4.5"});
    QVERIFY(world.mapping.enableButton());
    QSignalSpy newData(&world.mapping, &ConsoleMapping::newData);
    // Makes the next read fail while the button is still held down on the desk.
    world.step({"fail GoOne 1"});
    QCOMPARE(world.labJack.status, LabJackReadFailed);
    QVERIFY(!world.mapping.enableButton());
    QCOMPARE(newData.count(), 1);
    // Open attempts that fail bring nothing more.
    world.step({"fail OpenLabJack 2"});
    // The desk still has port 8 at 0, but with the link down the button must go on reading as
    // released, and no further signal may come.
    world.step({});
    QCOMPARE(newData.count(), 1);
    QVERIFY(!world.mapping.enableButton());
}

QTEST_GUILESS_MAIN(TestConsoleMapping)
#include "tst_consolemapping.moc"
