#include <QtTest>

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/target.h"
#include "framework/cueworld.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/motionmodbus.h"

#include <memory>

// A cue's run: trigger, the completion test and its three ends, pause and
// stop. Devices have no drive link; a test plays the drive by handing the
// device status records directly.
namespace {

struct Run
{
    CueWorld world;
    QList<Cue *> owners;
    Cue *cue = new Cue(nullptr, QStringLiteral("Cue 1"), Cue::SimpleCueKind, &owners, nullptr,
                       &world.settings, QString());
    ~Run() { delete cue; }

    // The position the cue holds (after the device's limits).
    int target(Device *device, double position)
    {
        cue->setDeviceTargetValue(device, Target::Position, position, false);
        return int(cue->deviceTarget(device)->parameter(Target::Position));
    }
};

} // namespace

class CueRunTest : public QObject
{
    Q_OBJECT

private slots:
    // A cue without targets, or whose devices are already on target, ends
    // done within its own trigger; the end signal comes before the status.
    void completesWithinTrigger_data()
    {
        QTest::addColumn<bool>("withTarget");
        QTest::newRow("no targets") << false;
        QTest::newRow("device on target") << true;
    }
    void completesWithinTrigger()
    {
        QFETCH(bool, withTarget);
        Run run;
        if (withTarget) {
            const int wanted = run.target(run.world.device, 501);
            reportDrive(run.world.device, wanted - 1);
        }
        QList<int> order; // status at each end signal, then after
        connect(run.cue, &Cue::cueIsDone, run.cue, [&] { order << run.cue->status(); });
        run.cue->trigger(0);
        order << run.cue->status();
        QCOMPARE(order, (QList<int>{Cue::Triggered, Cue::Completed}));
        QVERIFY(!run.cue->isRunning());
        QVERIFY(run.cue->isAtTargets());
    }

