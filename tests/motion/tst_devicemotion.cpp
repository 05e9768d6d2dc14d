/*
 * A Device is given moves, stops, timers and settings, and the outcome is read in three places:
 * the command waiting in its drive link, the lines it logs, and the remote commands it emits.
 * Which drivers a device gets is decided by a static that the driver factory reads, so it must be
 * set before the device is built. A call with remote false acts on the device itself, while one
 * with remote true only sends a command. Most tests take a snapshot of the command, do one step
 * and take another.
 */
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using DeviceOp = std::function<void(Device *, bool remote)>;
// Makes the function type known to QVariant, so test rows can carry a whole operation as a column.
Q_DECLARE_METATYPE(DeviceOp)

namespace {
// A fixed requester id for tests where the same driver has to appear in both the move and the
// later stop.
const QUuid Driver(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
}

// The motion half of a device: the driver rule, operator stops, delayed,
// streamed and universal-time moves, refusals, and the commands a mirror
// sends. Time is stepped by hand: the 50 ms move timer only runs from the
// event loop, which these tests do not spin unless they say so, and its slot
// is called directly instead.
//
// A "drive" here is a real drive link pointed at 127.0.31.250, where nothing
// listens: it never connects, so the operands and flags the device writes
// stay in the link for the test to read.
class DeviceMotionTest : public QObject
{
    Q_OBJECT

    enum DriverSet { NoDrivers = 0, WithLink = 1, WithSimulator = 2, Both = 3 };
    // Bits of DriverSet, where Both is 1 | 2 = 3. It is static because the factory is handed
    // nothing but the device and has no other way to learn what the test wants.
    static int s_drivers;

    // Keeps the lines in order of arrival, so tests can compare the whole log, which also proves
    // that nothing else was logged.
    struct Lines
    {
        QStringList data; // lines from the device to "KX-NET", in order
        int count(const QString &line) const { return data.count(line); }
    };

    // Sets the driver choice first and then constructs, in that order, because the factory reads
    // it. A test that builds a Device directly has to set s_drivers itself.
    static std::unique_ptr<Device> make(int drivers, ShowSettings *settings = nullptr, Items *items = nullptr)
    {
        s_drivers = drivers;
        return std::unique_ptr<Device>(new Device(items, QStringLiteral("Hoist 1"), false, settings,
                                                  QStringLiteral("127.0.31.250"), 502, QString()));
    }
    // Collects the device's own command lines synchronously.
    static void record(Device *device, Lines *lines)
    {
        // The log signal is overloaded, so qOverload picks the form with three strings. Lines with
        // another sender or receiver are dropped, which lets tests expect an exact list.
        connect(device, qOverload<QString, QString, QString>(&Device::log), device,
                [lines](const QString &from, const QString &to, const QString &data) {
                    if (from == QLatin1String("Device: Hoist 1") && to == QLatin1String("KX-NET"))
                        lines->data << data;
                });
    }
    // Returns the command by value. A copy taken before a step does not follow later changes, so
    // it must be read again after each one.
    static MotionModbus::Command command(Device *device) { return device->driveLink()->command(); }

private slots:
    void initTestCase()
    {
        // Installed once for the whole run and consulted for each device built. The two bits are
        // tested separately, so a device can have a link, a simulator, both or neither.
        Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            if (s_drivers & WithLink)
                drivers.link = new MotionModbus(device, QStringLiteral("127.0.31.250"), 502, 1, 20);
            if (s_drivers & WithSimulator)
                drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
    }

