/*
 * Drives real Items, Engine, Device and Axis objects, plus one bare gate, and judges them by
 * isOpen() and by the text of their log signals. One test puts an engine's whole life around a
 * gate, the next opens and closes a gate by hand inside and outside command scopes, and the last
 * closes the gate while a delayed move is pending. The engine's start delay and the device driver
 * factory are static settings that outlive a test, so the code sets them back after use.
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
#include "motion/motiongate.h"

#include <memory>

// The motion gate: who opens and closes it (the engine, by its thread's
// life), what a refusal writes (one line per routed command, one per
// refusal outside a command), and a delayed move that comes due after the
// engine stopped.
namespace {

constexpr int NeverStarts = 24 * 3600 * 1000; // ms: a start delay no test outlives

// The log lines of a gate (or of an items container) as "to|data".
struct Lines
{
    QStringList all;
    template <typename Source> explicit Lines(Source *source)
    {
        // The source is also the context object, so the connection ends with the source, not with
        // this Lines. The lambda holds `this`, so the source must not log after the Lines is gone.
        QObject::connect(source, qOverload<QString, QString, QString>(&Source::log), source,
                         [this](const QString &, const QString &to, const QString &data) {
                             all << to + QLatin1Char('|') + data;
                         });
    }
    QStringList with(const QString &part) const { return all.filter(part); }
};

} // namespace

class MotionGateTest : public QObject
{
    Q_OBJECT

private slots:
    // engineHoldsTheGate leaves the delay at StepByHand; this puts the default back after the last
    // test.
    void cleanupTestCase() { Engine::setStartDelayForTests(Engine::DefaultStartDelay); }

    void engineHoldsTheGate_data()
    {
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<int>("startDelay");
        QTest::addColumn<bool>("openAtOnce");
        QTest::addColumn<bool>("threadStarts");
        QTest::addColumn<bool>("openAfterwards");
        QTest::newRow("before the start delay") << false << NeverStarts << false << false << false;
        QTest::newRow("thread running") << false << 0 << false << true << false;
        QTest::newRow("stepped by hand") << false << int(Engine::StepByHand) << true << false << false;
        // An engine on a mirror leaves the gate alone: it is open during the engine's life and
        // still open after it.
        QTest::newRow("mirror") << true << 0 << true << false << true;
    }

    void engineHoldsTheGate()
    {
        QFETCH(bool, mirror);
        QFETCH(int, startDelay);
        QFETCH(bool, openAtOnce);
        QFETCH(bool, threadStarts);
        QFETCH(bool, openAfterwards);
        ShowSettings settings;
        Items items(mirror, &settings, nullptr);
        MotionGate *gate = items.motionGate();
        QVERIFY(gate->isOpen()); // no engine yet
        Engine::setStartDelayForTests(startDelay);
        {
            // The inner block destroys the engine before the last check, so openAfterwards is the
            // state its destructor leaves.
            Engine engine(mirror, &items, nullptr, nullptr);
            QCOMPARE(gate->isOpen(), openAtOnce);
            QCOMPARE(engine.isMotionRunning(), openAtOnce && !mirror);
            if (threadStarts) {
                // Even with a delay of 0 the gate is still closed when the constructor returns, so
                // the test has to wait for the thread to open it.
                QTRY_VERIFY_WITH_TIMEOUT(gate->isOpen(), 30000);
                QVERIFY(engine.isRunning());
                QVERIFY(engine.isMotionRunning());
            } else {
                // Gives pending events one chance to run; none of them may change the gate.
                QCoreApplication::processEvents();
                QCOMPARE(gate->isOpen(), openAtOnce);
            }
        }
        QCOMPARE(gate->isOpen(), openAfterwards);
        Engine::setStartDelayForTests(Engine::StepByHand);
    }

    void refusalLines()
    {
        MotionGate gate;
        Lines lines(&gate);
        QVERIFY(gate.admit("Hoist 1", "device-move"));
        QCOMPARE(lines.all, QStringList());

        gate.setOpen(false);
        // Outside a command: each refusal says what and where.
        QVERIFY(!gate.admit("Hoist 1", "device-move"));
        QVERIFY(!gate.admit("Hoist 2", "device-universaltime"));
        QCOMPARE(lines.all,
                 QStringList({"Hoist 1|" + MotionGate::RefusalText + ": device-move of Hoist 1",
                              "Hoist 2|" + MotionGate::RefusalText + ": device-universaltime of Hoist 2"}));

        // Within a command: one line naming the command, however many items refuse.
        lines.all.clear();
        {
            const MotionGate::CommandScope scope("playback-play");
            QVERIFY(!scope.refused());
            QVERIFY(!gate.admit("Hoist 1", "cue A"));
            {
                // The scopes get no reference to the gate, yet its refusals reach them. A refusal
                // marks the inner scope too, but logs nothing new because the outer command
                // already has its line.
                const MotionGate::CommandScope inner("device-move");
                QVERIFY(!inner.refused());
                QVERIFY(!gate.admit("Hoist 2", "device-move"));
                QVERIFY(inner.refused());
            }
            QVERIFY(scope.refused());
            QCOMPARE(scope.refusalText(), MotionGate::RefusalText + ": playback-play");
        }
        // The line goes to the first item that refused and names the outermost command.
        QCOMPARE(lines.all, QStringList{"Hoist 1|" + MotionGate::RefusalText + ": playback-play"});

        // An admitted command is not marked.
        gate.setOpen(true);
        const MotionGate::CommandScope scope("device-move");
        QVERIFY(gate.admit("Hoist 1", "device-move"));
        QVERIFY(!scope.refused());
    }

    // A move accepted with a delay, whose delay ends after the engine
    // stopped, is dropped with a refusal instead of starting unannounced.
    void delayedMoveAfterTheEngineStopped_data()
    {
        QTest::addColumn<bool>("onAxis");
        QTest::newRow("device") << false;
        QTest::newRow("construct axis") << true;
    }

    void delayedMoveAfterTheEngineStopped()
    {
        QFETCH(bool, onAxis);
        // The factory must stay in place while devices exist, so it is restored only after the
        // items are destroyed.
        const Device::DriverFactory previous = Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
        ShowSettings settings;
        auto items = std::make_unique<Items>(false, &settings, nullptr);
        Lines lines(items.get());
        auto *device = new Device(items.get(), QStringLiteral("Hoist 1"), false, &settings,
                                  QStringLiteral("127.0.25.1"), 502, QString());
        items->appendDevice(device);
        device->setSetting(Device::Simulation, true, false);
        QVERIFY(device->isSimulated());
        Construct *construct = items->addConstruct(false);
        construct->setStatusLevel(Utils::StatusOK);
        Axis *axis = construct->getAxis(Axis::Z);
        axis->setSetting(Axis::Active, true, false);

        if (onAxis)
            axis->move(300, 100, 100, 100, 0.2, false);
        else
            device->move(QUuid(), 300, 100, 100, 100, 0.2, false);
        // The gate was open when the move was requested, so it was accepted and is now waiting.
        QCOMPARE(lines.with("Preload Delayed Move").size(), 1);
        // Closing the gate by hand stands in for the engine's stop; this test builds no engine.
        items->motionGate()->setOpen(false);
        QTRY_COMPARE_WITH_TIMEOUT(lines.with(MotionGate::RefusalText).size(), 1, 10000);
        // The word "delayed" shows that the refusal came when the move fell due, not when it was
        // requested.
        QVERIFY2(lines.with(MotionGate::RefusalText)
                     .first()
                     .contains(onAxis ? "delayed construct-axis-move" : "delayed device-move"),
                 qPrintable(lines.all.join('\n')));
        QCOMPARE(lines.with("Send Move").size() + lines.with("Simulate Move").size(), 0);

        // A stop acts while the gate is closed.
        if (onAxis)
            axis->stop(false);
        else
            device->stop(QUuid(), false);
        QCOMPARE(lines.with("Quick Stop Command").size(), 1);
        // Destroyed while `lines` still exists, because the log connection writes into it.
        items.reset();
        Device::setDriverFactory(previous);
    }
};

QTEST_GUILESS_MAIN(MotionGateTest)
#include "tst_motiongate.moc"
