// test-labels: integration
#include <QtTest>

#include "core/utils.h"
#include "framework/fakedrive.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"
#include "show/showdata.h"

#include <memory>

// A back-end show on loopback with the real drive links and simulators: a
// device on a libmodbus drive controller (127.0.31.1), a simulated device,
// and a device that switches from its drive (127.0.31.3) to simulation. The
// engine runs its own thread, started at once.
class MotionEndToEndTest : public QObject
{
    Q_OBJECT

    static quint16 reg(int parameter) { return FakeDrive::parameterRegister(parameter); }

    // Map 1 (port 502): status parameters and the command block.
    enum { Position = 2025, State = 2029, CommandBlock = 7204 };

    static QJsonObject deviceJson(const QString &name, const QString &ip, bool simulation)
    {
        // A mirror builds no drivers, so the template opens nothing.
        Device source(nullptr, name, true, nullptr, ip, 502, QString());
        QJsonObject json = source.toJson();
        json.insert(QStringLiteral("simulation"), simulation);
        return json;
    }

    std::unique_ptr<FakeDrive> m_drive;
    std::unique_ptr<FakeDrive> m_switchDrive;
    std::unique_ptr<ShowData> m_show;
    Device *m_driven = nullptr;
    Device *m_simulated = nullptr;
    Device *m_switching = nullptr;

private slots:
    void initTestCase()
    {
        MotionModbus::setConnectPauseForTests(50);
        Engine::setStartDelayForTests(0);

        m_drive = std::make_unique<FakeDrive>(QStringLiteral("127.0.31.1"));
        m_switchDrive = std::make_unique<FakeDrive>(QStringLiteral("127.0.31.3"));
        QVERIFY(m_drive->start());
        QVERIFY(m_switchDrive->start());
        m_drive->setParameter(Position, 250);
        m_switchDrive->setParameter(Position, 1234);

        const QJsonObject driven = deviceJson(QStringLiteral("Hoist 1"), QStringLiteral("127.0.31.1"), false);
        const QJsonObject simulated =
            deviceJson(QStringLiteral("Hoist 2"), QStringLiteral("127.0.31.2"), true);
        const QJsonObject switching =
            deviceJson(QStringLiteral("Hoist 3"), QStringLiteral("127.0.31.3"), false);
        m_show = std::make_unique<ShowData>(ShowData::BackEnd, QUuid::createUuid());
        m_show->fromJson(QJsonObject{
            {QStringLiteral("items"),
             QJsonObject{{QStringLiteral("devices"), QJsonArray{driven, simulated, switching}}}}});
        m_driven =
            m_show->items()->findDevice(Utils::textToUuid(driven.value(QStringLiteral("uuid")).toString()));
        m_simulated = m_show->items()->findDevice(
            Utils::textToUuid(simulated.value(QStringLiteral("uuid")).toString()));
        m_switching = m_show->items()->findDevice(
            Utils::textToUuid(switching.value(QStringLiteral("uuid")).toString()));
        QVERIFY(m_driven && m_simulated && m_switching);
        QVERIFY(m_driven->driveLink() && m_simulated->simulator());

        QTRY_COMPARE_WITH_TIMEOUT(m_driven->status(), int(Utils::StatusOK), 5000);
        // Moves are admitted once the engine thread runs.
        QTRY_VERIFY_WITH_TIMEOUT(m_show->engine()->isMotionRunning(), 30000);
        QCOMPARE(m_driven->position(), 250.0);
        QTRY_VERIFY_WITH_TIMEOUT(m_show->engine()->isRunning(), 5000);
    }
    void cleanupTestCase()
    {
        m_show.reset(); // the engine first, then the devices with their links
        m_drive.reset();
        m_switchDrive.reset();
    }

