// test-labels: integration
// test-timeout: 180
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "cues/timerengine.h"
#include "framework/fakeiodevice.h"
#include "framework/logicworld.h"
#include "io/io.h"
#include "logic/input.h"
#include "logic/output.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"

#include <QSignalSpy>

namespace {

// Used both to start the fake server and as the "ip" of the IO device, which have to agree for the
// link to come up.
const QString kFakeAddress = QStringLiteral("127.0.24.11");

// The integers a condition reported, in order.
QList<int> reported(const QSignalSpy &values)
{
    QList<int> out;
    for (const QList<QVariant> &value : values)
        out << value.at(0).toInt();
    return out;
}

// The last integer a condition reported; -1000 before any.
int lastReported(const QSignalSpy &values)
{
    // The stand-by number differs from the 0 and 1 of a bool cell, so a wait for either can start
    // before the first signal without ending too early.
    return values.isEmpty() ? -1000 : values.last().at(0).toInt();
}

} // namespace

// Conditions evaluated on live sources: simulated devices stepped tick by
// tick, drive parameter and diagnostics reads, playbacks, the show timer,
// time-cue stores, and the cells of an IO device polling a libmodbus server;
// and a digital output effect written to that server.
class InputSourcesTest : public QObject
{
    Q_OBJECT
private:
    // Devices, playbacks, timer and stores all belong to this world, so pointers taken from it end
    // with the test.
    LogicWorld *m_world = nullptr;

    Logic::Models models() const { return m_world->models(); }
    // A connected condition, owned by the test object.
    Input *watch(int type, const Logic::TargetId &id, int variable, int activeWhen, int value)
    {
        // As a child of the test object the condition lives on after the test function returns,
        // until cleanup() finds and deletes it.
        auto *input = new Input(models(), QUuid::createUuid(), this);
        // Type, target and variable go first because each clears the later settings when it
        // changes; connecting comes last, once the source can be determined.
        input->setType(type, false);
        input->setId(id, false);
        input->setVariable(variable, false);
        input->setActiveWhen(activeWhen, false);
        input->setValue(value, false);
        input->createConnection();
        return input;
    }
    Logic::TargetId deviceTarget(Device *device) const { return {device->uuid(), -1, QUuid(), 0}; }
    // A device driven by its simulator, as the engine steps it.
    Device *simulatedDevice()
    {
        // The factory is static and so outlives the world. It has to be set before the device is
        // created, and cleanup() takes it away again so that the next test's devices don't get a
        // simulator.
        Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            // The simulator is a child of its device and is deleted with it.
            drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
        Device *device = m_world->items.appendDevice(
            new Device(&m_world->items, QStringLiteral("Hoist 9"), false, &m_world->settings,
                       QStringLiteral("127.0.24.12"), 502, QString()));
        // The setting alone is not enough; applySimulationMode() then puts it into effect.
        device->setSetting(Device::Simulation, true, false);
        device->applySimulationMode();
        return device;
    }

private slots:
    void init() { m_world = new LogicWorld; }
    void cleanup()
    {
        // Conditions and effects go before the world because they are connected to its objects.
        // findChildren() returns a list of its own, so deleting the children does not disturb the
        // loop.
        qDeleteAll(findChildren<Input *>());
        qDeleteAll(findChildren<Output *>());
        delete m_world;
        // Reset after the world is gone, when none of its devices are left.
        Device::setDriverFactory(nullptr);
    }

