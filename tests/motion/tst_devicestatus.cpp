/*
 * Feeds hand-built status records into a Device and checks the level, text, signals and log lines
 * that come out. Tests that need a device get it from make(), which stores the wanted drivers in
 * the static s_drivers before constructing; the driver factory registered once in initTestCase()
 * reads that static, so the order matters. Records go straight into the device's slots, and
 * results are read back through getters and signal spies created just before the step under test.
 * The later tests follow what a status change does to motion: universal timers, delayed moves,
 * simulator limits and the end of the link thread.
 */
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "motion/device.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"

#include <atomic>
#include <memory>

// The status half of a device: how drive and simulator records become its
// level, text, signals and log lines, going offline, and the switch between
// drive link and simulator. The status slots are called directly with the
// records the drive link and the simulator would send.
class DeviceStatusTest : public QObject
{
    Q_OBJECT

    enum DriverSet { NoDrivers = 0, WithLink = 1, WithSimulator = 2 };
    // Bit mask of DriverSet values. It is static because the factory receives nothing but the
    // device and so has no other way to learn which drivers a test wants.
    static int s_drivers;

    static std::unique_ptr<Device> make(int drivers, ShowSettings *settings = nullptr)
    {
        // Has to be set before the constructor call below, or the factory would attach the drivers
        // of the previous test.
        s_drivers = drivers;
        return std::unique_ptr<Device>(new Device(nullptr, QStringLiteral("Hoist 1"), false, settings,
                                                  QStringLiteral("127.0.31.251"), 502, QString()));
    }
    // All arguments are qint32, so a swapped pair compiles silently: alarm comes before state, and
    // load is last although the record fills it third.
    static MotionModbus::StatusData words(qint32 position, qint32 speed, qint32 alarm, qint32 state,
                                          qint32 load = 0)
    {
        MotionModbus::StatusData s;
        s.position = position;
        s.speed = speed;
        s.load = load;
        s.alarmWord = alarm;
        s.stateWord = state;
        return s;
    }
    // Status lines, "KX-NET" to the device.
    static QStringList statusLines(const QSignalSpy &spy)
    {
        // Keeps the third argument, the text, of log calls whose first two arguments match. The
        // name "Hoist 1" is the one make() passes, so the two must change together.
        QStringList lines;
        for (const QList<QVariant> &call : spy) {
            if (call.at(0).toString() == QLatin1String("KX-NET") &&
                call.at(1).toString() == QLatin1String("Device: Hoist 1"))
                lines << call.at(2).toString();
        }
        return lines;
    }

private slots:
    void initTestCase()
    {
        Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            // The bits are tested separately, so a set may hold both drivers; NoDrivers passes
            // both tests by and attaches nothing.
            if (s_drivers & WithLink)
                drivers.link = new MotionModbus(device, QStringLiteral("127.0.31.251"), 502, 1, 20);
            if (s_drivers & WithSimulator)
                drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
    }