    // "device-move" through the show's router reaches the drive as the move's
    // operands at the command block, then the move word with the watchdog.
    void moveReachesTheDrive()
    {
        m_drive->clearReceived();
        m_show->processMessageFromRemote(QStringLiteral("device-move"),
                                         QJsonObject{{"uuid", Utils::uuidToText(m_driven->uuid())},
                                                     {"driver-uuid", Utils::uuidToText(QUuid())},
                                                     {"position", 1500.7},
                                                     {"speed", -200},
                                                     {"accel", 300},
                                                     {"decel", 400}},
                                         QStringLiteral("operator"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_drive->writesAt(reg(CommandBlock + 4)).isEmpty(), 5000);
        QCOMPARE(m_drive->writesAt(reg(CommandBlock)).value(0), (QVector<qint32>{400, 300, 200, 1500}));
        QCOMPARE(m_drive->writesAt(reg(CommandBlock + 4)).value(0), (QVector<qint32>{10, 500}));
    }

    // A streamed set point restarts the drive's time base (word 20) while
    // the drive is at rest, and continues it (word 21) while it is Active.
    void streamedSetPointsFollowTheDriveState()
    {
        const QUuid linkDriver = QUuid::createUuid();
        const auto timedWords = [this] {
            QVector<qint32> words;
            for (const QVector<qint32> &w : m_drive->writesAt(reg(CommandBlock))) {
                if (w.size() == 5)
                    words << w.at(4);
            }
            return words;
        };
        m_drive->clearReceived();
        m_driven->move(linkDriver, 1000, 50, 300, 300, 0, false, true);
        QTRY_COMPARE_WITH_TIMEOUT(timedWords(), QVector<qint32>{20}, 5000);

        m_drive->setParameter(State, 0x100);
        QTRY_COMPARE_WITH_TIMEOUT(m_driven->status(), int(Utils::StatusActive), 5000);
        m_driven->move(linkDriver, 1001, 50, 300, 300, 0, false, true);
        QTRY_COMPARE_WITH_TIMEOUT(timedWords(), (QVector<qint32>{20, 21}), 5000);

        // The stream stops: the hold runs out and a stop (word 11) goes out.
        QTRY_VERIFY_WITH_TIMEOUT(m_drive->writesAt(reg(CommandBlock + 4)).contains(QVector<qint32>{11, 500}),
                                 5000);
        m_drive->setParameter(State, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_driven->status(), int(Utils::StatusOK), 5000);
        m_driven->move(linkDriver, 1002, 50, 300, 300, 0, false, true);
        QTRY_COMPARE_WITH_TIMEOUT(timedWords(), (QVector<qint32>{20, 21, 20}), 5000);
    }

    // A simulated device arrives on target through the engine's ticks.
    void simulatedDeviceArrives()
    {
        QCOMPARE(m_simulated->info(), QStringLiteral("SIMULATION"));
        QSignalSpy onTarget(m_simulated, &Device::onTarget);
        bool wasActive = false;
        connect(m_simulated, &Device::statusUpdate, this,
                [&wasActive](Device *device) { wasActive |= device->status() == Utils::StatusActive; });
        const double start = m_simulated->position();
        m_show->processMessageFromRemote(QStringLiteral("device-move"),
                                         QJsonObject{{"uuid", Utils::uuidToText(m_simulated->uuid())},
                                                     {"driver-uuid", Utils::uuidToText(QUuid())},
                                                     {"position", start + 100},
                                                     {"speed", 500},
                                                     {"accel", 1000},
                                                     {"decel", 1000}},
                                         QStringLiteral("operator"));
        QVERIFY(onTarget.wait(10000));
        QVERIFY(wasActive);
        QVERIFY(qAbs(m_simulated->position() - (start + 100)) <= 3);
        // At rest again once the brake is applied.
        QTRY_COMPARE_WITH_TIMEOUT(m_simulated->status(), int(Utils::StatusInfo), 5000);
        QCOMPARE(m_simulated->info(), QStringLiteral("SIMULATION"));
    }

    // Switching a connected device to simulation: the simulator continues
    // from the drive's last position.
    void simulationSwitchContinuesFromTheDrive()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_switching->position(), 1234.0, 5000);
        QVERIFY(m_switching->driveLink()->isConnected());
        m_switching->setSetting(Device::Simulation, true, false);
        QVERIFY(m_switching->isSimulated());
        QCOMPARE(m_switching->simulator()->current().position, 1234.0);
        QTRY_COMPARE_WITH_TIMEOUT(m_switching->info(), QStringLiteral("SIMULATION"), 5000);
        QCOMPARE(m_switching->position(), 1234.0);
        QVERIFY(m_switching->driveLink()->isSimulated());
    }
};

QTEST_GUILESS_MAIN(MotionEndToEndTest)
#include "tst_motion_endtoend.moc"
