// test-labels: integration
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "framework/fakedrive.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/motionmodbus.h"

#include <memory>

// An axis driven by a real drive link: a device on a libmodbus drive
// controller (127.0.12.1) bound to the x axis of a construct. Axis commands
// reach the drive as the device's move and stop registers, and the drive's
// status comes back as the axis's position and text.
class AxisDirectDriveTest : public QObject
{
    Q_OBJECT

    static quint16 reg(int parameter) { return FakeDrive::parameterRegister(parameter); }
    enum { Position = 2025, State = 2029, CommandBlock = 7204 };

    QJsonObject axisCommand(QJsonObject data = QJsonObject()) const
    {
        data.insert("uuid", Utils::uuidToText(m_construct->uuid()));
        data.insert("type", "x");
        return data;
    }

    std::unique_ptr<FakeDrive> m_drive;
    ShowSettings m_settings;
    std::unique_ptr<Items> m_items;
    Device *m_device = nullptr;
    Construct *m_construct = nullptr;
    Axis *m_axis = nullptr;

private slots:
    void initTestCase()
    {
        MotionModbus::setConnectPauseForTests(50);
        m_drive = std::make_unique<FakeDrive>(QStringLiteral("127.0.12.1"));
        QVERIFY(m_drive->start());
        m_drive->setParameter(Position, 250);

        m_items = std::make_unique<Items>(false, &m_settings, nullptr);
        m_device = m_items->appendDevice(
            new Device(m_items.get(), "Hoist 1", false, &m_settings, "127.0.12.1", 502, QString()));
        m_construct =
            m_items->appendConstruct(new Construct(m_items.get(), "Truss", false, &m_settings,
                                                   m_items->devices(), m_items->constructRoots(), QString()));
        m_construct->setStatusLevel(Utils::StatusOK);
        m_axis = m_construct->getAxis(Axis::X);
        QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), int(Utils::StatusOK), 10000);

        m_items->processMessageFromRemote("construct-axis-set-settings", axisCommand({{"active", true}}));
        m_items->processMessageFromRemote(
            "construct-axis-directdrive",
            axisCommand({{"directdrive-uuid", Utils::uuidToText(m_device->uuid())}}));
        QCOMPARE(m_axis->directDrive(), m_device);
    }
    void cleanupTestCase()
    {
        m_items.reset();
        m_drive.reset();
    }

    void statusComesBack()
    {
        // Waited for: on a loaded machine a slow reply may show the drive
        // offline for a moment.
        QTRY_COMPARE_WITH_TIMEOUT(m_axis->position(), 250.0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_axis->statusText(), QStringLiteral("OK"), 10000);
        m_drive->setParameter(Position, 400);
        m_drive->setParameter(State, 0x2);
        QTRY_COMPARE_WITH_TIMEOUT(m_axis->statusText(), QStringLiteral("X SOFT DOWN"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_axis->position(), 400.0, 10000);
        QCOMPARE(m_axis->statusLevel(), m_device->status());
        m_drive->setParameter(State, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_axis->statusText(), QStringLiteral("OK"), 10000);
    }

    void moveAndStopReachTheDrive()
    {
        m_drive->clearReceived();
        m_items->processMessageFromRemote(
            "construct-axis-move",
            axisCommand({{"position", 1500}, {"speed", 200}, {"accel", 300}, {"decel", 400}}));
        QCOMPARE(m_device->driverUuid(), m_construct->uuid());
        QTRY_VERIFY_WITH_TIMEOUT(!m_drive->writesAt(reg(CommandBlock + 4)).isEmpty(), 10000);
        QCOMPARE(m_drive->writesAt(reg(CommandBlock)).value(0), (QVector<qint32>{400, 300, 200, 1500}));
        QCOMPARE(m_drive->writesAt(reg(CommandBlock + 4)).value(0), (QVector<qint32>{10, 500}));

        m_drive->clearReceived();
        m_items->processMessageFromRemote("construct-axis-stop", axisCommand());
        QTRY_VERIFY_WITH_TIMEOUT(m_drive->writesAt(reg(CommandBlock + 4)).contains(QVector<qint32>{11, 500}),
                                 10000);
    }

    // The device leaves the show: the axis lets go of it first and runs on
    // its simulator again.
    void removedDevice()
    {
        m_items->removeDevice(m_device, false);
        m_device = nullptr;
        QCOMPARE(m_axis->directDrive(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_axis->move(100, 100, 200, 300, 0, false);
        QCOMPARE(m_axis->simulator()->target(), 100.0);
    }
};

QTEST_GUILESS_MAIN(AxisDirectDriveTest)
#include "tst_axisdirectdrive.moc"
