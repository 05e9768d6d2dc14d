#include <QtTest>

#include "core/realtimescheduling.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "framework/openfiles.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"

#include <atomic>
#include <memory>

// The motion engine: universal time, late ticks, the load and its status
// transfer, what a tick does to the devices, and the thread's life. Ticks
// are made by calling Engine::tick by hand; only the thread tests start the
// engine's own thread.
namespace {

// Messages come from the engine thread too.
QMutex s_messagesMutex;
QStringList s_messageList;
QtMessageHandler s_previousHandler = nullptr;

QStringList messages()
{
    QMutexLocker locker(&s_messagesMutex);
    return s_messageList;
}

void clearMessages()
{
    QMutexLocker locker(&s_messagesMutex);
    s_messageList.clear();
}

void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&s_messagesMutex);
        s_messageList << message;
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

} // namespace

class EngineTest : public QObject
{
    Q_OBJECT

    static bool s_withSimulator;

    // A back-end show's items with an engine that does not start its
    // thread by itself.
    struct Show
    {
        ShowSettings settings;
        Items items{false, &settings, nullptr};
        std::unique_ptr<Engine> engine;

        Show()
        {
            engine = std::make_unique<Engine>(false, &items, nullptr, nullptr);
            items.setEngineMutex(engine->mutex());
        }
        ~Show()
        {
            items.setEngineMutex(nullptr);
            engine.reset();
        }
        Device *addDevice(bool simulator = false)
        {
            s_withSimulator = simulator;
            return items.appendDevice(new Device(&items, QStringLiteral("Hoist"), false, &settings,
                                                 QStringLiteral("127.0.31.252"), 502, QString()));
        }
    };

    static void makeActive(Device *device)
    {
        MotionModbus::StatusData moving;
        moving.stateWord = 0x100;
        device->modbusStatusUpdated(moving);
        QCOMPARE(device->status(), int(Utils::StatusActive));
    }

private slots:
    void initTestCase()
    {
        Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            if (s_withSimulator)
                drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
        Engine::setStartDelayForTests(Engine::StepByHand); // started only where a test says so
        s_previousHandler = qInstallMessageHandler(captureMessages);
    }
    void cleanupTestCase() { qInstallMessageHandler(s_previousHandler); }
    void init() { clearMessages(); }

    void mirror()
    {
        Engine::setStartDelayForTests(0);
        Engine engine(true, nullptr, nullptr, nullptr);
        Engine::setStartDelayForTests(Engine::StepByHand);
        QCoreApplication::processEvents();
        QVERIFY(!engine.isRunning());
        engine.tick(20);
        QCOMPARE(engine.universalTime(), qint64(0));

        QSignalSpy updates(&engine, &Engine::statusUpdate);
        engine.statusFromJson({{"busy-avg", 0.5}});
        QCOMPARE(updates.count(), 1);
        engine.statusFromJson({{"busy-avg", 0.505}}); // the same in hundredths
        engine.statusFromJson({{"busy-avg", "0.7"}});
        engine.statusFromJson({{"other", 0.7}});
        QCOMPARE(updates.count(), 1);
        QCOMPARE(engine.busyAvg(), 0.5);
        engine.statusFromJson({{"busy-avg", 0.51}});
        QCOMPARE(updates.count(), 2);
        QCOMPARE(engine.statusToJson(false), QJsonObject());
        QCOMPARE(engine.statusToJson(true), (QJsonObject{{"busy-avg", 0.51}}));
    }

    void universalTimeStaysZeroAtRest()
    {
        Show show;
        show.addDevice();
        for (int i = 0; i < 5; ++i) {
            show.engine->tick(20);
            QCOMPARE(show.engine->universalTime(), qint64(0));
        }
        QVERIFY(show.engine->busy() < 0.5);
    }

    void universalTimeAdvancesAndWraps()
    {
        Show show;
        Device *device = show.addDevice();
        makeActive(device);
        show.engine->tick(20);
        QCOMPARE(show.engine->universalTime(), qint64(20));
        QVERIFY(show.engine->busy() >= 0.01);
        show.engine->tick(20);
        QCOMPARE(show.engine->universalTime(), qint64(40));

        for (int i = 2; i < 4320000; ++i)
            show.engine->tick(20);
        QCOMPARE(show.engine->universalTime(), Engine::OneDay);
        show.engine->tick(20);
        QCOMPARE(show.engine->universalTime(), qint64(0));

        // Back to rest: 0 on the next tick.
        show.engine->tick(20);
        QCOMPARE(show.engine->universalTime(), qint64(20));
        MotionModbus::StatusData rest;
        device->modbusStatusUpdated(rest);
        show.engine->tick(20);
        QCOMPARE(show.engine->universalTime(), qint64(0));
    }

