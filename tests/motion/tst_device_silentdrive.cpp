// test-labels: integration
#include <QtTest>

#include "core/utils.h"
#include "framework/scriptedtcpserver.h"
#include "motion/device.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"

#include <memory>

// A drive that accepts the connection but keeps silent, and one whose first
// reply comes only after 300 ms: until the drive has answered, the device is
// Offline (never "OK at position 0"), however often the simulation mode is
// applied meanwhile; switching to simulation then starts the simulator from
// the last position the drive reported, else from the simulator's stored
// resting position. The drive listens on 127.0.11.1:502.
class DeviceSilentDriveTest : public QObject
{
    Q_OBJECT

    static constexpr double StoredRest = 777;
    static constexpr qint32 DrivePosition = 4321;

private slots:
    void initTestCase()
    {
        MotionModbus::setConnectPauseForTests(20);
        Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            drivers.link = new MotionModbus(device, QStringLiteral("127.0.11.1"), 502, 1, 20);
            drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
    }
    void cleanupTestCase() { Device::setDriverFactory(nullptr); }

    void offlineUntilTheFirstReply_data()
    {
        QTest::addColumn<int>("firstReplyDelay"); // ms; -1: never answers
        QTest::addColumn<double>("simulatorStart");
        QTest::newRow("never answers") << -1 << StoredRest;
        QTest::newRow("answers after 300 ms") << 300 << double(DrivePosition);
    }

    void offlineUntilTheFirstReply()
    {
        QFETCH(int, firstReplyDelay);
        QFETCH(double, simulatorStart);

        ScriptedTcpServer drive;
        drive.setResponder([firstReplyDelay](const QByteArray &request, int index) {
            if (firstReplyDelay < 0)
                return ScriptedTcpServer::Script{};
            // Map 1 status block: the position is its first value.
            const QVector<qint32> values{DrivePosition};
            return ScriptedTcpServer::Script{ScriptedTcpServer::send(
                ScriptedTcpServer::modbusReply(request, values), index == 0 ? firstReplyDelay : 0)};
        });
        QVERIFY(drive.listen(QHostAddress(QStringLiteral("127.0.11.1")), 502));

        const QUuid uuid = QUuid::createUuid();
        QSettings(QStringLiteral("Ostrik"), QStringLiteral("Tar-Vel"))
            .setValue(QStringLiteral("motioncontrol/") + uuid.toString() + QStringLiteral("/position"),
                      StoredRest);
        auto device = std::make_unique<Device>(nullptr, QStringLiteral("Hoist 1"), false, nullptr,
                                               QStringLiteral("127.0.11.1"), 502, Utils::uuidToText(uuid));
        QCOMPARE(device->uuid(), uuid);

        // Every level the device shows, with the position it shows it at.
        QVector<QPair<int, double>> shown;
        connect(device.get(), &Device::statusUpdate, this, [&shown](Device *d) {
            shown.append({d->status(), d->position()});
        });

        // While the drive holds back its first reply, the simulation mode is
        // applied again (as a settings change or a load would).
        bool applied = false;
        connect(&drive, &ScriptedTcpServer::requestReceived, this, [&](int index) {
            if (index != 0)
                return;
            QVERIFY(device->driveLink()->isConnected());
            device->updateSimulator();
            device->setSetting(Device::MaxSpeed, 1234.0, false);
            applied = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(applied, 20000);
        QCOMPARE(device->status(), int(Utils::StatusOffline));
        QCOMPARE(device->info(), QStringLiteral("OFFLINE"));

        if (firstReplyDelay < 0) {
            // A cycle times out and the link tries the next one; the device
            // stays Offline all along.
            QTRY_VERIFY_WITH_TIMEOUT(drive.requests().size() >= 2, 20000);
            device->updateSimulator();
            QCOMPARE(device->status(), int(Utils::StatusOffline));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(Utils::StatusOK), 20000);
            QCOMPARE(device->position(), double(DrivePosition));
        }
        for (const auto &level : qAsConst(shown)) {
            if (level.first != Utils::StatusOffline)
                QCOMPARE(level.second, double(DrivePosition));
        }

        device->setSetting(Device::Simulation, true, false);
        QVERIFY(device->isSimulated());
        QCOMPARE(device->simulator()->current().position, simulatorStart);
        QCOMPARE(device->position(), simulatorStart);
        QCOMPARE(device->status(), int(Utils::StatusInfo));
    }
};

QTEST_GUILESS_MAIN(DeviceSilentDriveTest)
#include "tst_device_silentdrive.moc"