    // Follows one device through the whole life of a driver: the first move claims it, others are
    // then ignored, and a reset gives it up. Each step builds on the state left by the one before.
    void driverRule()
    {
        auto device = make(WithLink);
        Lines lines;
        record(device.get(), &lines);
        QSignalSpy driverChanged(device.get(), &Device::driverUuidChanged);
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();

        // The device has no driver yet, so this move is accepted and makes a its driver, with one
        // change signal.
        device->move(a, 1000, 100, 200, 300, 0, false);
        QCOMPARE(device->driverUuid(), a);
        QCOMPARE(driverChanged.count(), 1);
        MotionModbus::Command c = command(device.get());
        QVERIFY(c.move);
        QCOMPARE(QVector<qint32>({c.position, c.speed, c.acceleration, c.deceleration}),
                 QVector<qint32>({1000, 100, 200, 300}));
        QCOMPARE(lines.data, QStringList{"Send Move: Position: 1000 Speed: 100 Accel: 200 Decel: 300"});

        // Another driver's move and stop leave no trace.
        device->move(b, 2000, 100, 200, 300, 0, false);
        device->stop(b, false);
        c = command(device.get());
        QVERIFY(c.move);
        QCOMPARE(c.position, 1000);
        QCOMPARE(device->targetPosition(), 1000.0);
        QCOMPARE(lines.data.size(), 1);
        QCOMPARE(driverChanged.count(), 1);

        // A controlled stop always acts and keeps the driver.
        device->controlledStop(800, false);
        // The controlled stop replaces the move in the same command: the move flag is gone and the
        // deceleration is 800 instead of the move's 300.
        c = command(device.get());
        QVERIFY(!c.move);
        QVERIFY(c.controlledStop);
        QCOMPARE(c.deceleration, 800);
        QCOMPARE(lines.data.last(), QStringLiteral("Send Controlled Stop Command. Decel: 800"));
        QCOMPARE(device->driverUuid(), a);

        // The first reset only releases the driver; the second reaches the drive.
        device->reset(false);
        QVERIFY(device->driverUuid().isNull());
        QCOMPARE(driverChanged.count(), 2);
        // Must be read between the two resets. Only here can one tell that the first did not reach
        // the drive.
        QVERIFY(!command(device.get()).reset);
        device->reset(false);
        QVERIFY(command(device.get()).reset);
        // The driver was already null, so the second reset changes nothing about it and sends no
        // further signal.
        QCOMPARE(driverChanged.count(), 2);
    }

    // Numbers in move lines: fixed point without decimals, whether the value
    // is whole (Art-Net, most cues) or not, signed or not.
    void moveLineNumbers_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 1500.0 << "1500";
        QTest::newRow("negative whole") << -20.0 << "-20";
        QTest::newRow("zero") << 0.0 << "0";
        // The expected text comes from the same Qt conversion, so the row does not decide whether
        // a zero is printed with its minus sign.
        QTest::newRow("negative zero") << -0.0 << QString::number(-0.0, 'f', 0);
        QTest::newRow("fraction rounds") << 2.75 << "3";
        QTest::newRow("negative fraction") << -2.75 << "-3";
        // The largest int32, 2^31 - 1, so it is the last whole position that fits the drive's
        // value.
        QTest::newRow("large whole") << 2147483647.0 << "2147483647";
    }
    void moveLineNumbers()
    {
        QFETCH(double, position);
        QFETCH(QString, text);
        auto device = make(WithLink);
        Lines lines;
        record(device.get(), &lines);
        device->move(Driver, position, 100, 200, 300, 0, false);
        QCOMPARE(lines.data,
                 QStringList{
                     QStringLiteral("Send Move: Position: %1 Speed: 100 Accel: 200 Decel: 300").arg(text)});
    }

