#include <QtTest>

#include "motion/motioncontrol.h"

#include <QSettings>

#include <cmath>
#include <thread>

// The motion simulator, stepped by hand with the engine's 20 ms period.
class MotionControlTest : public QObject
{
    Q_OBJECT

private:
    static QSettings settings() { return QSettings(QStringLiteral("Ostrik"), QStringLiteral("Tar-Vel")); }

    // The device's defaults: -30000..30000, speed 0..1000, accel 50..1000,
    // quick-stop decel 2000.
    static void defaultLimits(MotionControl &sim)
    {
        sim.setLimits(-30000, 30000, 0, 1000, 50, 1000, 2000, 2000);
    }

    // Steps until the predicate holds; the number of steps taken, or -1.
    template <typename Predicate> static int stepUntil(MotionControl &sim, Predicate done, int limit = 2000)
    {
        for (int i = 1; i <= limit; ++i) {
            sim.step(20);
            if (done())
                return i;
        }
        return -1;
    }

private slots:
    void startPosition_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("position");

        QTest::newRow("nothing stored: middle of the range") << QVariant() << 0.0;
        QTest::newRow("stored 1234") << QVariant(1234.0) << 1234.0;
        QTest::newRow("stored text is 0") << QVariant(QStringLiteral("high")) << 0.0;
    }

    void startPosition()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, position);

        const QUuid uuid = QUuid::createUuid();
        const QString key = "motioncontrol/" + uuid.toString() + "/position";
        if (stored.isValid())
            settings().setValue(key, stored);

        MotionControl sim(uuid);
        QCOMPARE(sim.settingsKey(), key);
        sim.setLimits(-30000, 50000, 0, 1000, 50, 1000, 2000, 2000);
        QCOMPARE(sim.current().position, stored.isValid() ? position : 10000.0);
        QCOMPARE(sim.current().speed, 0.0);
    }

    void axisFormKey()
    {
        const QUuid uuid = QUuid::createUuid();
        settings().setValue("motioncontrol/" + uuid.toString() + "/position_x", 55.0);
        MotionControl sim(uuid, QStringLiteral("x"));
        QCOMPARE(sim.settingsKey(), "motioncontrol/" + uuid.toString() + "/position_x");
        QCOMPARE(sim.current().position, 55.0);
    }

    void moveLimits_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("accel");
        QTest::addColumn<double>("decel");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<double>("finalTarget");
        QTest::addColumn<double>("finalAccel");
        QTest::addColumn<double>("finalDecel");

        QTest::newRow("accel and decel held to their limits")
            << 0.0 << 100.0 << 100.0 << 10.0 << 5000.0 << false << 100.0 << 50.0 << 1000.0;
        QTest::newRow("below the lower limit, further down: refused")
            << -30010.0 << -30500.0 << 100.0 << 100.0 << 100.0 << true << -30500.0 << 100.0 << 100.0;
        QTest::newRow("below the lower limit, up but still below: kept")
            << -30010.0 << -30005.0 << 100.0 << 100.0 << 100.0 << false << -30005.0 << 100.0 << 100.0;
        QTest::newRow("below the lower limit, back into range")
            << -30010.0 << 100.0 << 100.0 << 100.0 << 100.0 << false << 100.0 << 100.0 << 100.0;
        QTest::newRow("past the upper limit: runs to the limit")
            << 29990.0 << 31000.0 << 100.0 << 100.0 << 100.0 << false << 30000.0 << 100.0 << 100.0;
        QTest::newRow("at the upper limit, further up: refused")
            << 30000.0 << 30001.0 << 100.0 << 100.0 << 100.0 << true << 30001.0 << 100.0 << 100.0;
    }

    void moveLimits()
    {
        QFETCH(double, from);
        QFETCH(double, target);
        QFETCH(double, speed);
        QFETCH(double, accel);
        QFETCH(double, decel);
        QFETCH(bool, refused);
        QFETCH(double, finalTarget);
        QFETCH(double, finalAccel);
        QFETCH(double, finalDecel);

        MotionControl sim(QUuid::createUuid());
        defaultLimits(sim);
        sim.reference(from);
        QCOMPARE(sim.move(target, speed, accel, decel), refused);
        // A refused move still replaces the stored target and limits.
        QCOMPARE(sim.target(), finalTarget);
        QCOMPARE(sim.commandedAccel(), finalAccel);
        QCOMPARE(sim.commandedDecel(), finalDecel);
        sim.step(20);
        QCOMPARE(sim.isMoveActive(), !refused);
    }

    void badMoveRefused_data()
    {
        QTest::addColumn<double>("minAccel");
        QTest::addColumn<double>("maxAccel");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("accel");
        QTest::addColumn<double>("decel");

        QTest::newRow("decel 0 with min accel 0") << 0.0 << 1000.0 << 100.0 << 100.0 << 0.0;
        QTest::newRow("negative decel with min accel 0") << 0.0 << 1000.0 << 100.0 << 100.0 << -5.0;
        QTest::newRow("accel 0 with min accel 0") << 0.0 << 1000.0 << 100.0 << 0.0 << 100.0;
        QTest::newRow("max accel 0") << 0.0 << 0.0 << 100.0 << 100.0 << 100.0;
        QTest::newRow("target not a number") << 50.0 << 1000.0 << qQNaN() << 100.0 << 100.0;
    }

    // A move that would divide by its deceleration or never start is
    // refused and leaves the simulator as it was.
    void badMoveRefused()
    {
        QFETCH(double, minAccel);
        QFETCH(double, maxAccel);
        QFETCH(double, target);
        QFETCH(double, accel);
        QFETCH(double, decel);

        MotionControl sim(QUuid::createUuid());
        sim.setLimits(-30000, 30000, 0, 1000, minAccel, maxAccel, 2000, 2000);
        QVERIFY(sim.move(target, 100, accel, decel));
        QCOMPARE(sim.target(), 0.0);
        for (int i = 0; i < 20; ++i)
            sim.step(20);
        QVERIFY(!sim.isMoveActive());
        QCOMPARE(sim.current().position, 0.0);
        QVERIFY(qIsFinite(sim.current().speed));
    }

    // A whole move: brake release, trapezoid, arrival, brake apply.
    void moveSequence()
    {
        const QUuid uuid = QUuid::createUuid();
        MotionControl sim(uuid);
        sim.setPeriod(20);
        defaultLimits(sim);
        sim.setMoveDelays(100, 1000);
        QSignalSpy completed(&sim, &MotionControl::movementCompleted);
        QSignalSpy changed(&sim, &MotionControl::statusChanged);

        QVERIFY(!sim.move(1000, 100, 100, 100));
        // Brake release: the delay counter runs 20, 40, .., 120 while the
        // simulator rests with the braking bit; released on the sixth step
        // after the start.
        for (int i = 1; i <= 6; ++i) {
            sim.step(20);
            QVERIFY(!sim.isBrakeReleased());
            QCOMPARE(sim.current().position, 0.0);
            QCOMPARE(sim.current().status, qint32(MotionControl::Braking));
        }
        sim.step(20);
        QVERIFY(sim.isBrakeReleased());

        // Accelerating: each step grows by accel x h^2 = 0.04.
        const QVector<double> golden{0.04, 0.12, 0.24, 0.40, 0.60};
        for (double expected : golden) {
            QCOMPARE(sim.current().position, expected);
            QCOMPARE(sim.current().status, qint32(MotionControl::MovingUp | MotionControl::Accelerating));
            sim.step(20);
        }
        QVERIFY(stepUntil(sim, [&] { return sim.current().status & MotionControl::Cruising; }) > 0);
        QVERIFY(qAbs(sim.current().speed - 100.0) < 1e-6);
        QVERIFY(stepUntil(sim, [&] { return sim.current().status & MotionControl::Decelerating; }) > 0);
        QVERIFY(sim.current().position < 1000.0);

        // Arrival ends the move; the brake stays released for the post-move delay.
        QVERIFY(stepUntil(sim, [&] { return !sim.isMoveActive(); }) > 0);
        QVERIFY(qAbs(sim.current().position - 1000.0) < 0.1);
        sim.step(20); // the step that started the brake-apply delay
        QVERIFY(sim.current().status & MotionControl::Braking);
        int steps = 1;
        while (completed.isEmpty() && steps < 200) {
            QVERIFY(sim.current().status & MotionControl::Braking);
            sim.step(20);
            ++steps;
        }
        QCOMPARE(completed.count(), 1);
        QCOMPARE(steps, 51); // the post-move delay of 1000 ms ends on the 51st step after arrival
        sim.step(20);
        QCOMPARE(sim.current().status, 0);
        const double rest = sim.current().position; // arrival is within 0.1 of the target
        QVERIFY(qAbs(rest - 1000.0) < 0.1);

        // At rest, away from the soft limits, the position is remembered.
        QCOMPARE(settings().value(sim.settingsKey()).toDouble(), rest);
        const int published = changed.count();
        for (int i = 0; i < 10; ++i)
            sim.step(20);
        QCOMPARE(changed.count(), published); // a resting simulator publishes nothing
        QCOMPARE(changed.last().first().value<MotionControl::Current>().position, rest);
    }

    void quickStopBrakesWithItsDeceleration()
    {
        MotionControl sim(QUuid::createUuid());
        defaultLimits(sim);
        sim.setMoveDelays(0, 1000); // the brake stays released while the stop brakes
        QSignalSpy completed(&sim, &MotionControl::movementCompleted);
        QVERIFY(!sim.move(20000, 500, 1000, 1000));
        QVERIFY(stepUntil(sim, [&] { return sim.current().status & MotionControl::Cruising; }) > 0);
        QCOMPARE(sim.current().speed, 500.0);

        sim.quickStop();
        sim.step(20);
        QVERIFY(!sim.isMoveActive());
        // The speed falls by quick-stop decel x h = 40 per step.
        double speed = sim.current().speed;
        QCOMPARE(speed, 460.0);
        while (speed > 40) {
            sim.step(20);
            QVERIFY(qAbs(sim.current().speed - (speed - 40)) < 1e-6);
            speed = sim.current().speed;
        }
        QVERIFY(stepUntil(
                    sim, [&] { return !completed.isEmpty(); }, 60) > 0);
        QVERIFY(qAbs(sim.current().speed) <= 0.1);
    }

    void controlledStopBrakesWithMaxAccel()
    {
        MotionControl sim(QUuid::createUuid());
        sim.setLimits(-30000, 30000, 0, 1000, 50, 500, 2000, 2000);
        QVERIFY(!sim.move(-20000, 500, 500, 500));
        QVERIFY(stepUntil(sim, [&] { return sim.current().status & MotionControl::Cruising; }) > 0);
        QCOMPARE(sim.current().speed, -500.0);

        sim.controlledStop(5); // the deceleration asked for is not used
        sim.step(20);
        QVERIFY(qAbs(sim.current().speed + 490.0) < 1e-6); // max accel 500 x 0.02
        QVERIFY(sim.current().status & MotionControl::Decelerating);
    }

    void stopCancelsWaitingMove_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::addColumn<bool>("moving"); // a move runs when the next one is accepted
        QTest::newRow("quick stop, at rest") << true << false;
        QTest::newRow("controlled stop, at rest") << false << false;
        QTest::newRow("quick stop, moving") << true << true;
        QTest::newRow("controlled stop, moving") << false << true;
    }

    // A move accepted and a stop requested before the next step: the stop
    // wins, so the machine does not start (or does not run on).
    void stopCancelsWaitingMove()
    {
        QFETCH(bool, quick);
        QFETCH(bool, moving);

        MotionControl sim(QUuid::createUuid());
        defaultLimits(sim);
        sim.setMoveDelays(0, 0);
        if (moving) {
            QVERIFY(!sim.move(20000, 500, 1000, 1000));
            QVERIFY(stepUntil(sim, [&] { return sim.current().status & MotionControl::Cruising; }) > 0);
        }
        QVERIFY(!sim.move(-20000, 500, 1000, 1000));
        if (quick)
            sim.quickStop();
        else
            sim.controlledStop(1000);
        QVERIFY(stepUntil(
                    sim, [&] { return sim.current().status == 0 && !sim.isBrakeReleased(); }, 500) > 0);
        QVERIFY(!sim.isMoveActive());
        for (int i = 0; i < 100; ++i)
            sim.step(20);
        QVERIFY(!sim.isMoveActive());
        QCOMPARE(sim.current().speed, 0.0);
        QVERIFY2(sim.current().position >= 0, "ran toward the cancelled target");
    }

    // At rest at a soft limit the position is remembered as anywhere else.
    void statusWordAtSoftLimit()
    {
        const QUuid uuid = QUuid::createUuid();
        MotionControl sim(uuid);
        defaultLimits(sim);
        sim.reference(29999.6);
        QCOMPARE(sim.current().status, qint32(MotionControl::SoftUp));
        QCOMPARE(settings().value(sim.settingsKey()).toDouble(), 29999.6);
        sim.reference(-29999.6);
        QCOMPARE(sim.current().status, qint32(MotionControl::SoftDown));
        QCOMPARE(settings().value(sim.settingsKey()).toDouble(), -29999.6);
        sim.reference(250);
        QCOMPARE(sim.current().status, 0);
        QCOMPARE(settings().value(sim.settingsKey()).toDouble(), 250.0);
    }

    // A hoist driven to a soft limit and left there starts there again, not
    // where it rested before it went (the demo's Reset to 0, then a new
    // show or a new start).
    void restartsWhereAMoveToASoftLimitEnded_data()
    {
        QTest::addColumn<double>("limit");
        QTest::newRow("down to the lowest point") << -30000.0;
        QTest::newRow("up to the highest point") << 30000.0;
    }
    void restartsWhereAMoveToASoftLimitEnded()
    {
        QFETCH(double, limit);
        const QUuid uuid = QUuid::createUuid();
        {
            MotionControl sim(uuid);
            defaultLimits(sim);
            sim.reference(9000);
            QCOMPARE(settings().value(sim.settingsKey()).toDouble(), 9000.0);
            QVERIFY(!sim.move(limit, 10000, 10000, 10000));
            QVERIFY(stepUntil(
                        sim, [&] { return !sim.isMoveActive() && !sim.isBrakeReleased(); }, 20000) > 0);
            QVERIFY(std::fabs(sim.current().position - limit) < 0.5);
        }
        MotionControl again(uuid);
        defaultLimits(again);
        QVERIFY2(std::fabs(again.current().position - limit) < 0.5,
                 qPrintable(QString::number(again.current().position)));
    }

    // Stepped on another thread, as by the engine, the simulator stores its
    // resting position on its own thread: through a queued call, or at the
    // latest when it is destroyed before that call ran.
    void restingPositionStoredOnOwnThread()
    {
        const QUuid uuid = QUuid::createUuid();
        QString key;
        double rest = 0;
        {
            MotionControl sim(uuid);
            defaultLimits(sim);
            key = sim.settingsKey();
            sim.reference(100); // on its own thread: stored at once
            QCOMPARE(settings().value(key).toDouble(), 100.0);

            const auto moveOnEngineThread = [&sim](double target) {
                QVERIFY(!sim.move(target, 1000, 1000, 1000));
                std::thread engine([&sim] { stepUntil(sim, [&sim] { return sim.current().status == 0; }); });
                engine.join();
                QCOMPARE(sim.current().status, 0);
            };
            moveOnEngineThread(300);
            rest = sim.current().position;
            QVERIFY(qAbs(rest - 300) < 0.1);
            QCOMPARE(settings().value(key).toDouble(), 100.0); // not from the engine thread
            QTRY_COMPARE_WITH_TIMEOUT(settings().value(key).toDouble(), rest, 10000);

            moveOnEngineThread(500);
            rest = sim.current().position;
        }
        QCOMPARE(settings().value(key).toDouble(), rest);
    }

    void referenceIgnoredWhileMoving()
    {
        MotionControl sim(QUuid::createUuid());
        defaultLimits(sim);
        QVERIFY(!sim.move(1000, 100, 100, 100));
        sim.step(20);
        sim.reference(500);
        QCOMPARE(sim.current().position, 0.0);
    }
};

QTEST_GUILESS_MAIN(MotionControlTest)
#include "tst_motioncontrol.moc"
