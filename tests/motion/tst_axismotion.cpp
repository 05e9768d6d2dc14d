/*
 * Drives single axes with commands, hand-made motion records and device status words, then reads
 * back targets, positions, status texts, log lines and signals. Most tests use a Rig, which holds
 * an axis with the settings, level and device list it depends on; two build whole Items, to cover
 * the engine's tick and the removal of a device. initTestCase has to run first, since it replaces
 * the driver factory and stops the engine from ticking by itself. A command ends at the axis's
 * simulator or at its bound device, and what they report returns through the same status path. The
 * tests of delays across threads and of early moves run in real time.
 */
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

// How an axis moves: the remote convention and the needs-active rule, the
// construct's level, delayed moves from either thread, universal-time
// motion, the simulator's status, the on-target check, stops, and the direct
// drive's status and settings. Time is stepped by hand: the simulator through
// stepSimulation, the delay through runDelayedMove. Devices are built
// through the driver factory seam without a drive link or simulator.
class AxisMotionTest : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // The axis is handed the other members, so it is created after them: members are
        // initialised in the order of their declaration, whatever the order written here.
        explicit Rig(int type = Axis::X, bool active = true)
            : axis(new Axis(false, type, level, &settings, QUuid::createUuid(), &devices, nullptr))
        {
            axis->setSetting(Axis::Active, active, false);
            // Room to move within the default limits.
            axis->setSetting(Axis::MaxAccel, 2000, false);
            axis->sendLocalSettings();
        }
        ~Rig()
        {
            // The axis goes first because it may still be bound to a device in the list. The
            // devices have no parent, so the rig has to delete them itself.
            axis.reset();
            qDeleteAll(devices);
        }
        ShowSettings settings;
        // The axis reads this through the rig and not as a copy: constructLevel changes it after
        // the axis is built and the next move obeys the new value.
        std::atomic_int level{Utils::StatusOK};
        QList<Device *> devices;
        // Keep this last. It depends on the settings, level and devices above, which therefore
        // exist before it and outlive it.
        std::unique_ptr<Axis> axis;

        MotionControl *simulator() const { return axis->simulator(); }
        Device *addDevice()
        {
            // The address is not contacted, because the factory set in initTestCase hands out
            // empty drivers. Status reaches the device only when a test feeds it in.
            devices << new Device(nullptr, QStringLiteral("Hoist"), false, &settings,
                                  QStringLiteral("127.0.12.251"), 502, QString());
            return devices.last();
        }
        // Steps the simulator until the condition holds (at most a minute of
        // simulated time).
        template <typename Condition> bool stepUntil(Condition condition)
        {
            // 3000 steps of 20 ms make the 60 s limit. The condition is checked before each step,
            // so one that already holds moves nothing.
            for (int i = 0; i < 3000 && !condition(); ++i) {
                axis->stepSimulation(20);
                // Stepping only produces status records; the axis takes them in here. Without this
                // call its position and status would stay as they were.
                axis->deliverSimulatorStatus();
            }
            // Asked once more, so that a condition met by the very last step still counts as
            // success.
            return condition();
        }
    };

    // Builds what a simulator would report, so a test can put an axis at a position or in a state
    // without moving anything. Fields not set here keep their defaults.
    static MotionControl::Current record(double position, int flags = 0)
    {
        MotionControl::Current current;
        current.position = position;
        current.status = flags;
        return current;
    }
    // The drive's counterpart of record(): a position and a state word as a device would receive
    // them from its link.
    static MotionModbus::StatusData words(qint32 position, qint32 state)
    {
        MotionModbus::StatusData status;
        status.position = position;
        status.stateWord = state;
        return status;
    }