    // The rows separate three things: who may stop, whether the stop acts, and whether the driver
    // is given up. A stop from the driver acts but keeps it, and an operator's stop also releases
    // it.
    void stops_data()
    {
        QTest::addColumn<bool>("driven");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("acts");
        QTest::addColumn<bool>("releases");

        QTest::newRow("device-stop on a driven device") << true << "device-stop" << true << true;
        QTest::newRow("items-stop-all on a driven device") << true << "items-stop-all" << true << true;
        QTest::newRow("its driver's stop") << true << "driver" << true << false;
        QTest::newRow("another driver's stop") << true << "other" << false << false;
        QTest::newRow("any requester on an undriven device") << false << "other" << true << false;
        // It acts, but with no driver there is nothing to release, so no change signal is
        // expected.
        QTest::newRow("device-stop on an undriven device") << false << "device-stop" << true << false;
    }
    void stops()
    {
        QFETCH(bool, driven);
        QFETCH(QString, how);
        QFETCH(bool, acts);
        QFETCH(bool, releases);

        // Items and the device hold a pointer to the settings, so the settings are declared first
        // and destroyed last.
        ShowSettings settings;
        Items items(false, &settings, nullptr);
        // Set by hand because make() is not used: the device has to be in the list for
        // items-stop-all to reach it.
        s_drivers = WithLink;
        Device *device = items.appendDevice(new Device(&items, QStringLiteral("Hoist 1"), false, &settings,
                                                       QStringLiteral("127.0.31.250"), 502, QString()));
        QVERIFY(device);
        Lines lines;
        record(device, &lines);
        const QUuid driver = driven ? QUuid::createUuid() : QUuid();
        device->move(driver, 1000, 100, 200, 300, 0, false);
        QVERIFY(command(device).move);
        // Created after the move, which itself changes the driver in the driven rows. The count
        // then covers the stop alone.
        QSignalSpy driverChanged(device, &Device::driverUuidChanged);

        // The two operator stops come in as remote messages and name no requester. The other rows
        // call stop directly with a uuid, either the driver's or a new one that matches nobody.
        if (how == QLatin1String("device-stop"))
            device->processMessageFromRemote(how, QJsonObject{{"uuid", Utils::uuidToText(device->uuid())}});
        else if (how == QLatin1String("items-stop-all"))
            items.processMessageFromRemote(how, QJsonObject());
        else
            device->stop(how == QLatin1String("driver") ? driver : QUuid::createUuid(), false);

        const MotionModbus::Command c = command(device);
        // A quick stop is a pending command with no move in it. If the stop was refused, the move
        // flag is still set and the expression is false.
        QCOMPARE(!c.move && c.pending, acts);
        QCOMPARE(lines.count(QStringLiteral("Send Quick Stop Command")), acts ? 1 : 0);
        // On an undriven device driver is the null uuid, so the same comparison also shows that a
        // stop does not make its requester the driver.
        QCOMPARE(device->driverUuid(), releases ? QUuid() : driver);
        QCOMPARE(driverChanged.count(), releases ? 1 : 0);
    }

    void delayedMove_data()
    {
        QTest::addColumn<double>("delay");
        QTest::addColumn<int>("moveDelay");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("delayText");
        // Each hand-made step takes 50 ms off the delay: 2000 / 50 = 40 steps, while 40 ms is used
        // up in one. The log prints whole seconds, so 0.04 appears as 0.
        QTest::newRow("2 s") << 2.0 << 2000 << 40 << "2";
        QTest::newRow("40 ms") << 0.04 << 40 << 1 << "0";
        // 0.1 ms is less than the unit of the delay and is raised to 1. Cut to 0 it would read as
        // no delay at all.
        QTest::newRow("0.1 ms") << 0.0001 << 1 << 1 << "0";
    }
    void delayedMove()
    {
        QFETCH(double, delay);
        QFETCH(int, moveDelay);
        QFETCH(int, ticks);
        QFETCH(QString, delayText);

        auto device = make(WithLink);
        Lines lines;
        record(device.get(), &lines);
        device->move(QUuid(), 1500, 200, 300, 400, delay, false);
        QCOMPARE(device->moveDelay(), moveDelay);
        QCOMPARE(lines.data, QStringList{QStringLiteral("Preload Delayed Move: Position: 1500 Speed: 200 "
                                                        "Accel: 300 Decel: 400 Delay: ") +
                                         delayText});
        // Runs one step fewer than needed, so for 2 s it makes 39 calls and for the short delays
        // none. The move must still be held back after them and go out with the next call.
        for (int i = 1; i < ticks; ++i)
            device->checkMoveTimers();
        QVERIFY(!command(device.get()).move);
        device->checkMoveTimers();
        QVERIFY(command(device.get()).move);
        QCOMPARE(command(device.get()).position, 1500);
        QCOMPARE(device->moveDelay(), 0);
        QCOMPARE(lines.data.last(),
                 QStringLiteral("Send Move: Position: 1500 Speed: 200 Accel: 300 Decel: 400"));

        // A delayed move that a stop overtakes never goes out.
        device->move(QUuid(), 1600, 200, 300, 400, delay, false);
        device->stop(QUuid(), false);
        // One step more than the delay needs. If the stop had left the preloaded move armed, it
        // would have set the move flag again by now.
        for (int i = 0; i < ticks + 1; ++i)
            device->checkMoveTimers();
        QVERIFY(!command(device.get()).move);
    }