    // A simulated device referenced to a position reports it truncated
    // toward zero at the next engine step.
    // A simulated move stepped tick by tick: the speed condition sees the
    // device go faster than its set value and come back to rest; the status
    // condition sees the level a simulated drive reports (Active).
    void simulatedDeviceMoves()
    {
        Device *device = simulatedDevice();
        device->setSetting(Device::MinPosition, -1000, false);
        device->setSetting(Device::MaxPosition, 1000, false);
        device->setSetting(Device::MaxSpeed, 1000, false);
        // The limits were changed after simulatedDevice() had applied the mode, so it is applied
        // once more before the move.
        device->applySimulationMode();
        // Gives the simulated device a known position of 0, from which the move to 200 starts.
        device->reference(0, false);
        Input *speed = watch(Input::TypeDevice, deviceTarget(device), Input::Speed, Input::Greater, 100);
        Input *status =
            watch(Input::TypeDevice, deviceTarget(device), Input::Status, Input::Equal, Input::Active);
        // The spies are created before the move so that the start, the fast part and the stop are
        // all recorded.
        QSignalSpy speeds(speed, &Input::newValue);
        QSignalSpy fast(speed, &Input::toggle);
        QSignalSpy states(status, &Input::newValue);
        QSignalSpy active(status, &Input::toggle);
        device->move(QUuid(), 200, 400, 1000, 1000, 0, false);
        // The speed is 0 before the move as well, so the loop also asks for a position of at least
        // 199.5 and one reported speed. The limit of 500 ticks ends a move that never arrives.
        for (int tick = 0;
             tick < 500 && (speeds.isEmpty() || device->position() < 199.5 || device->speed() != 0); ++tick) {
            device->stepSimulation(20);
            // No event loop runs inside this loop, so events posted to the device are delivered by
            // hand after each step.
            QCoreApplication::sendPostedEvents(device);
        }
        const QList<int> seen = reported(speeds);
        QVERIFY(!seen.isEmpty());
        // The peak has to pass the set value of 100, otherwise the true toggle checked below could
        // not have come about.
        QVERIFY(*std::max_element(seen.cbegin(), seen.cend()) > 100);
        QCOMPARE(seen.last(), 0);
        bool wentFast = false;
        for (const QList<QVariant> &toggle : fast)
            wentFast = wentFast || toggle.at(0).toBool();
        QVERIFY(wentFast);
        // At rest the speed is 0, which is not greater than 100, so the last toggle is false
        // again.
        QCOMPARE(fast.last().at(0).toBool(), false);
        QCOMPARE(lastReported(states), int(Input::Active));
        QCOMPARE(active.last().at(0).toBool(), true);
    }