    void lateTicks_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<bool>("reported");
        QTest::newRow("on time") << 20 << false;
        QTest::newRow("23 ms") << 23 << false;
        QTest::newRow("24 ms") << 24 << true;
        QTest::newRow("30 ms") << 30 << true;
    }
    void lateTicks()
    {
        QFETCH(int, elapsed);
        QFETCH(bool, reported);
        Show show;
        makeActive(show.addDevice());
        show.engine->tick(20);
        clearMessages();
        show.engine->tick(elapsed);
        QCOMPARE(messages().contains(QStringLiteral("Jumped Time: %1").arg(elapsed)), reported);
        QCOMPARE(show.engine->universalTime(), qint64(40)); // no catching up
    }

    void busyAverageDelta()
    {
        Show show;
        makeActive(show.addDevice());
        QCOMPARE(show.engine->statusToJson(false), QJsonObject());
        QCOMPARE(show.engine->statusToJson(true), (QJsonObject{{"busy-avg", 0.0}}));
        show.engine->tick(20);
        show.engine->averageLoad();
        const double average = show.engine->busyAvg();
        QVERIFY(average >= 0.01);
        const QJsonObject expected{{"busy-avg", average}};
        QCOMPARE(show.engine->statusToJson(true), expected); // leaves the mark
        QCOMPARE(show.engine->statusToJson(false), expected);
        QCOMPARE(show.engine->statusToJson(false), QJsonObject());
        QCOMPARE(show.engine->statusToJson(true), expected);
        show.engine->averageLoad(); // the same sample again: no change
        QCOMPARE(show.engine->statusToJson(false), QJsonObject());
    }

    // A tick hands every device the period and the universal time and steps
    // its simulator: a universal-time motion of a simulated device runs.
    void ticksDriveUniversalTimeMotion()
    {
        Show show;
        Device *device = show.addDevice(true);
        device->setSetting(Device::Simulation, true, false);
        device->reference(0, false);
        device->move(QUuid(), 0, 500, 1000, 1000, 0, false);
        device->setUniversalTimer(0.25, 100, 4000, false);
        double highest = -1e9;
        for (int i = 0; i < 100; ++i) {
            show.engine->tick(20);
            QCoreApplication::sendPostedEvents();
            highest = qMax(highest, device->position());
        }
        QCOMPARE(device->enginePeriod(), 20);
        QVERIFY(device->isUniversalActive());
        QCOMPARE(device->status(), int(Utils::StatusActive));
        QVERIFY(show.engine->universalTime() > 0);
        QVERIFY2(highest > 50, qPrintable(QString::number(highest)));
        QVERIFY(device->position() <= 100.5);
    }

    // While a tick walks the devices, the container's list must not share
    // its data with the engine's copy: a shared list is detached (written)
    // by the next non-const access on the show's thread, which takes no
    // engine mutex, and an engine copying it at that moment walks a
    // half-built list.
    void tickLeavesTheListUnshared()
    {
        Show show;
        Device *device = show.addDevice(true);
        device->setSetting(Device::Simulation, true, false);
        device->move(QUuid(), 1000, 500, 1000, 1000, 0, false);
        int checks = 0;
        bool shared = false;
        // Runs inside the tick's walk (the simulator publishes its step).
        connect(
            device->simulator(), &MotionControl::statusChanged, this,
            [&] {
                ++checks;
                shared |= !show.items.devices()->isDetached();
            },
            Qt::DirectConnection);
        for (int i = 0; i < 20; ++i)
            show.engine->tick(20);
        QVERIFY(checks > 0);
        QVERIFY(!shared);
    }

    // The thread: started by the timer, ticking on its own, and gone when the
    // destructor returns, while the main thread adds and removes devices.
    void threadLife()
    {
        Engine::setStartDelayForTests(0);
        auto show = std::make_unique<Show>();
        Engine::setStartDelayForTests(Engine::StepByHand);
        std::atomic_int ticks{0};
        show->engine->setTickObserver([&ticks](qint64, qint64) { ++ticks; });
        QSignalSpy finished(show->engine.get(), &QThread::finished);
        QTRY_VERIFY_WITH_TIMEOUT(show->engine->isRunning(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(ticks > 3, 5000);
        QCOMPARE(messages().filter(QStringLiteral("@Engine Run From working thread")).size(), 1);

        // Members come and go under the engine mutex while the engine walks
        // them; each goes only after it left the list.
        const int before = ticks;
        for (int i = 0; i < 200; ++i) {
            Device *device = show->addDevice(true);
            device->setSetting(Device::Simulation, true, false);
            device->move(QUuid(), 50, 100, 100, 100, 0, false);
            if (i % 2)
                show->items.removeDevice(device, false);
            if (i % 10 == 0)
                QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ticks > before + 3, 5000);

        // With real-time scheduling the engine keeps the processors from deep
        // idle while it runs (where the system lets it), and only then.
        const bool wakeRequested = openFileTargets().contains(QStringLiteral("/dev/cpu_dma_latency"));
        if (wakeRequested)
            QVERIFY(RealtimeScheduling::granted(RealtimeScheduling::Engine));

        show->items.setEngineMutex(nullptr);
        show->engine.reset(); // returns once the thread has ended
        QCOMPARE(finished.count(), 1);
        QVERIFY(messages().contains(QStringLiteral("@Engine Bye")));
        QVERIFY(!openFileTargets().contains(QStringLiteral("/dev/cpu_dma_latency")));
        if (RealtimeScheduling::granted(RealtimeScheduling::Engine) &&
            QFileInfo("/dev/cpu_dma_latency").isWritable())
            QVERIFY(wakeRequested);
    }
};

bool EngineTest::s_withSimulator = false;

QTEST_GUILESS_MAIN(EngineTest)
#include "tst_engine.moc"