    // The rows pin the precedence of the levels: an error beats motion, motion beats a warning,
    // and a warning beats rest. A warning at rest emits error() as well, while the same kind of
    // bit during motion does not.
    void levelAndText_data()
    {
        QTest::addColumn<qint32>("alarm");
        QTest::addColumn<qint32>("state");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error"); // error emitted

        QTest::newRow("DMH only") << 0x10 << 0 << int(Utils::StatusWarning) << "DMH (FASTSTOP2)" << true;
        // Level and text are worked out independently: a bit can raise the level to Error and
        // still add no word, which leaves the fallback "OK".
        QTest::newRow("bit 5 has no word") << 0x20 << 0 << int(Utils::StatusError) << "OK" << true;
        QTest::newRow("estop while moving")
            << 0x10000 << 0x500 << int(Utils::StatusError) << "ESTOP | MOVING UP | ACCEL" << true;
        QTest::newRow("moving up, accelerating")
            << 0 << 0x500 << int(Utils::StatusActive) << "MOVING UP | ACCEL" << false;
        // 0x1C0010 sets bits 4, 18, 19 and 20, giving four alarm words; 0x800 adds CRUISING.
        // Motion turns what would be a warning into Active, so no error is emitted.
        QTest::newRow("warning bits while moving")
            << 0x1C0010 << 0x800 << int(Utils::StatusActive)
            << "DMH (FASTSTOP2) | DISABLED | LOCAL CONTROL | REMOTE CONTROL | CRUISING" << false;
        QTest::newRow("soft up") << 0 << 0x1 << int(Utils::StatusInfo) << "SOFT UP" << false;
        // 0x3F07 sets bits 8 to 13 and 0 to 2. The six motion words of the high byte are listed
        // before the three words of the low bits.
        QTest::newRow("state order") << 0 << 0x3F07 << int(Utils::StatusActive)
                                     << "MOVING UP | MOVING DOWN | ACCEL | CRUISING | DECEL | BRAKING | "
                                        "SOFT UP | SOFT DOWN | LIMITS BYPASSED"
                                     << false;
        QTest::newRow("alarm order") << qint32(0x40000003) << 0x2 << int(Utils::StatusError)
                                     << "INHIBIT UP | INHIBIT DOWN | DIGILOCK | SOFT DOWN" << true;
        // The literal does not fit a signed int, so without the cast it would be unsigned and not
        // match the column's type. A state bit that is not motion still makes the level Info.
        QTest::newRow("bit 31 of a drive has no word")
            << 0 << qint32(0x80000000) << int(Utils::StatusInfo) << "OK" << false;
        // Even all-zero words count as a change on a fresh device: this row, too, expects one
        // alarm signal and one update from its first record.
        QTest::newRow("at rest") << 0 << 0 << int(Utils::StatusOK) << "OK" << false;
    }
    void levelAndText()
    {
        QFETCH(qint32, alarm);
        QFETCH(qint32, state);
        QFETCH(int, level);
        QFETCH(QString, text);
        QFETCH(bool, error);

        auto device = make(NoDrivers);
        QSignalSpy errors(device.get(), &Device::error);
        QSignalSpy alarms(device.get(), &Device::statusAlarmsUpdate);
        QSignalSpy updates(device.get(), &Device::statusUpdate);
        device->modbusStatusUpdated(words(0, 0, alarm, state));
        QCOMPARE(device->status(), level);
        QCOMPARE(device->info(), text);
        QCOMPARE(errors.count(), error ? 1 : 0);
        QCOMPARE(alarms.count(), 1);
        QCOMPARE(updates.count(), 1);
        QCOMPARE(Device::statusText(alarm, state, false), text);

        // The same record again changes nothing and emits nothing.
        device->modbusStatusUpdated(words(0, 0, alarm, state));
        QCOMPARE(alarms.count(), 1);
        QCOMPARE(updates.count(), 1);
    }

    // The texts are kept per combination of words: the same words of a
    // drive and of the simulator, bits without a word, and more
    // combinations than are kept at once all give their own text.
    void textsOfManyCombinations()
    {
        // Asks for the same words with the flag off, on and off again, so a kept text that ignored
        // the flag would show up in the second or third line.
        QCOMPARE(Device::statusText(0, qint32(0x80000000), false), QStringLiteral("OK"));
        QCOMPARE(Device::statusText(0, qint32(0x80000000), true), QStringLiteral("SIMULATION"));
        QCOMPARE(Device::statusText(0, qint32(0x80000000), false), QStringLiteral("OK"));
        QCOMPARE(Device::statusText(0x20, 0x4000, false), QStringLiteral("OK"));
        QCOMPARE(Device::statusText(0, qint32(0x80000500), true),
                 QStringLiteral("MOVING UP | ACCEL | SIMULATION"));
        // The flag alone adds no word; it takes bit 31 together with the flag to give SIMULATION.
        QCOMPARE(Device::statusText(0, 0x500, true), QStringLiteral("MOVING UP | ACCEL"));
        // The second round asks for every combination again, after many others have been requested
        // in between.
        for (int round = 0; round < 2; ++round) {
            for (int alarm = 0; alarm < 600; ++alarm) {
                // Values 0 to 599 shifted by 8 reach bits 8 to 17. For alarm 5 the word is 0x500,
                // bits 8 and 10, so the text is "X GROOVE | OVERLOAD | MOVING UP".
                const QString text = Device::statusText(alarm << 8, 0x100, false);
                QStringList words;
                for (int bit = 8; bit < 18; ++bit) {
                    // Indexed by bit minus 8. The null entry is bit 9, which has no word, so alarm
                    // 2 gives the same text as alarm 0.
                    static const char *const names[] = {"X GROOVE", nullptr,     "OVERLOAD", "UNDERLOAD",
                                                        "HARD UP",  "HARD DOWN", "ULT UP",   "ULT DOWN",
                                                        "ESTOP",    "FASTSTOP1"};
                    if ((alarm << 8) & (1 << bit) && names[bit - 8])
                        words << QString::fromLatin1(names[bit - 8]);
                }
                words << QStringLiteral("MOVING UP");
                QCOMPARE(text, words.join(QStringLiteral(" | ")));
            }
        }
    }