    // An IO output that reached its state (on or off) completes the cue; a
    // momentary output still running its pulse leaves it waiting.
    void ioOutputTarget_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("active");
        QTest::newRow("on") << int(IO::On) << int(Cue::Completed) << true;
        QTest::newRow("off") << int(IO::Off) << int(Cue::Completed) << true;
        QTest::newRow("momentary on") << int(IO::MomentaryOn) << int(Cue::Triggered) << false;
    }
    void ioOutputTarget()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(bool, active);
        Run run;
        run.cue->setIoTriggerMode(run.world.io, run.world.output, mode, false);
        QCOMPARE(run.cue->targetCount(), 1);
        run.cue->trigger(0);
        QCOMPARE(run.cue->status(), status);
        QCOMPARE(run.world.io->getDigitalOutputActive(run.world.output), active);
    }

    // A target device in Warning: interrupted, cueError, and no device moves.
    void warningRefusesRun()
    {
        Run run;
        reportDrive(run.world.device, 0, kDriveWarningAlarm);
        reportDrive(run.world.otherDevice, 0);
        QCOMPARE(run.world.device->status(), int(Utils::StatusWarning));
        const int other = run.target(run.world.otherDevice, 700);
        const int wanted = run.target(run.world.device, 300);
        QSignalSpy error(run.cue, &Cue::cueError);
        run.cue->trigger(0);
        QCOMPARE(error.count(), 1);
        QCOMPARE(run.cue->status(), int(Cue::Interrupted));
        QVERIFY(run.world.device->targetPosition() != wanted);
        QVERIFY(run.world.otherDevice->targetPosition() != other);
    }

    // The device arrives: done. Another command retargets it meanwhile: not
    // completed. Paused: arrival does nothing.
    void endsOnArrival_data()
    {
        QTest::addColumn<int>("between");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("notCompleted");
        QTest::newRow("arrives") << 0 << int(Cue::Completed) << 1 << 0;
        QTest::newRow("manual retarget") << 1 << int(Cue::Interrupted) << 0 << 1;
        QTest::newRow("paused") << 2 << int(Cue::Holding) << 0 << 0;
    }
    void endsOnArrival()
    {
        QFETCH(int, between);
        QFETCH(int, status);
        QFETCH(int, done);
        QFETCH(int, notCompleted);
        Run run;
        Device *device = run.world.device;
        reportDrive(device, 0);
        const int wanted = run.target(device, 400);
        QSignalSpy doneSpy(run.cue, &Cue::cueIsDone);
        QSignalSpy notCompletedSpy(run.cue, &Cue::cueNotCompleted);
        run.cue->trigger(0);
        QCOMPARE(run.cue->status(), int(Cue::Triggered));
        QCOMPARE(device->targetPosition(), double(wanted));
        if (between == 1)
            device->move(QUuid(), wanted + 50, 100, 100, 100, 0, false);
        else if (between == 2)
            run.cue->pause();
        reportDrive(device, wanted);
        emit device->onTarget(device);
        QCOMPARE(run.cue->status(), status);
        QCOMPARE(doneSpy.count(), done);
        QCOMPARE(notCompletedSpy.count(), notCompleted);
    }

    // An error of a watched device stops the cue and reports it.
    void watchedErrorStops()
    {
        Run run;
        reportDrive(run.world.device, 0);
        run.target(run.world.device, 400);
        QSignalSpy error(run.cue, &Cue::cueError);
        run.cue->trigger(0);
        reportDrive(run.world.device, 100, kDriveWarningAlarm);
        QCOMPARE(error.count(), 1);
        QCOMPARE(run.cue->status(), int(Cue::Interrupted));
        QVERIFY(!run.cue->isRunning());
    }

    // A stop that is not the cue's own (the operator's stop of a target,
    // stop all, a controlled stop) interrupts the running cue and names the
    // stop; the cue's own stop and pause report nothing of the kind.
    void stopOfATarget_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("why"); // empty: no cueInterrupted
        QTest::newRow("device stop") << "device" << int(Cue::Interrupted) << "%1 stopped";
        QTest::newRow("controlled stop") << "controlled" << int(Cue::Interrupted) << "%1 stopped";
        QTest::newRow("stop all") << "all" << int(Cue::Interrupted) << "stop all";
        QTest::newRow("the cue's stop") << "cue" << int(Cue::Interrupted) << "";
        QTest::newRow("the cue's pause") << "pause" << int(Cue::Holding) << "";
    }
    void stopOfATarget()
    {
        QFETCH(QString, stop);
        QFETCH(int, status);
        QFETCH(QString, why);
        Run run;
        Device *device = run.world.otherDevice;
        reportDrive(run.world.device, 0);
        reportDrive(device, 0);
        run.target(run.world.device, 400);
        run.target(device, 400);
        QSignalSpy interrupted(run.cue, &Cue::cueInterrupted);
        QSignalSpy error(run.cue, &Cue::cueError);
        run.cue->trigger(0);
        QVERIFY(run.cue->isRunning());
        if (stop == QLatin1String("device"))
            device->stop(QUuid(), false);
        else if (stop == QLatin1String("controlled"))
            device->controlledStop(300, false);
        else if (stop == QLatin1String("all"))
            run.world.items.stopAll(false);
        else if (stop == QLatin1String("cue"))
            run.cue->stop();
        else
            run.cue->pause();
        QCOMPARE(run.cue->status(), status);
        QVERIFY(!run.cue->isRunning());
        QCOMPARE(error.count(), 0);
        if (why.isEmpty()) {
            QCOMPARE(interrupted.count(), 0);
            return;
        }
        QCOMPARE(interrupted.count(), 1);
        QCOMPARE(interrupted.first().at(1).toString(),
                 why.replace(QLatin1String("%1"), device->getSetting(Device::Name).toString()));
        // Once: a later stop of the same device finds nothing running.
        device->stop(QUuid(), false);
        QCOMPARE(interrupted.count(), 1);
    }

    // A construct axis that drives a device directly takes the device for
    // the run; a cue that ends (done, or stopped) gives it back. A stop of
    // that device interrupts the cue through the axis.
    void directDriveGivenBack_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("status");
        QTest::newRow("done") << "arrives" << int(Cue::Completed);
        QTest::newRow("stopped") << "stop" << int(Cue::Interrupted);
        QTest::newRow("its device stopped") << "device stop" << int(Cue::Interrupted);
    }
    void directDriveGivenBack()
    {
        QFETCH(QString, end);
        QFETCH(int, status);
        Run run;
        Device *device = run.world.device;
        Construct *construct = run.world.construct;
        construct->setStatusLevel(Utils::StatusOK);
        Axis *axis = construct->getAxis(Axis::Z);
        QVERIFY(axis);
        axis->setSetting(Axis::Active, true, false);
        axis->setDirectDrive(device, false);
        reportDrive(device, 0);
        run.cue->setAxisTargetValue(construct, Axis::Z, Target::Position, 400, false);
        const double wanted = run.cue->targetAt(0)->parameter(Target::Position);
        QSignalSpy interrupted(run.cue, &Cue::cueInterrupted);
        run.cue->trigger(0);
        QCOMPARE(run.cue->status(), int(Cue::Triggered));
        QCOMPARE(device->driverUuid(), construct->uuid());
        if (end == QLatin1String("arrives"))
            reportDrive(device, int(wanted));
        else if (end == QLatin1String("stop"))
            run.cue->stop();
        else
            device->stop(QUuid(), false);
        QTRY_COMPARE(run.cue->status(), status);
        QVERIFY(device->driverUuid().isNull());
        QCOMPARE(interrupted.count(), end == QLatin1String("device stop") ? 1 : 0);
    }

    // Timeline points: a store of one point interrupts; passed segments
    // complete without a command; segments follow time, not list order.
    void timelinePointBounds_data()
    {
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("now");
        QTest::addColumn<int>("status");
        QTest::newRow("single point") << QList<int>{0} << 0 << 0 << int(Cue::Interrupted);
        QTest::newRow("next point reached") << QList<int>{0, 1000} << 0 << 1000 << int(Cue::Completed);
        QTest::newRow("same time as next") << QList<int>{500, 500} << 0 << 500 << int(Cue::Completed);
        QTest::newRow("last point passed") << QList<int>{0, 1000} << 1 << 2000 << int(Cue::Completed);
        QTest::newRow("last point within") << QList<int>{0, 1000} << 1 << 1999 << int(Cue::Triggered);
        // A time edited after insertion leaves the list unsorted; the
        // neighbours are the points before and after in time.
        QTest::newRow("unsorted, next in time reached")
            << QList<int>{0, 2000, 1000} << 0 << 1000 << int(Cue::Completed);
        QTest::newRow("unsorted, last in list but not in time")
            << QList<int>{2000, 0} << 1 << 1000 << int(Cue::Triggered);
    }
    void timelinePointBounds()
    {
        QFETCH(QList<int>, times);
        QFETCH(int, index);
        QFETCH(int, now);
        QFETCH(int, status);
        CueWorld world;
        QList<Cue *> points;
        std::vector<std::unique_ptr<Cue>> owned;
        for (int ms : times) {
            owned.emplace_back(new Cue(nullptr, QStringLiteral("Point"), Cue::TimeLineKind, &points, nullptr,
                                       &world.settings, QString()));
            owned.back()->setTime(QStringLiteral("00:00:%1.%2")
                                      .arg(ms / 1000, 2, 10, QLatin1Char('0'))
                                      .arg(ms % 1000, 3, 10, QLatin1Char('0')),
                                  false);
        }
        QCOMPARE(points.at(index)->timeMs(), qint64(times.at(index)));
        points.at(index)->trigger(now);
        QCOMPARE(points.at(index)->status(), status);
    }

    // Points at 0 ms (position 0) and 1000 ms (position 1000), axis at 0:
    // early in the segment the axis is sent towards its maxposition; half
    // way the curve is more than 50 away and the point fails.
    void streamingStep_data()
    {
        QTest::addColumn<int>("now");
        QTest::addColumn<bool>("fails");
        QTest::newRow("10 ms") << 10 << false;
        QTest::newRow("500 ms") << 500 << true;
    }
    void streamingStep()
    {
        QFETCH(int, now);
        QFETCH(bool, fails);
        CueWorld world;
        world.construct->setStatusLevel(Utils::StatusOK);
        Axis *axis = world.construct->getAxis(Axis::Circuit);
        QVERIFY(axis);
        axis->setSetting(Axis::Active, true, false);
        QList<Cue *> points;
        std::vector<std::unique_ptr<Cue>> owned;
        for (int ms : {0, 1000}) {
            owned.emplace_back(new Cue(nullptr, QStringLiteral("Point"), Cue::TimeLineKind, &points, nullptr,
                                       &world.settings, QString()));
            owned.back()->setTime(QStringLiteral("00:00:0%1.000").arg(ms / 1000), false);
            owned.back()->setAxisTargetValue(world.construct, Axis::Circuit, Target::Position, ms, false);
        }
        const double wanted = points.at(1)->targetAt(0)->parameter(Target::Position);
        QVERIFY(wanted > 100);
        QSignalSpy error(points.at(0), &Cue::cueError);
        const double before = axis->targetPosition();
        points.at(0)->trigger(now);
        QCOMPARE(error.count(), fails ? 1 : 0);
        QCOMPARE(points.at(0)->status(), int(fails ? Cue::Interrupted : Cue::Triggered));
        if (fails)
            QCOMPARE(axis->targetPosition(), before);
        else
            QCOMPARE(axis->targetPosition(), axis->getSetting(Axis::MaxPosition).toDouble());
    }
};

QTEST_GUILESS_MAIN(CueRunTest)
#include "tst_cuerun.moc"