    // On the running 50 ms timer a delayed move goes out only after its
    // delay, whatever the timer's phase at the arming (moves armed 7 ms
    // apart), also when the move comes from another thread (a cue run by
    // the engine).
    void delayedMoveNeverEarly_data()
    {
        QTest::addColumn<bool>("otherThread");
        QTest::newRow("device's thread") << false;
        QTest::newRow("another thread") << true;
    }
    void delayedMoveNeverEarly()
    {
        QFETCH(bool, otherThread);
        // One device with its delay and the two clock readings. A value of -1 means not yet
        // happened, which the wait at the end relies on.
        struct Delayed
        {
            std::unique_ptr<Device> device;
            int delayMs = 0;
            qint64 armedNs = -1; // on the clock, just before the move was asked for
            qint64 sentNs = -1;  // on the clock, when the move went out
        };
        std::vector<Delayed> moves;
        moves.reserve(8); // the receivers below hold element addresses
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 8; ++i) {
            // The delays run from 1500 to 1759 ms in steps of 37. As 37 is no divisor of 50, each
            // ends at a different phase of the timer, where a whole-tick count could be early.
            moves.push_back({make(WithLink), 1500 + 37 * i});
            Delayed *move = &moves.back();
            connect(move->device.get(), qOverload<QString, QString, QString>(&Device::log),
                    move->device.get(),
                    [move, &clock](const QString &, const QString &, const QString &data) {
                        // The preload line starts with another word and does not match. Only the
                        // first send is kept, so a later line could not make an early move look
                        // late.
                        if (data.startsWith(QLatin1String("Send Move")) && move->sentNs < 0)
                            move->sentNs = clock.nsecsElapsed();
                    });
        }
        const auto armAll = [&moves, &clock, otherThread] {
            for (Delayed &move : moves) {
                if (otherThread)
                    QThread::msleep(7);
                else
                    QTest::qWait(7); // the move timers run meanwhile
                // Read before the call, so the measured wait starts no later than the delay itself
                // and a move sent on time cannot look early.
                move.armedNs = clock.nsecsElapsed();
                move.device->move(QUuid(), 1500, 200, 300, 400, move.delayMs / 1000.0, false);
            }
        };
        if (otherThread) {
            std::unique_ptr<QThread> engine(QThread::create(armAll));
            engine->start();
            // Blocks this thread, and with it the devices' timers, until every move is armed. The
            // wait also makes the times written by the other thread safe to read below.
            QVERIFY(engine->wait(30000));
        } else {
            armAll();
        }
        // Runs the event loop, and so the timers, until every move has gone out.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(moves.cbegin(), moves.cend(), [](const Delayed &move) { return move.sentNs >= 0; }),
            30000);
        for (const Delayed &move : moves) {
            const qint64 waitedNs = move.sentNs - move.armedNs;
            QVERIFY2(
                waitedNs >= move.delayMs * qint64(1000000),
                qPrintable(
                    QStringLiteral("%1 ms delay: sent after %2 ms").arg(move.delayMs).arg(waitedNs / 1e6)));
            QVERIFY(command(move.device.get()).move);
        }
    }

    // Set points every 20 ms keep the drive moving; the 50 ms timer stops it
    // once they stop coming. Golden run in virtual time.
    void streamedSetPoints()
    {
        // Time is the loop variable in steps of 5 ms. Set points fall on multiples of 20 up to 300
        // and timer steps on 25, 75, 125 and so on, so the two never share a moment and their
        // order is fixed.
        auto device = make(WithLink);
        Lines lines;
        record(device.get(), &lines);
        const QUuid link = QUuid::createUuid();
        const int lastSetPoint = 300;
        int stoppedAt = -1;
        for (int t = 0; t <= 1000; t += 5) {
            if (t <= lastSetPoint && t % 20 == 0) {
                // The last argument marks a streamed set point. It goes into timedMove instead of
                // move, with the acceleration -500 stored as 500 while the speed keeps its sign.
                device->move(link, 1000 - t, -150, -500, 600, 0, false, true);
                const MotionModbus::Command c = command(device.get());
                QVERIFY(c.timedMove);
                QVERIFY(!c.move);
                QCOMPARE(
                    QVector<qint32>({c.position, c.speed, c.acceleration, c.deceleration, c.timedMoveOffset}),
                    QVector<qint32>({1000 - t, -150, 500, 600, 20}));
                // Every set point puts the hold back to 200 ms, whatever the timer has taken off
                // since the last one.
                QCOMPARE(device->holdTime(), 200);
            }
            if (t % 50 == 25) {
                device->checkMoveTimers();
                const MotionModbus::Command c = command(device.get());
                if (stoppedAt < 0 && !c.timedMove) {
                    // Records the first step at which the timed move is gone. Pending with neither
                    // move nor controlled stop is the form of a quick stop.
                    QVERIFY(c.pending);
                    QVERIFY(!c.move && !c.controlledStop);
                    stoppedAt = t;
                }
            }
        }
        // Timer steps after the last set point fall at 325, 375, 425 and 475. Only 475, which is
        // 175 ms later, lies inside the window, so the stop must come with the fourth step.
        QVERIFY2(stoppedAt - lastSetPoint >= 150 && stoppedAt - lastSetPoint <= 200,
                 qPrintable(QString::number(stoppedAt)));
        QCOMPARE(lines.data, QStringList{"Trapped Excaped Waypoint"}); // set points are silent
        QCOMPARE(device->driverUuid(), link);                          // the hold keeps the driver
    }

    // The rows fit 100 · sin(2π(u / 4000 + 0.25)), with the phase in whole cycles. At u 0 that is
    // a quarter cycle, 100; at 2000 three quarters, -100; at 5000 one and a half cycles, 0 again.
    void universalTime_data()
    {
        QTest::addColumn<qint64>("universal");
        QTest::addColumn<int>("position");
        QTest::newRow("u 0") << qint64(0) << 100;
        QTest::newRow("u 1000") << qint64(1000) << 0;
        QTest::newRow("u 2000, x 0.5 rounds up") << qint64(2000) << -100;
        QTest::newRow("u 3000") << qint64(3000) << 0;
        QTest::newRow("u 5000, next cycle") << qint64(5000) << 0;
    }
    void universalTime()
    {
        QFETCH(qint64, universal);
        QFETCH(int, position);

        auto device = make(WithLink);
        Lines lines;
        record(device.get(), &lines);
        // The move comes first because the motion takes its speed from it: the 120 set here is
        // found again in the universal-time command.
        device->move(QUuid(), 0, 120, 200, 300, 0, false);
        device->setUniversalTimer(0.25, 100, 4000, false);
        QVERIFY(device->isUniversalActive());
        // The phase is printed without decimals, so 0.25 shows as 0 in the line although the
        // motion uses the full value.
        QCOMPARE(lines.data.last(),
                 QStringLiteral("Set Universal Timer: Phase: 0 Amplitude: 100 Period: 4000"));
        const int logged = lines.data.size();

        device->updateUniversalTime(universal);
        const MotionModbus::Command c = command(device.get());
        QCOMPARE(c.position, position);
        QCOMPARE(c.speed, 120);
        QCOMPARE(lines.data.size(), logged); // silent
        // The tick changes the command's position but not the device's target, which stays at the
        // 0 of the last real move.
        QCOMPARE(device->targetPosition(), 0.0);

        // A stop ends the motion: later ticks send nothing.
        device->stop(QUuid(), false);
        QVERIFY(!device->isUniversalActive());
        // The motion is off, so this tick must not set the move flag that the stop has just
        // cleared.
        device->updateUniversalTime(universal + 500);
        QVERIFY(!command(device.get()).move);
    }

    // Nothing that is not a finite drive value reaches a drive, on either
    // side of the network.
    void refusals_data()
    {
        QTest::addColumn<DeviceOp>("op");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("move to NaN") << DeviceOp(
            [nan](Device *d, bool r) { d->move({}, nan, 1, 1, 1, 0, r); });
        QTest::newRow("move with infinite speed")
            << DeviceOp([inf](Device *d, bool r) { d->move({}, 10, inf, 1, 1, 0, r); });
        // 3e9 is finite but above the int32 limit of 2147483647, so a test for NaN and infinity
        // alone would let it through to the conversion.
        QTest::newRow("move beyond int32")
            << DeviceOp([](Device *d, bool r) { d->move({}, 3e9, 1, 1, 1, 0, r); });
        QTest::newRow("move with NaN delay")
            << DeviceOp([nan](Device *d, bool r) { d->move({}, 10, 1, 1, 1, nan, r); });
        // The period divides the time, so 0 has no meaning; a negative one is refused as well.
        QTest::newRow("universal period 0")
            << DeviceOp([](Device *d, bool r) { d->setUniversalTimer(0, 100, 0, r); });
        QTest::newRow("universal period below 0")
            << DeviceOp([](Device *d, bool r) { d->setUniversalTimer(0, 100, -4000, r); });
        QTest::newRow("universal NaN phase")
            << DeviceOp([nan](Device *d, bool r) { d->setUniversalTimer(nan, 100, 4000, r); });
        QTest::newRow("universal amplitude beyond the drive")
            << DeviceOp([](Device *d, bool r) { d->setUniversalTimer(0, 3e9, 4000, r); });
        QTest::newRow("reference to NaN") << DeviceOp([nan](Device *d, bool r) { d->reference(nan, r); });
    }
    void refusals()
    {
        QFETCH(DeviceOp, op);
        // The check has to come before the choice between acting and sending, so a bad value is
        // neither applied here nor passed on for the other side to reject.
        for (bool remote : {false, true}) {
            auto device = make(WithLink);
            QSignalSpy commands(device.get(), &Device::clientRemoteCommand);
            const MotionModbus::Command before = command(device.get());
            // Has to stand before the call. It swallows one matching warning and fails the test if
            // none comes, so a silent refusal is not enough.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Device:.*refuses")));
            op(device.get(), remote);
            const MotionModbus::Command after = command(device.get());
            QCOMPARE(commands.count(), 0);
            QCOMPARE(after.move, before.move);
            QCOMPARE(after.reference, before.reference);
            QCOMPARE(after.position, before.position);
            QVERIFY(!device->isUniversalActive());
            // Shows that no universal motion was left armed by the refused call: with one active,
            // this tick would set the move flag.
            device->updateUniversalTime(1000);
            QVERIFY(!command(device.get()).move);
        }
    }

    void quickStopLogging_data()
    {
        QTest::addColumn<bool>("simulated");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("simulated") << true << false << QStringList{"Simulate Quick Stop Command"};
        // Quiet suppresses the line of a simulated stop only. A stop that goes to a real drive is
        // logged even when quiet is asked for.
        QTest::newRow("simulated, quiet") << true << true << QStringList{};
        QTest::newRow("drive") << false << false << QStringList{"Send Quick Stop Command"};
        QTest::newRow("drive, quiet") << false << true << QStringList{"Send Quick Stop Command"};
    }
    void quickStopLogging()
    {
        QFETCH(bool, simulated);
        QFETCH(bool, quiet);
        QFETCH(QStringList, expected);
        auto device = make(Both);
        // Switched before recording starts, so lines caused by the change of mode are not among
        // those compared.
        device->setSetting(Device::Simulation, simulated, false);
        QCOMPARE(device->isSimulated(), simulated);
        Lines lines;
        record(device.get(), &lines);
        device->stop(QUuid(), false, quiet);
        QCOMPARE(lines.data, expected);
    }

    // After a stop that acted and after every controlled stop, whoever waited
    // on the device's onTarget and error stops waiting.
    void stopsReleaseWaiters_data()
    {
        QTest::addColumn<DeviceOp>("op");
        QTest::addColumn<bool>("released");
        const QUuid driver = Driver;
        QTest::newRow("controlled stop without drivers")
            << DeviceOp([](Device *d, bool) { d->controlledStop(500, false); }) << true;
        QTest::newRow("driver's stop")
            << DeviceOp([driver](Device *d, bool) { d->stop(driver, false); }) << true;
        QTest::newRow("another driver's stop")
            << DeviceOp([](Device *d, bool) { d->stop(QUuid::createUuid(), false); }) << false;
        QTest::newRow("reference") << DeviceOp([](Device *d, bool) { d->reference(10, false); }) << false;
    }
    void stopsReleaseWaiters()
    {
        QFETCH(DeviceOp, op);
        QFETCH(bool, released);
        // Without link or simulator no status arrives by itself, so every status in this test is
        // one it feeds in by hand.
        auto device = make(NoDrivers);
        device->move(Driver, 10, 1, 1, 1, 0, false);
        int errors = 0;
        connect(device.get(), &Device::error, this, [&errors] { ++errors; });
        device->deviceIsOffline();
        // Proves that the move left a waiter and that errors reach it. Without this, a count that
        // stays at 1 later on would mean nothing.
        QCOMPARE(errors, 1);
        op(device.get(), false);
        // Reports an error status after the operation. A waiter still connected counts it and gets
        // to 2, a released one stays at 1.
        device->modbusStatusUpdated(MotionModbus::StatusData{0, 0, 0, 0x20, 0, 0}); // Error
        QCOMPARE(errors, released ? 1 : 2);
    }

    // Each row gives an operation, the command name it must produce and the exact fields besides
    // the uuid. The last column separates commands a mirror always passes on from those it sends
    // only when asked with remote true.
    void remoteCommands_data()
    {
        QTest::addColumn<DeviceOp>("op");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<bool>("mirrorSends"); // also with remote false on a mirror
        const QUuid driver = QUuid::createUuid();
        // The delay of 2 s and the streaming flag are passed in but missing from the expected
        // fields. As the whole object is compared, this fixes that neither of them travels.
        QTest::newRow("move") << DeviceOp([driver](Device *d, bool r) {
            d->move(driver, 1500, -200, 300, 400, 2.0, r, true);
        }) << "device-move"
                              << QJsonObject{{"driver-uuid", Utils::uuidToText(driver)},
                                             {"position", 1500},
                                             {"speed", -200},
                                             {"accel", 300},
                                             {"decel", 400}}
                              << true;
        // Neither the requester nor the quiet flag is sent. The receiver gets a device-stop
        // without a driver, which acts as an operator's stop.
        QTest::newRow("stop") << DeviceOp([driver](Device *d, bool r) { d->stop(driver, r, true); })
                              << "device-stop" << QJsonObject() << true;
        QTest::newRow("controlled stop") << DeviceOp([](Device *d, bool r) { d->controlledStop(800, r); })
                                         << "device-controlledstop" << QJsonObject{{"decel", 800}} << true;
        QTest::newRow("reference") << DeviceOp([](Device *d, bool r) { d->reference(-25.5, r); })
                                   << "device-reference" << QJsonObject{{"position", -25.5}} << true;
        QTest::newRow("reset") << DeviceOp([](Device *d, bool r) { d->reset(r); }) << "device-reset"
                               << QJsonObject() << true;
        QTest::newRow("universal time")
            << DeviceOp([](Device *d, bool r) { d->setUniversalTimer(0.25, 100, 4000, r); })
            << "device-universaltime" << QJsonObject{{"phase", 0.25}, {"amplitude", 100}, {"period", 4000}}
            << true;
        // From here on the rows expect nothing from a mirror when remote is false: it has no drive
        // to carry them out and does not forward them.
        QTest::newRow("receive settings") << DeviceOp([](Device *d, bool r) { d->receiveSettings(r); })
                                          << "device-receive-settings-command" << QJsonObject() << false;
        QTest::newRow("receive apc") << DeviceOp([](Device *d, bool r) { d->receiveApc(r); })
                                     << "device-receive-apc-command" << QJsonObject() << false;
        QTest::newRow("receive parameter")
            << DeviceOp([](Device *d, bool r) { d->receiveParameter(1821, r); })
            << "device-receive-parameter-command" << QJsonObject{{"parameter", 1821}} << false;
        QTest::newRow("send parameter")
            << DeviceOp([](Device *d, bool r) { d->sendParameter(1830, -1000, r); })
            << "device-send-parameter-command" << QJsonObject{{"parameter", 1830}, {"value", -1000}} << false;
        QTest::newRow("enable soft limits") << DeviceOp([](Device *d, bool r) { d->enableSoftLimits(r); })
                                            << "device-enable-soft-limits-command" << QJsonObject() << false;
        QTest::newRow("bypass soft limits") << DeviceOp([](Device *d, bool r) { d->bypassSoftLimits(r); })
                                            << "device-bypass-soft-limits-command" << QJsonObject() << false;
    }
    void remoteCommands()
    {
        QFETCH(DeviceOp, op);
        QFETCH(QString, command);
        QFETCH(QJsonObject, fields);
        QFETCH(bool, mirrorSends);

        s_drivers = NoDrivers;
        // The third argument true makes this device a mirror.
        Device mirror(nullptr, QStringLiteral("Hoist 1"), true, nullptr, QStringLiteral("127.0.31.250"), 502,
                      QString());
        auto backEnd = make(WithLink);
        // With remote true the mirror and the device with a link must behave alike: one command
        // out, no log line and no local effect.
        for (Device *device : {&mirror, backEnd.get()}) {
            QSignalSpy sent(device, &Device::clientRemoteCommand);
            QSignalSpy lines(device, qOverload<QString, QString, QString>(&Device::log));
            op(device, true);
            QCOMPARE(sent.count(), 1);
            QCOMPARE(sent.at(0).at(0).toString(), command);
            QJsonObject expected = fields;
            // The two devices have different uuids, so the expected object is completed for each
            // of them inside the loop.
            expected.insert(QStringLiteral("uuid"), Utils::uuidToText(device->uuid()));
            QCOMPARE(sent.at(0).at(1).toJsonObject(), expected);
            QCOMPARE(lines.count(), 0); // nothing acted here
        }
        // The move in the first row names a driver, but a mirror does not take it over from its
        // own request.
        QVERIFY(mirror.driverUuid().isNull());
        // A new spy, so the command already sent with remote true is not counted again.
        QSignalSpy sent(&mirror, &Device::clientRemoteCommand);
        op(&mirror, false);
        QCOMPARE(sent.count(), mirrorSends ? 1 : 0);
    }

    // A simulated device moves in its simulator, stepped as the engine steps
    // it, and reports arrival through onTarget.
    void simulatedMoveArrives()
    {
        ShowSettings settings;
        auto device = make(WithSimulator, &settings);
        device->setSetting(Device::Simulation, true, false);
        // Puts the simulator at 0, so the distance to the target is known to be 100. The events
        // queued by this are then handled before anything is recorded.
        device->reference(0, false);
        QCoreApplication::processEvents();
        Lines lines;
        record(device.get(), &lines);
        QSignalSpy onTarget(device.get(), &Device::onTarget);
        device->move(QUuid(), 100, 500, 1000, 1000, 0, false);
        QCOMPARE(lines.data, QStringList{"Simulate Move: Position: 100 Speed: 500 Accel: 1000 Decel: 1000"});
        bool wasActive = false;
        // At most 200 steps of 20 ms, or 4 s of simulated time. With an acceleration of 1000 both
        // ways, 100 units take about 2·√(100 / 1000) = 0.63 s, some 32 steps, so the limit only
        // ends a move that never arrives.
        for (int i = 0; i < 200 && onTarget.isEmpty(); ++i) {
            device->stepSimulation(20);
            // Delivers the calls queued for this device and nothing else, so each step's status is
            // in place before it is read, without letting any timer run.
            QCoreApplication::sendPostedEvents(device.get());
            // Active is a passing state and is over by the time the move has arrived, so it is
            // noted whenever it is seen.
            wasActive |= device->status() == Utils::StatusActive;
        }
        QVERIFY(wasActive);
        QVERIFY(!onTarget.isEmpty());
        // Arrival means being inside the cue window and not exactly at 100, so the same setting is
        // the tolerance here.
        QVERIFY(std::abs(device->position() - 100) <= settings.cueCompleteWindow());
    }
};

// A static member needs a definition outside its class. It starts without drivers, so a device
// gets one only after a test has chosen it.
int DeviceMotionTest::s_drivers = DeviceMotionTest::NoDrivers;

// No widgets are used, but the timers and queued calls still need the application object that this
// main creates.
QTEST_GUILESS_MAIN(DeviceMotionTest)
#include "tst_devicemotion.moc"