    void simulatedAtRest()
    {
        auto device = make(WithSimulator);
        // The drive's load has to be in place before the switch, so that the drop from 812 to 0
        // can be seen as one loadChanged().
        device->modbusStatusUpdated(words(100, 0, 0, 0, 812));
        QCOMPARE(device->weight(), 812.0);
        QSignalSpy load(device.get(), &Device::loadChanged);
        // The switch itself publishes the simulator's state, without waiting for a simulator
        // record: bit 31 set, level Info and no load.
        device->setSetting(Device::Simulation, true, false);
        QCOMPARE(device->status(), int(Utils::StatusInfo));
        QCOMPARE(device->info(), QStringLiteral("SIMULATION"));
        QCOMPARE(device->stateWord(), qint32(0x80000000));
        QCOMPARE(device->weight(), 0.0);
        QCOMPARE(load.count(), 1);

        // Drive records are ignored while simulated.
        QSignalSpy updates(device.get(), &Device::statusUpdate);
        // If this record got through, its ESTOP bit would make the level Error; the offline report
        // after it must be dropped as well.
        device->modbusStatusUpdated(words(5000, 10, 0x10000, 0x100, 99));
        device->deviceIsOffline();
        QCOMPARE(updates.count(), 0);
        QCOMPARE(device->info(), QStringLiteral("SIMULATION"));

        // A moving simulator makes the device Active with its motion words.
        MotionControl::Current moving;
        moving.position = 10;
        moving.speed = 50;
        moving.accel = 500;
        // Bit 31 is left out here, yet the expected text ends in SIMULATION: the marker does not
        // have to come from the simulator's record.
        moving.status = 0x500;
        device->simulationStatusUpdated(moving);
        QCOMPARE(device->status(), int(Utils::StatusActive));
        QCOMPARE(device->info(), QStringLiteral("MOVING UP | ACCEL | SIMULATION"));
    }

    void statusLogLines_data()
    {
        QTest::addColumn<qint32>("alarm");
        QTest::addColumn<qint32>("state");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("OK") << 0 << 0 << QStringList{"Is at Rest: [1235u -5u/s] (OK)"};
        // Error lines pad the numbers into columns: 1235 fills seven characters and -5, after the
        // separating space, five. The other levels print them unpadded.
        QTest::newRow("Error, aligned")
            << 0x10000 << 0 << QStringList{"Error Activated: [   1235u    -5u/s] (ESTOP)"};
        QTest::newRow("Warning") << 0x10 << 0
                                 << QStringList{"Warning Activated: [1235u -5u/s] (DMH (FASTSTOP2))"};
        QTest::newRow("Info has no line") << 0 << 0x1 << QStringList{};
        QTest::newRow("Active") << 0 << 0x200 << QStringList{"Is Active: [1235u -5u/s] (MOVING DOWN)"};
    }
    void statusLogLines()
    {
        QFETCH(qint32, alarm);
        QFETCH(qint32, state);
        QFETCH(QStringList, lines);
        auto device = make(NoDrivers);
        // log is overloaded, so the spy has to name the signature with three strings.
        QSignalSpy log(device.get(), qOverload<QString, QString, QString>(&Device::log));
        device->modbusStatusUpdated(words(1235, -5, alarm, state));
        QCOMPARE(statusLines(log), lines);
    }