    void simulatedDevicePosition_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("expected");
        // Cutting toward zero gives 2 and -2; rounding would give 3 and -3, and rounding down
        // would give -3 for the negative row.
        QTest::newRow("2.7") << 2.7 << 2;
        QTest::newRow("-2.7") << -2.7 << -2;
        QTest::newRow("1500.9") << 1500.9 << 1500;
    }
    void simulatedDevicePosition()
    {
        QFETCH(double, position);
        QFETCH(int, expected);
        Device *device = simulatedDevice();
        // With Lower and 0, only the row that ends at -2 toggles true; 2 and 1500 give false.
        Input *input = watch(Input::TypeDevice, deviceTarget(device), Input::Position, Input::Lower, 0);
        QSignalSpy values(input, &Input::newValue);
        QSignalSpy toggles(input, &Input::toggle);
        device->reference(position, false);
        // Stops as soon as the expected number is reported. Earlier reports with another number
        // are allowed, and 50 ticks is the limit.
        for (int tick = 0; tick < 50 && (values.isEmpty() || values.last().at(0).toInt() != expected);
             ++tick) {
            device->stepSimulation(20);
            QCoreApplication::sendPostedEvents(device);
        }
        // Keeps last() from being called on an empty spy when no report came at all.
        QVERIFY(!values.isEmpty());
        QCOMPARE(values.last().at(0).toInt(), expected);
        QCOMPARE(toggles.last().at(0).toBool(), expected < 0);
    }

    // The drive parameter and the diagnostics counters are read at the
    // device's next status report.
    void driveCounters_data()
    {
        QTest::addColumn<int>("variable");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("key");
        // Each row pairs a variable with the message that delivers it and the key of its number in
        // that message. The custom parameter has a message of its own; the six diagnostics values
        // share one.
        QTest::newRow("parameter") << int(Input::Parameter) << "device-custom-parameter-read"
                                   << "parameter-value";
        QTest::newRow("running time") << int(Input::DiagnosticsRuntime) << "device-internal-diagnostics"
                                      << "running-time";
        QTest::newRow("brake 1") << int(Input::DiagnosticsBrake1Cycle) << "device-internal-diagnostics"
                                 << "brake-1-cycle";
        QTest::newRow("brake 2") << int(Input::DiagnosticsBrake2Cycle) << "device-internal-diagnostics"
                                 << "brake-2-cycle";
        QTest::newRow("ptc") << int(Input::DiagnosticsPtcResistor) << "device-internal-diagnostics"
                             << "ptc-resistance";
        QTest::newRow("watchdog") << int(Input::DiagnosticsWatchdog) << "device-internal-diagnostics"
                                  << "watchdog";
        QTest::newRow("load uA") << int(Input::DiagnosticsLoadUa) << "device-internal-diagnostics"
                                 << "load-ua";
    }
    void driveCounters()
    {
        QFETCH(int, variable);
        QFETCH(QString, command);
        QFETCH(QString, key);
        Device *device = m_world->device;
        Input *input = watch(Input::TypeDevice, deviceTarget(device), variable, Input::Greater, 1000);
        QSignalSpy values(input, &Input::newValue);
        QSignalSpy toggles(input, &Input::toggle);
        // Only the tested key is filled in, so a condition that read a neighbouring counter would
        // not see 4321.
        QJsonObject data{{key, 4321}};
        // The parameter message also has to say which parameter was read; the diagnostics message
        // has no such key.
        if (command == QLatin1String("device-custom-parameter-read"))
            data.insert(QStringLiteral("parameter-number"), 7);
        device->processMessageFromRemote(command, data);
        // The message only brings the number to the device, and this report makes the condition
        // read it. In the other order the report would come before the number is there.
        reportDrive(device, 10);
        QTRY_VERIFY_WITH_TIMEOUT(!values.isEmpty(), 5000);
        QCOMPARE(values.last().at(0).toInt(), 4321);
        // 4321 is greater than the set value of 1000, so the result is true.
        QCOMPARE(toggles.last().at(0).toBool(), true);
    }

    void playbackStatus()
    {
        // The device reports once before a cue that moves it is set up and played.
        reportDrive(m_world->device, 0);
        Cue *cue = m_world->simpleCue->addCue(false, nullptr);
        cue->setDeviceTargetValue(m_world->device, Target::Position, 400, false);
        // The list counts from 0 and the target index from 1, so entry 2 is the playback that
        // index 3 selects in the condition below.
        Playback *playback = m_world->pbHolder->playbacks().at(2);
        playback->setMasterCue(cue, false);
        Input *input = watch(Input::TypePlayback, {QUuid(), -1, QUuid(), 3}, Input::Status, Input::Equal,
                             Input::Playing);
        QSignalSpy values(input, &Input::newValue);
        QSignalSpy toggles(input, &Input::toggle);
        playback->play(false);
        // Looks for Playing anywhere in the list, because other states may be reported before or
        // after it while the event loop runs.
        QTRY_VERIFY_WITH_TIMEOUT(reported(values).contains(Input::Playing), 5000);
        // Each evaluation emits one toggle and one value, so both spies run in step and the
        // position of Playing in one finds its result in the other.
        QCOMPARE(toggles.at(reported(values).indexOf(Input::Playing)).at(0).toBool(), true);
        playback->stop(false);
        // Stopped does not equal Playing, so the same condition falls back to false.
        QTRY_COMPARE_WITH_TIMEOUT(values.last().at(0).toInt(), int(Input::Stopped), 5000);
        QCOMPARE(toggles.last().at(0).toBool(), false);
    }

    void timerAtStart()
    {
        // An empty target is enough, since the world has a single show timer for the condition to
        // connect to.
        Input *input = watch(Input::TypeTimer, {}, Input::Status, Input::Equal, Input::AtStart);
        QCOMPARE(input->getSource(), static_cast<QObject *>(m_world->timer));
        QSignalSpy values(input, &Input::newValue);
        QSignalSpy toggles(input, &Input::toggle);
        m_world->timer->restart(false);
        // Checked without waiting: the condition is evaluated while restart() is still running.
        QVERIFY(!values.isEmpty());
        QCOMPARE(values.last().at(0).toInt(), int(Input::AtStart));
        QCOMPARE(toggles.last().at(0).toBool(), true);
        // The timer's other variables give nothing.
        input->setVariable(Input::State, false);
        input->createConnection();
        // Cleared after the new connection, so the count below covers only what stop() causes.
        values.clear();
        m_world->timer->stop(false);
        QCOMPARE(values.count(), 0);
    }

    // Any store's update evaluates; the condition reports its own store, and
    // a partially loaded store gives no signal at all.
    void timeStoreStates()
    {
        // Two stores are needed to tell an update of the watched store from an update of another
        // one.
        m_world->timeCue->addNewStore(false);
        m_world->timeCue->addNewStore(false);
        TimeCue::TimeCueStore *own = m_world->timeCue->stores().at(0);
        TimeCue::TimeCueStore *other = m_world->timeCue->stores().at(1);
        Input *input = watch(Input::TypeTimeStore, {own->uuid, -1, QUuid(), 0}, Input::State, Input::Equal,
                             Input::Loaded);
        // The source is the whole time cue, not the store, which is why updates of other stores
        // reach the condition as well.
        QCOMPARE(input->getSource(), static_cast<QObject *>(m_world->timeCue));
        QSignalSpy values(input, &Input::newValue);
        QSignalSpy toggles(input, &Input::toggle);
        m_world->timeCue->loadStore(other, false);
        // Loading the other store triggers the evaluation, but the number is the state of the
        // watched store, still Released. Had the updated store been read, Loaded would be here.
        QCOMPARE(reported(values), QList<int>({Input::Released}));
        QCOMPARE(toggles.last().at(0).toBool(), false);
        m_world->timeCue->loadStore(own, false);
        QCOMPARE(values.last().at(0).toInt(), int(Input::Loaded));
        QCOMPARE(toggles.last().at(0).toBool(), true);

        values.clear();
        toggles.clear();
        // The state is written directly and the signal emitted by hand, which puts the store in
        // this state without a real partial load.
        own->state = Utils::StorePartiallyLoaded;
        emit m_world->timeCue->storeStatusUpdate(own);
        // Adding the counts checks both spies at once, as neither can be negative.
        QCOMPARE(values.count() + toggles.count(), 0);

        // A condition on a store that is gone connects to nothing.
        Input *gone = watch(Input::TypeTimeStore, {QUuid::createUuid(), -1, QUuid(), 0}, Input::State,
                            Input::Equal, Input::Loaded);
        QVERIFY(!gone->getSource());
    }

    // Cells of an IO device polling the libmodbus server: a bool set in the
    // server reads 1 after the next poll, an int16 its value, and an array
    // cell never gives a signal. A set-and-clear effect on a writable cell
    // of the same device writes 1 and then 0 into the server's register.
    void ioCellsOnLibmodbus()
    {
        // A local of this test function, so the server stops when the function ends; the IO device
        // is removed before that.
        FakeIoDevice fake(kFakeAddress);
        QVERIFY(fake.start());
        // The cells fill the registers in order from 10: the bool takes 10 and the int16 takes 11.
        // The test later writes both registers with one call.
        const QJsonObject inputs{
            {"datablock-uuid", Utils::uuidToText(QUuid::createUuid())},
            {"modbus-register", 10},
            {"type", "holding-register"},
            {"cells",
             QJsonArray{
                 QJsonObject{{"cell-uuid", Utils::uuidToText(QUuid::createUuid())}, {"format", "bool"}},
                 QJsonObject{{"cell-uuid", Utils::uuidToText(QUuid::createUuid())}, {"format", "int16"}},
                 QJsonObject{{"cell-uuid", Utils::uuidToText(QUuid::createUuid())},
                             {"format", "array3-32"}}}}};
        // Kept in a variable because the effect at the end has to address this cell by its uuid.
        const QUuid lamp = QUuid::createUuid();
        const QJsonObject outputs{
            {"datablock-uuid", Utils::uuidToText(QUuid::createUuid())},
            {"modbus-register", 20},
            {"type", "holding-register"},
            {"do-write", true},
            {"cells", QJsonArray{QJsonObject{{"cell-uuid", Utils::uuidToText(lamp)}, {"format", "bool"}}}}};
        IO *io =
            m_world->items.appendIo(IO::fromJson(QJsonObject{{"name", "Rack"},
                                                             {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                                             {"ip", kFakeAddress},
                                                             {"port", fake.port()},
                                                             {"protocol", "modbus"},
                                                             {"datablocks", QJsonArray{inputs, outputs}}},
                                                 false, &m_world->items));
        QVERIFY(io);
        // The cells come in the order of the JSON, so 0, 1 and 2 are the bool, the int16 and the
        // array.
        const QList<QUuid> cells = io->getCells(io->getDatablocks().at(0));
        QCOMPARE(cells.size(), 3);
        // A cell is addressed by two uuids, its device's and its own. The other target fields keep
        // their unused values.
        const auto cellTarget = [io](const QUuid &cell) {
            return Logic::TargetId{io->getUuid(), -1, cell, 0};
        };
        Input *door =
            watch(Input::TypeDigitalInput, cellTarget(cells.at(0)), Input::State, Input::Equal, Input::On);
        Input *counter =
            watch(Input::TypeDigitalInput, cellTarget(cells.at(1)), Input::State, Input::Greater, 40);
        Input *array = watch(Input::TypeDigitalInput, cellTarget(cells.at(2)), Input::State, Input::Equal, 0);
        // As with time stores, the source is the whole device, and each condition picks out its
        // own cell.
        QCOMPARE(door->getSource(), static_cast<QObject *>(io));
        QSignalSpy doorValues(door, &Input::newValue);
        QSignalSpy doorToggles(door, &Input::toggle);
        QSignalSpy counterValues(counter, &Input::newValue);
        QSignalSpy arrayValues(array, &Input::newValue);
        QSignalSpy arrayToggles(array, &Input::toggle);

        // Registers are changed only once the link is up, so the values below have to arrive by
        // polling.
        QTRY_COMPARE_WITH_TIMEOUT(io->statusText(), QStringLiteral("CONNECTED"), 10000);
        // Writes two registers starting at 10: 1 for the bool cell and 42 for the int16 cell.
        fake.setHolding(1, 10, {1, 42});
        // The link's own status reports evaluate too; the set bit arrives
        // with the next poll.
        QTRY_COMPARE_WITH_TIMEOUT(lastReported(doorValues), 1, 10000);
        QCOMPARE(doorToggles.last().at(0).toBool(), true);
        // Needs no wait of its own: both registers belong to one datablock, so 42 came with the
        // poll that brought the set bit.
        QCOMPARE(counterValues.last().at(0).toInt(), 42);
        QCOMPARE(arrayValues.count() + arrayToggles.count(), 0);
        // Only the bool goes back to 0; the counter keeps its 42.
        fake.setHolding(1, 10, {0, 42});
        QTRY_COMPARE_WITH_TIMEOUT(lastReported(doorValues), 0, 10000);
        QCOMPARE(doorToggles.last().at(0).toBool(), false);
        // Checked again after the second change, so the array cell has been silent for the whole
        // exchange.
        QCOMPARE(arrayValues.count() + arrayToggles.count(), 0);

        auto *effect = new Output(models(), QUuid::createUuid(), this);
        // Set in the same order as a condition: type, then target, then variable.
        effect->setType(Output::TypeDigitalOutput, false);
        effect->setId(cellTarget(lamp), false);
        effect->setVariable(Output::SetAndClear, false);
        // on() only reports that the effect was accepted. The write travels over the network, so
        // the register is polled until it holds 1, and likewise until it holds 0 after off().
        QVERIFY(effect->on());
        QTRY_COMPARE_WITH_TIMEOUT(fake.holding(1, 20, 1), QVector<quint16>({1}), 10000);
        QVERIFY(effect->off());
        QTRY_COMPARE_WITH_TIMEOUT(fake.holding(1, 20, 1), QVector<quint16>({0}), 10000);
        // Removed while the server is still running, so that the device's polling ends before the
        // server does.
        m_world->items.removeIo(io, false);
    }
};

// Timers, sockets and posted events need an application object, and a QCoreApplication is enough
// because nothing is drawn.
QTEST_GUILESS_MAIN(InputSourcesTest)
#include "tst_inputsources.moc"