private slots:
    void initTestCase()
    {
        // The factory is static and applies to devices built afterwards, so it is set before the
        // first test creates one.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
        Engine::setStartDelayForTests(Engine::StepByHand); // ticks by hand only
    }

    // Inactive: nothing at all, remote or not. Active and remote: only the
    // command, with the type and without delay.
    void remoteConvention()
    {
        // The calls cover both remote and local, because an inactive axis has to drop a command
        // before it either sends it on or passes it to the simulator.
        Rig inactive(Axis::X, false);
        QSignalSpy quiet(inactive.axis.get(), &Axis::clientRemoteCommand);
        inactive.axis->move(100, 10, 10, 10, 0, true);
        inactive.axis->stop(true);
        inactive.axis->controlledStop(10, true);
        inactive.axis->reference(5, true);
        inactive.axis->move(100, 10, 10, 10, 0, false);
        QCOMPARE(quiet.count(), 0);
        QCOMPARE(inactive.simulator()->target(), 0.0);

        // Tilt instead of the default X, so the type in the messages must come from the axis
        // itself.
        Rig rig(Axis::Tilt);
        QSignalSpy client(rig.axis.get(), &Axis::clientRemoteCommand);
        // The 1.5 s delay does not appear in the message, and delayedMoveMs stays 0 below: a
        // remote move neither forwards the delay nor arms it here.
        rig.axis->move(100, 10, 20, 30, 1.5, true);
        rig.axis->stop(true);
        rig.axis->setUniversalTimer(0.5, 10, 1000, true);
        QCOMPARE(client.count(), 3);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("construct-axis-move"));
        QCOMPARE(
            client.at(0).at(1).toJsonObject(),
            QJsonObject({{"position", 100}, {"speed", 10}, {"accel", 20}, {"decel", 30}, {"type", "tilt"}}));
        QCOMPARE(client.at(1).at(1).toJsonObject(), QJsonObject({{"type", "tilt"}}));
        QCOMPARE(client.at(2).at(0).toString(), QStringLiteral("construct-axis-universaltime"));
        QCOMPARE(rig.axis->delayedMoveMs(), 0);
        // The remote call only sends the command. Starting the motion locally as well would make
        // this side act on something meant for the other.
        QVERIFY(!rig.axis->isUniversalActive());
    }

    // OK, Info and Active let a move through; Error, Warning and Offline hold it back.
    void constructLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("moves");
        QTest::newRow("OK") << int(Utils::StatusOK) << true;
        QTest::newRow("Error") << int(Utils::StatusError) << false;
        QTest::newRow("Warning") << int(Utils::StatusWarning) << false;
        QTest::newRow("Info") << int(Utils::StatusInfo) << true;
        QTest::newRow("Offline") << int(Utils::StatusOffline) << false;
        QTest::newRow("Active") << int(Utils::StatusActive) << true;
    }
    void constructLevel()
    {
        QFETCH(int, level);
        QFETCH(bool, moves);
        Rig rig;
        rig.level = level;
        // The signal is overloaded, so qOverload picks the variant with three strings: source,
        // category and text.
        QSignalSpy log(rig.axis.get(), qOverload<QString, QString, QString>(&Axis::log));
        rig.axis->move(1000, 100, 500, 500, 0, false);
        // The target is recorded even when the level blocks the move. Only the simulator and the
        // log show whether it went out, so targetPosition alone does not prove motion.
        QCOMPARE(rig.axis->targetPosition(), 1000.0);
        QCOMPARE(rig.simulator()->target(), moves ? 1000.0 : 0.0);
        QCOMPARE(log.count(), moves ? 1 : 0);
        if (moves)
            QCOMPARE(log.at(0).at(2).toString(),
                     QStringLiteral("Send Move: Position: 1000 Speed: 100 Accel: 500 Decel: 500"));
    }

    // A delayed move waits for its delay; a later move replaces it and a
    // stop, controlled stop, reference or universal motion drops it.
    void delayedMoves()
    {
        Rig rig;
        QSignalSpy log(rig.axis.get(), qOverload<QString, QString, QString>(&Axis::log));
        // The delay is given in seconds and kept in milliseconds, so 1.5 becomes 1500. The log
        // rounds it to whole seconds and prints 2.
        rig.axis->move(1000, 100, 500, 500, 1.5, false);
        QCOMPARE(rig.axis->delayedMoveMs(), 1500);
        QCOMPARE(rig.simulator()->target(), 0.0);
        QCOMPARE(
            log.at(0).at(2).toString(),
            QStringLiteral("Preload Delayed Move: Position: 1000 Speed: 100 Accel: 500 Decel: 500 Delay: 2"));
        QCOMPARE(log.at(0).at(0).toString(), "Axis: x " + Utils::uuidToText(rig.axis->uuid()));
        QCOMPARE(log.at(0).at(1).toString(), QStringLiteral("KX-NET"));
        // Does by hand what the end of the delay would do: the waiting move goes to the simulator
        // and the delay returns to 0.
        rig.axis->runDelayedMove();
        QCOMPARE(rig.simulator()->target(), 1000.0);
        QCOMPARE(rig.axis->delayedMoveMs(), 0);

        rig.axis->move(2000, 100, 500, 500, 1.5, false);
        // Only one delayed move can wait. This one replaces both the target and the delay, so 250
        // ms and 3000 remain and 2000 is not run.
        rig.axis->move(3000, 100, 500, 500, 0.25, false);
        QCOMPARE(rig.axis->delayedMoveMs(), 250);
        rig.axis->runDelayedMove();
        QCOMPARE(rig.simulator()->target(), 3000.0);
        // Running again with no delay armed must not resend anything or disturb the pending move,
        // which still holds 3000.
        rig.axis->runDelayedMove(); // nothing armed any more
        QCOMPARE(rig.axis->pendingMove().position, 3000.0);

        // Each entry is a command that must drop a waiting move. The last one, an undelayed move,
        // counts too, because a newer order wins over an older one.
        const std::function<void(Axis *)> cancels[] = {
            [](Axis *a) { a->stop(false); },
            [](Axis *a) { a->controlledStop(100, false); },
            [](Axis *a) { a->reference(5, false); },
            [](Axis *a) { a->setUniversalTimer(0, 10, 1000, false); },
            [](Axis *a) { a->move(4000, 100, 500, 500, 0, false); },
        };
        for (const auto &cancel : cancels) {
            const double before = rig.simulator()->target();
            // No other command here uses 9000, so finding it as the simulator's target can only
            // mean that the dropped move ran after all.
            rig.axis->move(9000, 100, 500, 500, 1, false);
            cancel(rig.axis.get());
            QCOMPARE(rig.axis->delayedMoveMs(), 0);
            // A delay of 0 alone does not prove the move is gone. Running the delay by hand shows
            // that nothing is left to send.
            rig.axis->runDelayedMove();
            QVERIFY(rig.simulator()->target() != 9000.0);
            Q_UNUSED(before)
            rig.axis->setUniversalTimer(0, 0, 1000, false); // reset between cases
            rig.axis->stop(false);
        }
    }

    // A cue moves from the engine thread: the delay is armed on the axis's
    // thread and runs out there; a stop from the axis's thread before the
    // arming arrives drops it.
    void delayedMoveFromAnotherThread()
    {
        Rig rig;
        std::unique_ptr<QThread> cue(
            QThread::create([&rig] { rig.axis->move(1000, 100, 500, 500, 0.05, false); }));
        cue->start();
        // wait() blocks this thread without handling its events, so the arming queued by the cue
        // is still undelivered when it returns. The event loop inside the next check delivers it
        // and then lets the 50 ms pass.
        QVERIFY(cue->wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(rig.simulator()->target(), 1000.0, 5000);

        cue.reset(QThread::create([&rig] { rig.axis->move(2000, 100, 500, 500, 0.05, false); }));
        cue->start();
        QVERIFY(cue->wait(5000));
        // There is no armed delay to cancel yet, only a queued request for one. The stop has to
        // outdate that request, or the move to 2000 would be armed after the stop.
        rig.axis->stop(false); // before the queued arming is processed
        QTest::qWait(300);     // long past the delay
        QCOMPARE(rig.simulator()->target(), 1000.0);
        QCOMPARE(rig.axis->delayedMoveMs(), 0);

        // A stop from the other thread cancels a delay armed here.
        rig.axis->move(3000, 100, 500, 500, 0.05, false);
        // This thread is blocked in wait() while the stop runs, so the 50 ms timer cannot fire
        // first. The event loop runs again only in qWait.
        cue.reset(QThread::create([&rig] { rig.axis->stop(false); }));
        cue->start();
        QVERIFY(cue->wait(5000));
        QTest::qWait(300);
        QCOMPARE(rig.simulator()->target(), 1000.0);
    }

    // Delays a few ms apart, so that they end at different phases of the
    // clock: each move goes out only after its delay.
    void delayedMoveNeverEarly()
    {
        struct Delayed
        {
            Rig rig;
            int delayMs = 0;
            qint64 sentNs = -1; // since the moves, when the move went out
        };
        // Held by pointer so that each entry keeps its address while the vector grows; the log
        // handlers below capture that address.
        std::vector<std::unique_ptr<Delayed>> moves;
        QElapsedTimer clock;
        for (int i = 0; i < 8; ++i) {
            moves.push_back(std::make_unique<Delayed>());
            Delayed *move = moves.back().get();
            // Gives 1500, 1537 and so on up to 1759 ms for the eight moves.
            move->delayMs = 1500 + 37 * i;
            connect(move->rig.axis.get(), qOverload<QString, QString, QString>(&Axis::log),
                    move->rig.axis.get(),
                    [move, &clock](const QString &, const QString &, const QString &data) {
                        // Arming a delay logs a line as well, "Preload Delayed Move", so the
                        // prefix selects the real sending. The check for a negative value keeps
                        // the first time only.
                        if (data.startsWith(QLatin1String("Send Move")) && move->sentNs < 0)
                            move->sentNs = clock.nsecsElapsed();
                    });
        }
        // Started before the first move is armed, so the time read includes the full delay of each
        // move and one sent on time cannot look early.
        clock.start();
        for (const auto &move : moves)
            move->rig.axis->move(1000, 100, 500, 500, move->delayMs / 1000.0, false);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(moves.cbegin(), moves.cend(),
                        [](const std::unique_ptr<Delayed> &move) { return move->sentNs >= 0; }),
            30000);
        for (const auto &move : moves) {
            // Compared in nanoseconds: the second move, with 1537 ms, must not go out before
            // 1537000000 ns.
            QVERIFY2(
                move->sentNs >= move->delayMs * qint64(1000000),
                qPrintable(
                    QStringLiteral("%1 ms delay: sent at %2 ms").arg(move->delayMs).arg(move->sentNs / 1e6)));
            QCOMPARE(move->rig.simulator()->target(), 1000.0);
        }
    }

    void refusedValues_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("move to NaN") << "move-position";
        QTest::newRow("move with infinite speed") << "move-speed";
        QTest::newRow("move with NaN delay") << "move-delay";
        QTest::newRow("reference to infinity") << "reference";
        QTest::newRow("universal period 0") << "period-0";
        QTest::newRow("universal period -5") << "period-negative";
        QTest::newRow("universal NaN amplitude") << "amplitude";
    }
    // Values that are not finite numbers, and universal periods of 0 ms or
    // less, change nothing and send nothing.
    void refusedValues()
    {
        QFETCH(QString, call);
        const double nan = std::nan("");
        const double inf = std::numeric_limits<double>::infinity();
        Rig rig;
        // An accepted move to 700 comes first, so the checks below can tell "unchanged" from
        // "reset to 0". The spy is created after it and sees only the refused calls.
        rig.axis->move(700, 100, 500, 500, 0, false);
        QSignalSpy client(rig.axis.get(), &Axis::clientRemoteCommand);
        // Both paths are tried, because a bad value must be stopped before it is sent on as well
        // as before it is carried out.
        for (bool remote : {true, false}) {
            if (call == "move-position")
                rig.axis->move(nan, 100, 500, 500, 0, remote);
            else if (call == "move-speed")
                rig.axis->move(100, inf, 500, 500, 0, remote);
            else if (call == "move-delay")
                rig.axis->move(100, 100, 500, 500, nan, remote);
            else if (call == "reference")
                rig.axis->reference(inf, remote);
            else if (call == "period-0")
                rig.axis->setUniversalTimer(0, 100, 0, remote);
            else if (call == "period-negative")
                rig.axis->setUniversalTimer(0, 100, -5, remote);
            else
                rig.axis->setUniversalTimer(0, nan, 1000, remote);
        }
        QCOMPARE(client.count(), 0);
        QCOMPARE(rig.axis->targetPosition(), 700.0);
        QCOMPARE(rig.simulator()->target(), 700.0);
        QVERIFY(!rig.axis->isUniversalActive());
        // If the refused call had left a universal motion armed, this update would move the target
        // away from 700.
        rig.axis->updateUniversalTime(1000);
        QCOMPARE(rig.simulator()->target(), 700.0);
    }

    void universalTime()
    {
        Rig rig;
        // The universal motion swings around the target held when it starts, so this 500 is the
        // centre of the values expected below.
        rig.axis->move(500, 100, 500, 500, 0, false);
        QSignalSpy log(rig.axis.get(), qOverload<QString, QString, QString>(&Axis::log));
        // The phase is a fraction of a turn. The log rounds it, which is why 0.25 reads as "Phase:
        // 0".
        rig.axis->setUniversalTimer(0.25, 100, 4000, false);
        QVERIFY(rig.axis->isUniversalActive());
        QVERIFY(!rig.axis->isOnTarget());
        QCOMPARE(log.at(0).at(2).toString(),
                 QStringLiteral("Set Universal Timer: Phase: 0 Amplitude: 100 Period: 4000"));
        // The values follow 500 + 100 * sin(2π * (t / 4000 + 0.25)). At 0 ms the sine is 1 and
        // gives 600, at 1000 ms it is 0 and gives 500, at 2000 ms it is -1 and gives 400. 6000 ms
        // is one period after 2000 and gives 400 again.
        const QList<QPair<qint64, double>> expected{{0, 600}, {1000, 500}, {2000, 400}, {6000, 400}};
        for (const auto &step : expected) {
            rig.axis->updateUniversalTime(step.first);
            // A small tolerance, since the sine of half a turn does not come out as exactly 0 in
            // floating point.
            QVERIFY2(qAbs(rig.axis->pendingMove().position - step.second) < 1e-9,
                     qPrintable(QString::number(step.first)));
            QVERIFY(rig.axis->pendingMove().preload);
            QCOMPARE(rig.simulator()->target(), rig.axis->pendingMove().position);
        }
        rig.axis->move(100, 100, 500, 500, 0, false);
        QVERIFY(!rig.axis->isUniversalActive());
        // An ordinary move ended the universal motion, so a later time update must leave the
        // target at 100.
        rig.axis->updateUniversalTime(0);
        QCOMPARE(rig.simulator()->target(), 100.0);
    }

    void statusText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::newRow("moving up, accelerating")
            << int(Axis::X) << 0x500 << "MOVING UP | ACCEL" << int(Utils::StatusActive);
        QTest::newRow("soft up on pitch")
            << int(Axis::Pitch) << 0x1 << " PITCH SOFT UP" << int(Utils::StatusInfo);
        // The flags combine 0x2000 with the 0x2 of the soft limit. The double space is expected:
        // parts are joined with " | " and the soft limit text starts with a space of its own, as
        // in the row above. Braking makes the level Active although a soft limit alone gives Info.
        QTest::newRow("braking at soft down")
            << int(Axis::Rotate) << 0x2002 << "BRAKING |  ROTATE SOFT DOWN" << int(Utils::StatusActive);
        QTest::newRow("none") << int(Axis::Z) << 0 << "OK" << int(Utils::StatusOK);
    }
    void statusText()
    {
        QFETCH(int, type);
        QFETCH(int, flags);
        QFETCH(QString, text);
        QFETCH(int, level);
        Rig rig(type);
        // The axis reports only changes. Starting from another state makes sure that the record
        // under test raises its update, also in the row with no flags.
        rig.axis->motionUpdated(record(5, 0x800)); // something else first
        QSignalSpy status(rig.axis.get(), &Axis::statusUpdate);
        rig.axis->motionUpdated(record(5, flags));
        QCOMPARE(rig.axis->statusText(), text);
        QCOMPARE(rig.axis->statusLevel(), level);
        QCOMPARE(status.count(), 1);
        // The same record again: an axis at rest raises nothing.
        rig.axis->motionUpdated(record(5, flags));
        QCOMPARE(status.count(), 1);
    }

    // The window is 3 on both sides and includes its edge: 997 is exactly 3 away from 1000 and
    // counts, 996.9 is 3.1 away and does not.
    void onTarget_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("onTarget");
        QTest::newRow("997") << 997.0 << true;
        QTest::newRow("1003") << 1003.0 << true;
        QTest::newRow("996.9") << 996.9 << false;
        QTest::newRow("1003.1") << 1003.1 << false;
    }
    void onTarget()
    {
        QFETCH(double, position);
        QFETCH(bool, onTarget);
        Rig rig;
        // The rows above are only right for this default, so a changed default fails here first
        // and not in the distances.
        QCOMPARE(rig.settings.cueCompleteWindow(), 3);
        rig.axis->move(1000, 100, 500, 500, 0, false);
        QSignalSpy arrived(rig.axis.get(), &Axis::onTarget);
        rig.axis->motionUpdated(record(position));
        QCOMPARE(arrived.count(), onTarget ? 1 : 0);
        QCOMPARE(rig.axis->isOnTarget(), onTarget);
        // Arrival is announced once. A repeated record at the same position must not tell a
        // waiting cue a second time.
        rig.axis->motionUpdated(record(position)); // no change of position
        QCOMPARE(arrived.count(), onTarget ? 1 : 0);
    }

    // A simulated move runs to its target through the engine's steps, with
    // the status Active on the way; after a stop the cues that watched the
    // axis hear nothing of the next arrival.
    void simulatedMoveAndStop()
    {
        Rig rig;
        bool wasActive = false;
        connect(rig.axis.get(), &Axis::statusUpdate, this,
                [&wasActive](Axis *axis) { wasActive |= axis->statusLevel() == Utils::StatusActive; });
        QSignalSpy watcher(rig.axis.get(), &Axis::onTarget);
        rig.axis->move(200, 400, 1000, 1000, 0, false);
        QVERIFY(rig.stepUntil([&] { return watcher.count() > 0; }));
        QVERIFY(wasActive);
        // Arrival is announced inside the on-target window, when the axis may still be moving, so
        // the return to OK is waited for separately.
        QVERIFY(rig.stepUntil([&] { return rig.axis->statusLevel() == Utils::StatusOK; }));
        QCOMPARE(rig.axis->statusText(), QStringLiteral("OK"));

        QSignalSpy log(rig.axis.get(), qOverload<QString, QString, QString>(&Axis::log));
        // The stop also cuts existing connections to onTarget, so whoever wants to hear of a later
        // arrival has to connect again afterwards. The second move shows it: the new spy counts
        // the arrival and the old one stays at its number.
        rig.axis->stop(false);
        QCOMPARE(log.at(0).at(2).toString(), QStringLiteral("Send Quick Stop Command"));
        QSignalSpy later(rig.axis.get(), &Axis::onTarget); // a watcher after the stop
        const int before = watcher.count();
        rig.axis->move(300, 400, 1000, 1000, 0, false);
        QVERIFY(rig.stepUntil([&] { return later.count() > 0; }));
        QCOMPARE(watcher.count(), before);
    }

    // Stepped by the engine: the records wait in the axes until the engine's
    // one delivery for the tick; no axis queues a delivery of its own.
    void engineDeliversOncePerTick()
    {
        ShowSettings settings;
        Items items(false, &settings, nullptr);
        PriorityMutex mutex;
        items.setEngineMutex(&mutex);
        QList<Axis *> axes;
        for (int i = 0; i < 3; ++i) {
            Construct *construct =
                items.appendConstruct(new Construct(&items, QStringLiteral("C%1").arg(i), false, &settings,
                                                    items.devices(), items.constructRoots(), QString()));
            construct->setSetting(Construct::Premove, 0, false); // no brake release delay
            construct->sendLocalSettings();
            Axis *axis = construct->getAxis(Axis::Y);
            axis->setSetting(Axis::Active, true, false);
            axis->sendLocalSettings();
            // After the settings: their change recomputes the level (Offline
            // until the simulators have reported).
            construct->setStatusLevel(Utils::StatusOK);
            // Relative to the present position, so each axis has to travel upwards and the
            // comparison at the end holds wherever it starts.
            axis->move(axis->positionWithoutOffset() + 100, 400, 1000, 1000, 0, false);
            axes << axis;
        }
        Engine engine(false, &items, nullptr, nullptr);
        engine.setObjectName("engine");
        QCoreApplication::sendPostedEvents(); // anything left from the set-up
        QList<double> start;
        for (Axis *axis : axes)
            start << axis->position();
        // Five ticks of 20 ms advance the simulators by 100 ms, but no events are handled here, so
        // nothing has been delivered yet.
        for (int i = 0; i < 5; ++i)
            engine.tick(20);
        // Handles only calls queued for the axes themselves. If an axis had queued its own
        // delivery, its position would change here and the comparison below would fail.
        for (Axis *axis : axes)
            QCoreApplication::sendPostedEvents(axis, QEvent::MetaCall);
        for (int i = 0; i < axes.size(); ++i)
            QCOMPARE(axes.at(i)->position(), start.at(i));
        // Now the engine's own queued call runs and hands the waiting records to the axes, which
        // is when their positions may change.
        QCoreApplication::sendPostedEvents(&engine, QEvent::MetaCall);
        for (int i = 0; i < axes.size(); ++i)
            QVERIFY(axes.at(i)->position() > start.at(i));
        // The mutex is declared after items and is destroyed before it, so items must let go of it
        // while it still exists.
        items.setEngineMutex(nullptr);
    }

    // The bound device's status, with the type put into its soft-limit and
    // offline words, and its limits as the axis's settings.
    void directDriveStatus_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::newRow("soft down") << false << "ROTATE SOFT DOWN" << int(Utils::StatusInfo);
        QTest::newRow("offline") << true << "ROTATE OFFLINE" << int(Utils::StatusOffline);
    }
    void directDriveStatus()
    {
        QFETCH(bool, offline);
        QFETCH(QString, text);
        QFETCH(int, level);
        Rig rig(Axis::Rotate);
        Device *device = rig.addDevice();
        // Set before the binding, so that finding 321 on the axis shows that binding takes over
        // the device's limits.
        device->setSetting(Device::MaxSpeed, 321, false);
        rig.axis->processMessageFromRemote("construct-axis-directdrive",
                                           {{"directdrive-uuid", Utils::uuidToText(device->uuid())}});
        QCOMPARE(rig.axis->directDrive(), device);
        QCOMPARE(rig.axis->getSetting(Axis::MaxSpeed).toDouble(), 321.0);

        if (offline)
            device->deviceIsOffline();
        else
            device->modbusStatusUpdated(words(1500, 0x2));
        QCOMPARE(device->status(), level);
        QVERIFY2(rig.axis->statusText().contains(text), qPrintable(rig.axis->statusText()));
        // The type must be put in once. Adding it to a text that already carries it would give
        // two.
        QCOMPARE(rig.axis->statusText().count(QStringLiteral("ROTATE")), 1);
        QCOMPARE(rig.axis->statusLevel(), level);
        if (!offline)
            QCOMPARE(rig.axis->position(), device->position());

        // The same status again raises nothing.
        QSignalSpy status(rig.axis.get(), &Axis::statusUpdate);
        if (!offline) {
            device->modbusStatusUpdated(words(1500, 0x2));
            QCOMPARE(status.count(), 0);
        }

        // Switched off locally: the axis lets go of the device before the
        // settings go out, and shows OK again.
        QSignalSpy server(rig.axis.get(), &Axis::serverRemoteCommand);
        // The unbinding takes effect within this call, so the checks right after it need no event
        // loop. The settings message goes out later, which is why the spy has to wait for it.
        rig.axis->setSetting(Axis::Active, false, false);
        QCOMPARE(rig.axis->directDrive(), nullptr);
        QCOMPARE(rig.axis->statusText(), QStringLiteral("OK"));
        QCOMPARE(rig.axis->statusLevel(), int(Utils::StatusOK));
        QVERIFY(server.wait(5000));
        QCOMPARE(server.last().at(0).toString(), QStringLiteral("construct-axis-set-settings"));
        QCOMPARE(server.last().at(1).toJsonObject().value("directdrive").toString(), QString());
        // The order matters to the receiver: the unbinding is announced first, and the settings
        // that follow no longer name a device.
        QCOMPARE(server.first().at(0).toString(), QStringLiteral("construct-axis-directdrive"));
    }

    // Moves, stops and universal motions of a bound axis go to the device
    // with the construct as driver; the simulator stays where it is.
    void directDriveMotion()
    {
        Rig rig;
        Device *device = rig.addDevice();
        rig.axis->setDirectDrive(device, false);
        rig.axis->move(800, 100, 200, 300, 0, false);
        // The rig has no construct, so the uuid passed to the axis when it was built takes that
        // role.
        QCOMPARE(device->driverUuid(), rig.axis->uuid());
        QCOMPARE(device->targetPosition(), 800.0);
        QCOMPARE(rig.simulator()->target(), 0.0);
        rig.axis->setUniversalTimer(0, 50, 2000, false);
        // A bound axis hands the whole motion to the device and does not become universal-active
        // itself, so code asking about such a motion must look at the device.
        QVERIFY(device->isUniversalActive());
        QVERIFY(!rig.axis->isUniversalActive());
        QSignalSpy log(rig.axis.get(), qOverload<QString, QString, QString>(&Axis::log));
        rig.axis->stop(false);
        QVERIFY(!device->isUniversalActive());
        // Stopping a bound axis writes two log lines, and the one naming the direct drive comes
        // second.
        QCOMPARE(log.count(), 2);
        QCOMPARE(log.at(1).at(2).toString(), QStringLiteral("Send Quick Stop Command to Direct Drive"));

        // An unknown uuid unbinds; the axis runs on its simulator again.
        rig.axis->processMessageFromRemote("construct-axis-directdrive",
                                           {{"directdrive-uuid", Utils::uuidToText(QUuid::createUuid())}});
        QCOMPARE(rig.axis->directDrive(), nullptr);
        rig.axis->move(900, 100, 200, 300, 0, false);
        QCOMPARE(rig.simulator()->target(), 900.0);
    }

    // A device removed from the show first leaves every axis it drives.
    void removedDeviceLeavesTheAxes()
    {
        ShowSettings settings;
        Items items(false, &settings, nullptr);
        Device *device =
            items.appendDevice(new Device(&items, "Hoist", false, &settings, "127.0.12.252", 502, QString()));
        Construct *construct = items.appendConstruct(new Construct(
            &items, "Truss", false, &settings, items.devices(), items.constructRoots(), QString()));
        // With a level that blocks motion, the final move would not reach the simulator and the
        // test would fail for another reason.
        construct->setStatusLevel(Utils::StatusOK);
        Axis *axis = construct->getAxis(Axis::Z);
        axis->setSetting(Axis::Active, true, false);
        // Listens on items and not on the axis, to check that the axis's message is passed up with
        // the construct's uuid added, which tells the receiver whose z axis is meant.
        QSignalSpy server(&items, &Items::serverRemoteCommand);
        items.processMessageFromRemote("construct-axis-directdrive",
                                       {{"uuid", Utils::uuidToText(construct->uuid())},
                                        {"type", "z"},
                                        {"directdrive-uuid", Utils::uuidToText(device->uuid())}});
        QCOMPARE(axis->directDrive(), device);
        QVERIFY(server.count() >= 1);
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("construct-axis-directdrive"));
        QCOMPARE(server.at(0).at(1).toJsonObject().value("uuid").toString(),
                 Utils::uuidToText(construct->uuid()));

        items.removeDevice(device, false);
        // Checked before the deferred deletion below, because the axis must have let go while the
        // device still exists.
        QCOMPARE(axis->directDrive(), nullptr);
        // Objects released with deleteLater are deleted only when this event is handled. Forcing
        // it here means the move that follows would hit a dead device if the axis still held the
        // pointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        axis->move(100, 100, 200, 300, 0, false);
        QCOMPARE(axis->simulator()->target(), 100.0);
        QCOMPARE(axis->toJson().value("directdrive").toString(), QString());
    }
};

// No widgets are used, so a core application is enough. It still provides the event loop that the
// timers and queued calls need.
QTEST_GUILESS_MAIN(AxisMotionTest)
#include "tst_axismotion.moc"