    void offline()
    {
        auto device = make(NoDrivers);
        // A running universal timer is set up first, so that going offline can be seen to end it.
        device->setUniversalTimer(0, 10, 1000, false);
        QSignalSpy log(device.get(), qOverload<QString, QString, QString>(&Device::log));
        QSignalSpy errors(device.get(), &Device::error);
        QSignalSpy updates(device.get(), &Device::statusUpdate);
        device->deviceIsOffline();
        QCOMPARE(device->status(), int(Utils::StatusOffline));
        QCOMPARE(device->info(), QStringLiteral("OFFLINE"));
        // Offline is held as all bits set in both words, which reads as -1 in a qint32.
        QCOMPARE(device->alarmWord(), qint32(0xFFFFFFFF));
        QCOMPARE(device->stateWord(), qint32(0xFFFFFFFF));
        QVERIFY(!device->isUniversalActive());
        QCOMPARE(statusLines(log), QStringList{"Is Offline"});
        QCOMPARE(errors.count(), 1);
        QCOMPARE(updates.count(), 1);

        // A second report changes nothing.
        device->deviceIsOffline();
        // Counts every log call, not just the status lines, so going offline may write one line in
        // total.
        QCOMPARE(log.count(), 1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(updates.count(), 1);
    }

    // Back in touch after being offline: the first status words ask the
    // drive for its APC values (with a link).
    void backOnlineAsksForApc()
    {
        auto device = make(WithLink);
        QCOMPARE(device->status(), int(Utils::StatusOffline)); // not connected
        QCOMPARE(device->info(), QStringLiteral("OFFLINE"));
        QSignalSpy log(device.get(), qOverload<QString, QString, QString>(&Device::log));
        device->modbusStatusUpdated(words(0, 0, 0, 0));
        QCOMPARE(device->status(), int(Utils::StatusOK));
        // Guards the at(0) below: a failed QVERIFY leaves the test before an empty spy is indexed.
        QVERIFY(log.count() >= 1);
        QCOMPARE(log.at(0).at(2).toString(), QStringLiteral("Receive APC"));
    }

    void onTargetOnEveryPositionWithinTheWindow()
    {
        // Declared before the device, so it is destroyed after it; the device is handed a pointer
        // to it.
        ShowSettings settings; // cue-complete window 3
        auto device = make(NoDrivers, &settings);
        device->move(QUuid(), 100, 10, 10, 10, 0, false);
        QSignalSpy onTarget(device.get(), &Device::onTarget);
        QSignalSpy moved(device.get(), &Device::positionChanged);
        // The window includes its edges: with target 100 and window 3, positions 97 and 103 count
        // while 96 and 104 do not. The signal repeats for each position inside, not just on entry.
        for (qint32 position : {90, 96, 97, 100, 103, 104})
            device->modbusStatusUpdated(words(position, 0, 0, 0));
        QCOMPARE(moved.count(), 6);
        QCOMPARE(onTarget.count(), 3); // 97, 100, 103

        // No check while a universal-time motion runs.
        device->setUniversalTimer(0, 10, 1000, false);
        // 101 lies within the window, so it is the running timer that holds the count at 3.
        device->modbusStatusUpdated(words(101, 0, 0, 0));
        QCOMPARE(onTarget.count(), 3);
    }

    void errorEndsUniversalMotion()
    {
        auto device = make(NoDrivers);
        device->setUniversalTimer(0, 10, 1000, false);
        device->modbusStatusUpdated(words(0, 0, 0, 0x100));
        QVERIFY(device->isUniversalActive());                  // Active keeps it
        device->modbusStatusUpdated(words(0, 0, 0x10, 0x100)); // a warning bit while moving: Active
        QCOMPARE(device->status(), int(Utils::StatusActive));
        QVERIFY(device->isUniversalActive());
        // The warning bit is the same as before and only the motion bit has gone. That moves the
        // level from Active to Warning, which shows that the level, not the bit, ends the timer.
        device->modbusStatusUpdated(words(0, 0, 0x10, 0));
        QCOMPARE(device->status(), int(Utils::StatusWarning));
        QVERIFY(!device->isUniversalActive());
    }

    void faultCancelsDelayedMove_data()
    {
        QTest::addColumn<qint32>("alarm"); // -1: the link reports the drive offline
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("error (ESTOP)") << qint32(0x10000) << true;
        QTest::newRow("offline") << qint32(-1) << true;
        QTest::newRow("warning (REMOTE CONTROL)") << qint32(0x100000) << false;
    }

    // A move still waiting out its delay when the drive reports an error or
    // is lost must not start the machine later (after the E-stop is reset,
    // after the reconnection) without a new command.
    void faultCancelsDelayedMove()
    {
        QFETCH(qint32, alarm);
        QFETCH(bool, cancelled);
        auto device = make(WithLink);
        // A device with a link starts offline, so it needs one clean record before the move and
        // before an offline report can count as a change.
        device->modbusStatusUpdated(words(0, 0, 0, 0)); // online, at rest
        device->move(QUuid(), 500, 10, 10, 10, 1.0, false);
        QCOMPARE(device->moveDelay(), 1000);
        if (alarm < 0)
            device->deviceIsOffline();
        else
            device->modbusStatusUpdated(words(0, 0, alarm, 0));
        QCOMPARE(device->moveDelay(), cancelled ? 0 : 1000);
        // For the row that keeps its move, these calls must use up the whole delay: 25 calls for
        // 1000, so at least 40 per call on average.
        for (int i = 0; i < 25; ++i)
            device->checkMoveTimers();
        // Looks at the command held for the drive, where a move that was started leaves its flag
        // set and a cancelled one must not.
        QCOMPARE(device->driveLink()->command().move, !cancelled);
    }

    void simulatorTakesTheLimits()
    {
        auto device = make(WithSimulator);
        device->setSetting(Device::MinPosition, -500.0, false);
        device->setSetting(Device::MaxPosition, 500.0, false);
        device->setSetting(Device::MaxSpeed, 50.0, false);
        device->setSetting(Device::Simulation, true, false);
        // A move beyond the range runs to the limit at the limited speed.
        QVERIFY(!device->simulator()->move(900, 400, 100, 100));
        QCOMPARE(device->simulator()->target(), 500.0);
        QCOMPARE(device->simulator()->commandedSpeed(), 50.0);
    }

    // A device ends its link thread while it is still a whole Device: the
    // thread's last reports never reach a device already half torn down.
    void linkThreadEndsBeforeTheDeviceIsTornDown()
    {
        auto device = make(WithLink);
        MotionModbus *link = device->driveLink();
        // A thread that never ran would emit no finished(), so the test waits until it is up
        // before destroying the device.
        QTRY_VERIFY_WITH_TIMEOUT(link->isRunning(), 10000);
        // Written on the link thread and read on the test's thread. It starts false, so a signal
        // that never comes fails the test too.
        std::atomic_bool ownerWhole{false};
        // The direct connection runs the lambda on the ending thread at the moment of the signal;
        // a queued one could not run before the link is gone. Once the Device destructor has given
        // way to its base class, qobject_cast no longer sees a Device and returns null.
        connect(
            link, &QThread::finished, link,
            [link, &ownerWhole] { ownerWhole = qobject_cast<Device *>(link->parent()) != nullptr; },
            Qt::DirectConnection);
        device.reset();
        QVERIFY(ownerWhole);
    }
};

int DeviceStatusTest::s_drivers = DeviceStatusTest::NoDrivers;

// The Q_OBJECT class lives in a source file, so its moc output has to be included after the class.
QTEST_GUILESS_MAIN(DeviceStatusTest)
#include "tst_devicestatus.moc"
