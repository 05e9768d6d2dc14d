// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "framework/fakedrive.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/link.h"
#include "motion/motionmodbus.h"

#include <memory>

// A link tracking a real drive: a device on a libmodbus drive controller
// (127.0.16.1) follows the z axis of a construct through a direct link,
// with the engine ticked by hand. Tracking moves reach the drive under the
// construct's uuid; when the ticks stop the preload hold runs out and the
// drive gets the quick stop; an operator's stop ends the tracking for good
// until the construct's reset.
class LinkDriveTest : public QObject
{
    Q_OBJECT

    static quint16 reg(int parameter) { return FakeDrive::parameterRegister(parameter); }
    enum { Position = 2025, CommandBlock = 7204 };
    static constexpr qint32 DrivePosition = 1000;

    std::unique_ptr<FakeDrive> m_drive;
    ShowSettings m_settings;
    std::unique_ptr<Items> m_items;
    std::unique_ptr<Engine> m_engine;
    Device *m_device = nullptr;
    Construct *m_construct = nullptr;
    Link *m_link = nullptr;

    QJsonObject axisCommand(QJsonObject data = QJsonObject()) const
    {
        data.insert("uuid", Utils::uuidToText(m_construct->uuid()));
        data.insert("type", "z");
        return data;
    }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_engine->tick(Engine::DefaultPeriod);
            QCoreApplication::processEvents();
        }
    }
    int moveWrites() const { return m_drive->writesAt(reg(CommandBlock)).size(); }
    bool quickStopSeen() const { return m_drive->writesAt(reg(CommandBlock + 4)).contains({11, 500}); }
    // Ticks (as the engine would) until the z axis runs.
    bool moveZ(double position)
    {
        m_items->processMessageFromRemote(
            "construct-axis-move",
            axisCommand({{"position", position}, {"speed", 100}, {"accel", 200}, {"decel", 200}}));
        for (int i = 0; i < 500; ++i) {
            ticks(1);
            if (m_construct->isMoving())
                return true;
        }
        return false;
    }

    // The drive reports the link's required position (the fake does not move
    // by itself).
    bool alignDrive()
    {
        const qint32 required = qRound(m_link->requiredPosition());
        m_drive->setParameter(Position, required);
        QElapsedTimer waited;
        waited.start();
        while (m_device->position() != required && waited.elapsed() < 10000)
            QTest::qWait(20);
        return m_device->position() == required;
    }

