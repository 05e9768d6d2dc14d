// test-labels: integration
#include <QtTest>

#include "core/utils.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"
#include "show/showdata.h"

#include <atomic>
#include <memory>

// The motion path of a whole back-end show under the conditions where a stop
// must act and nothing may be reached after it is gone: operator stops of a
// simulated device through the command router, and members added, moved,
// stopped and removed (and the show cleared and destroyed) while the engine
// thread ticks and the drive links run their threads.
//
// Every device gets a simulator and, where a test asks for it, a drive link
// to 127.0.33.1, where nothing listens: the link thread keeps trying to
// connect, and no packet leaves the loopback network.
class MotionSafetyTest : public QObject
{
    Q_OBJECT

    static bool s_withLink;

    static QJsonObject uuidOf(Device *device)
    {
        return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(device->uuid())}};
    }
    static QJsonObject with(QJsonObject data, const QJsonObject &more)
    {
        for (auto it = more.begin(); it != more.end(); ++it)
            data.insert(it.key(), it.value());
        return data;
    }
    static void command(ShowData &show, const QString &command, const QJsonObject &data)
    {
        show.processMessageFromRemote(command, data, QStringLiteral("operator"));
    }
    // A device added through the router and switched to simulation.
    static Device *addSimulated(ShowData &show)
    {
        command(show, QStringLiteral("device-add"), QJsonObject());
        Device *device = show.items()->devices()->constLast();
        command(show, QStringLiteral("device-set-settings"),
                with(uuidOf(device), {{QStringLiteral("simulation"), true}}));
        return device;
    }
    static QJsonObject moveTo(Device *device, const QUuid &driver, double position)
    {
        return with(uuidOf(device), {{QStringLiteral("driver-uuid"), Utils::uuidToText(driver)},
                                     {QStringLiteral("position"), position},
                                     {QStringLiteral("speed"), 500},
                                     {QStringLiteral("accel"), 1000},
                                     {QStringLiteral("decel"), 1000}});
    }

private slots:
    void initTestCase()
    {
        MotionModbus::setConnectPauseForTests(10);
        Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            drivers.simulator = new MotionControl(device->uuid(), device);
            if (s_withLink)
                drivers.link = new MotionModbus(device, QStringLiteral("127.0.33.1"), 502, 1, 20);
            return drivers;
        });
    }
    void cleanupTestCase() { Device::setDriverFactory(nullptr); }

    void operatorStopActsInSimulation_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<bool>("keepsDriver");
        QTest::newRow("device-stop") << "device-stop" << QJsonObject() << false;
        QTest::newRow("items-stop-all") << "items-stop-all" << QJsonObject() << false;
        QTest::newRow("device-controlledstop")
            << "device-controlledstop" << QJsonObject{{"decel", 800}} << true;
    }

    // A cue's move and the operator's stop arrive before the engine's next
    // step: the stop wins, and the simulated hoist does not start.
    void operatorStopActsInSimulation()
    {
        QFETCH(QString, stop);
        QFETCH(QJsonObject, fields);
        QFETCH(bool, keepsDriver);

        s_withLink = false;
        Engine::setStartDelayForTests(Engine::StepByHand); // ticked by hand
        ShowData show(ShowData::BackEnd, QUuid::createUuid());
        Device *device = addSimulated(show);
        QVERIFY(device->isSimulated());
        const double start = device->position();
        const QUuid cue = QUuid::createUuid();

        command(show, QStringLiteral("device-move"), moveTo(device, cue, start + 5000));
        QCOMPARE(device->driverUuid(), cue);
        command(show, stop, stop.startsWith("items") ? fields : with(uuidOf(device), fields));
        for (int i = 0; i < 150; ++i) { // 3 s of engine time
            show.engine()->tick(Engine::DefaultPeriod);
            QCoreApplication::processEvents();
        }
        QCOMPARE(device->position(), start);
        QVERIFY(!device->simulator()->isMoveActive());
        QCOMPARE(device->status(), int(Utils::StatusInfo));
        QCOMPARE(device->driverUuid(), keepsDriver ? cue : QUuid());
    }

    // Eighty rounds of commands while the engine thread ticks and every
    // device's link thread runs: devices are added, moved, stopped, removed,
    // the show is cleared, and at last destroyed with its engine running.
    // Afterwards an operator's stop-all still brings every hoist to rest.
    void removalsWhileEngineAndLinksRun()
    {
        s_withLink = true;
        Engine::setStartDelayForTests(0);
        auto show = std::make_unique<ShowData>(ShowData::BackEnd, QUuid::createUuid());
        Engine::setStartDelayForTests(Engine::StepByHand);
        std::atomic_int ticks{0};
        show->engine()->setTickObserver([&ticks](qint64, qint64) { ++ticks; });
        QTRY_VERIFY_WITH_TIMEOUT(show->engine()->isMotionRunning(), 5000);

        // A fixed number of rounds, not a time: on a loaded machine each
        // removal waits for a link thread, and the test must not depend on
        // how many rounds fit into a second.
        for (int round = 1; round <= 80; ++round) {
            Device *device = addSimulated(*show);
            command(*show, QStringLiteral("device-move"),
                    moveTo(device, round % 3 ? QUuid::createUuid() : QUuid(), 1000.0 * (round % 7)));
            if (round % 4 == 0)
                command(*show, QStringLiteral("items-stop-all"), QJsonObject());
            if (round % 5 == 0)
                command(*show, QStringLiteral("device-stop"), uuidOf(show->items()->devices()->constFirst()));
            if (round % 2 == 0)
                command(*show, QStringLiteral("device-remove"),
                        uuidOf(show->items()->devices()->constFirst()));
            if (round % 40 == 0)
                show->clear();
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ticks > 10, 5000);
        QVERIFY(show->engine()->isRunning());

        // The survivors and two more move, then the operator stops them all.
        addSimulated(*show);
        addSimulated(*show);
        const QList<Device *> devices = *show->items()->devices();
        for (Device *device : devices)
            command(*show, QStringLiteral("device-move"),
                    moveTo(device, QUuid::createUuid(), device->position() + 20000));
        QTRY_VERIFY_WITH_TIMEOUT(devices.first()->status() == Utils::StatusActive, 5000);
        command(*show, QStringLiteral("items-stop-all"), QJsonObject());
        for (Device *device : devices) {
            QTRY_VERIFY_WITH_TIMEOUT(
                !device->simulator()->isMoveActive() && device->status() == Utils::StatusInfo, 5000);
            QVERIFY(device->driverUuid().isNull());
        }

        const int before = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks > before + 3, 5000);
        show.reset(); // the engine first, then every device with its link thread
    }
};

bool MotionSafetyTest::s_withLink = false;

QTEST_GUILESS_MAIN(MotionSafetyTest)
#include "tst_motion_safety.moc"