private slots:
    void initTestCase()
    {
        Engine::setStartDelayForTests(Engine::StepByHand);
        MotionModbus::setConnectPauseForTests(50);
        m_drive = std::make_unique<FakeDrive>(QStringLiteral("127.0.16.1"));
        QVERIFY(m_drive->start());
        m_drive->setParameter(Position, DrivePosition);

        m_items = std::make_unique<Items>(false, &m_settings, nullptr);
        m_engine = std::make_unique<Engine>(false, m_items.get(), nullptr, nullptr);
        m_items->setEngineMutex(m_engine->mutex());
        m_device = m_items->appendDevice(
            new Device(m_items.get(), "Hoist 1", false, &m_settings, "127.0.16.1", 502, QString()));
        m_device->setSetting(Device::StaticWindow, 50, false);
        m_device->setSetting(Device::DynamicWindow, 100000, false);
        m_construct =
            m_items->appendConstruct(new Construct(m_items.get(), "Truss", false, &m_settings,
                                                   m_items->devices(), m_items->constructRoots(), QString()));
        m_construct->setSetting(Construct::Premove, 0, false);
        m_items->processMessageFromRemote("construct-axis-set-settings",
                                          axisCommand({{"active", true},
                                                       {"maxposition", 100000},
                                                       {"minposition", -100000},
                                                       {"maxspeed", 1000},
                                                       {"maxaccel", 1000}}));
        QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), int(Utils::StatusOK), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_device->position(), double(DrivePosition), 10000);
        ticks(5);
        QTRY_VERIFY_WITH_TIMEOUT(m_construct->statusLevel() == Utils::StatusInfo, 10000);

        // A direct-z link whose device stands on its required position.
        m_construct->addNewLink(false);
        m_link = m_construct->links().at(0);
        m_construct->setLinkType(m_link, Link::DirectZ, false);
        const double z = m_construct->getAxis(Axis::Z)->position();
        m_construct->setLinkParameter(m_link, Link::Offset, z - DrivePosition, false);
        QTRY_VERIFY_WITH_TIMEOUT(m_device->getSetting(Device::StaticWindow).toDouble() == 50, 5000);
        m_construct->setLinkMotion(m_link, m_device, false);
        ticks(30);
        QCOMPARE(m_link->flags() & Link::LimitBits, 0);
        QCOMPARE(m_construct->linkFlags() & 0xFFFFFF, 0);
    }
    void cleanupTestCase()
    {
        m_items->setEngineMutex(nullptr);
        m_engine.reset();
        m_items.reset();
        m_drive.reset();
    }

    // Tracking moves reach the drive under the construct's uuid; without
    // ticks the preload hold runs out and the drive is quick-stopped.
    void trackingAndPreloadHold()
    {
        m_drive->clearReceived();
        const double z = m_construct->getAxis(Axis::Z)->positionWithoutOffset();
        QVERIFY(moveZ(z + 300));
        ticks(10);
        QTRY_VERIFY_WITH_TIMEOUT(moveWrites() > 0, 10000);
        QCOMPARE(m_device->driverUuid(), m_construct->uuid());
        QVERIFY(m_link->isTrackingLatched());
        QTRY_VERIFY_WITH_TIMEOUT(quickStopSeen(), 10000);

        // Let the construct come to rest (its axis runs on its simulator).
        m_items->processMessageFromRemote("construct-axis-stop", axisCommand());
        for (int i = 0; i < 500 && m_construct->isMoving(); ++i)
            ticks(1);
        QVERIFY(!m_construct->isMoving());
    }

    // An operator's stop on a tracked device: no further move reaches the
    // drive, the growing difference raises MAX DIFF REACHED and stops the
    // tree; after "construct-reset" a new axis move tracks again.
    void operatorStopEndsTracking()
    {
        QVERIFY(alignDrive());
        m_construct->sendReset(false);
        ticks(30);
        QCOMPARE(m_link->flags() & Link::LimitBits, 0);
        const double z = m_construct->getAxis(Axis::Z)->positionWithoutOffset();
        QVERIFY(moveZ(z + 2000));
        ticks(5);
        QVERIFY(m_link->isTrackingLatched());
        m_drive->clearReceived();
        m_items->processMessageFromRemote("device-stop", {{"uuid", Utils::uuidToText(m_device->uuid())}});
        QCOMPARE(m_device->driverUuid(), QUuid());
        ticks(1);
        QVERIFY(!m_link->isTrackingLatched());
        QTRY_VERIFY_WITH_TIMEOUT(quickStopSeen(), 10000); // whatever was on its way has arrived
        const int writes = moveWrites();
        for (int i = 0; i < 1000 && !(m_link->flags() & Link::MaxDiffReached); ++i)
            ticks(1);
        QVERIFY(m_link->flags() & Link::MaxDiffReached);
        QVERIFY(m_construct->statusText().contains("LINK MAX DIFFERENCE"));
        for (int i = 0; i < 500 && m_construct->isMoving(); ++i)
            ticks(1);
        QVERIFY(!m_construct->isMoving()); // the tree was stopped
        QTest::qWait(300);
        QCOMPARE(moveWrites(), writes);

        QVERIFY(alignDrive());
        m_items->processMessageFromRemote("construct-reset",
                                          {{"uuid", Utils::uuidToText(m_construct->uuid())}});
        QCOMPARE(m_link->flags() & Link::LimitBits, 0);
        QVERIFY(moveZ(z));
        ticks(5);
        QVERIFY(m_link->isTrackingLatched());
        QTRY_VERIFY_WITH_TIMEOUT(moveWrites() > writes, 10000);
        QCOMPARE(m_device->driverUuid(), m_construct->uuid());
    }
};

QTEST_GUILESS_MAIN(LinkDriveTest)
#include "tst_link_drive.moc"
