// test-labels: integration gui slow
// test-timeout: 300
#include <QtTest>

#include "core/utils.h"
#include "framework/fakedrive.h"
#include "framework/mirrorpair.h"
#include "framework/scriptedprompt.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/library/configlib.h"
#include "motion/library/library.h"
#include "motion/motionmodbus.h"
#include "motion/ui/devicesettings.h"
#include "show/showdata.h"
#include "ui_devicesettings.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {
// One drive answers on port 502 (register map 1), the other only on 503
// (register map 2, the one with the diagnostics block).
const QString kMap1Drive = QStringLiteral("127.0.36.1");
const QString kMap2Drive = QStringLiteral("127.0.36.2");

// Drive parameters of the settings block of map 1 and of the APC ids.
enum DriveParameter {
    Map1MaxPosition = 7501,
    Map1MinPosition = 7502,
    Map1MaxSpeed = 7503,
    Map1MaxAccel = 7505,
    ApcConfig = 1912,
    ApcMachineMap1 = 7306,
    ApcController = 1915,
    ApcSafety = 1919,
    Diagnostics = 3003 // 15 values
};
} // namespace

// The device editor against drive controllers: a front-end mirror whose
// back-end devices reach libmodbus fake drives on loopback. What the
// buttons and the parameter page send arrives in the fake's parameters, and
// what the fake holds shows in the editor.
class DeviceSettingsDriveTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeDrive> m_map1;
    std::unique_ptr<FakeDrive> m_map2;
    std::unique_ptr<MirrorPair> m_pair;
    std::unique_ptr<Library> m_library;
    Device *m_back[2] = {};
    Device *m_mirror[2] = {};

    QStringList commands() const
    {
        QStringList names = m_pair->commandsToBackEnd();
        names.removeAll(QStringLiteral("device-receive-apc-command"));
        return names;
    }
    static bool readParameter(const FakeDrive &drive, int parameter)
    {
        for (const LibModbusServer::Received &request : drive.received()) {
            if (request.readQuantity > 0 && request.readAddress == FakeDrive::parameterRegister(parameter))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        MotionModbus::setConnectPauseForTests(50);
        Engine::setStartDelayForTests(Engine::StepByHand);
        m_map1 = std::make_unique<FakeDrive>(kMap1Drive, FakeDrive::Port502);
        m_map2 = std::make_unique<FakeDrive>(kMap2Drive, FakeDrive::Port503);
        QVERIFY(m_map1->start());
        QVERIFY(m_map2->start());
        // Consistent limits in the drive, for "Get from Drive".
        m_map1->setParameter(Map1MaxPosition, 2000);
        m_map1->setParameter(Map1MinPosition, -100);
        const qint32 diagnostics[15] = {0, 3600, 778899, 0,    120,  130, 15032024, 0,
                                        0, 0,    0,      1500, 4200, 250, 15042025};
        for (int i = 0; i < 15; ++i)
            m_map2->setParameter(Diagnostics + i, diagnostics[i]);

        Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            if (!device->isClientMode()) {
                static int next = 0;
                drivers.link = new MotionModbus(device, next++ == 0 ? kMap1Drive : kMap2Drive, 502, 1, 20);
            }
            return drivers;
        });
        m_pair = std::make_unique<MirrorPair>();
        m_pair->connectMirror();
        Items *back = m_pair->backEnd()->items();
        for (int i = 0; i < 2; ++i) {
            m_back[i] = back->addDevice(false);
            m_back[i]->setSetting(Device::Ip, i == 0 ? kMap1Drive : kMap2Drive, false);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_pair->mirror()->items()->devices()->size(), 2, 10000);
        for (int i = 0; i < 2; ++i) {
            m_mirror[i] = m_pair->mirror()->items()->findDevice(m_back[i]->uuid());
            // Online: the link knows its register map, so APC reads go out.
            QTRY_VERIFY_WITH_TIMEOUT(m_back[i]->status() != Utils::StatusOffline, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(m_mirror[i]->getSetting(Device::Ip), m_back[i]->getSetting(Device::Ip),
                                      10000);
        }
        // The back end's settings broadcasts of the set-up have reached the
        // mirror (an echo arriving within an edit's delay replaces it).
        QTest::qWait(1000);
        m_library = std::make_unique<Library>();
        OneLib *config = m_library->createOneLib(OneLib::ConfigLib);
        config->setName("Heavy hoist");
        config->setId(9);
        OneLib *machine = m_library->createOneLib(OneLib::MachineLib);
        machine->setName("Winch 500");
        machine->setId(7);
    }
    void cleanupTestCase()
    {
        m_pair.reset(); // the devices with their links first
        m_map1.reset();
        m_map2.reset();
        Device::setDriverFactory(nullptr);
    }
    void init() { m_pair->clearRecord(); }

    // "Send to Drive" after an edit: the settings command first, the send
    // command after it; the drive then holds the new values. "Get from
    // Drive" brings the drive's values into the fields.
    void sendAndGet()
    {
        ScriptedPrompt prompt;
        prompt.buttonAnswers << Prompt::Yes; // the raised max speed
        DeviceSettings editor(m_library.get());
        editor.setDevice(m_mirror[0]);
        Ui_DeviceSettings *ui = editor.form();
        ui->deviceMaxSpeed->setFocus();
        ui->deviceMaxSpeed->selectAll();
        QTest::keyClicks(ui->deviceMaxSpeed, "1500");
        ui->deviceMaxAccel->selectAll();
        QTest::keyClicks(ui->deviceMaxAccel, "700");
        QTest::mouseClick(ui->sendtoDriveButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_map1->parameter(Map1MaxSpeed), 1500, 30000);
        QCOMPARE(m_map1->parameter(Map1MaxAccel), 700);
        QCOMPARE(commands(), (QStringList{"device-set-settings", "device-send-settings-command"}));
        QCOMPARE(m_back[0]->getSetting(Device::MaxSpeed).toDouble(), 1500.0);
        QCOMPARE(prompt.calls.size(), 1);

        m_map1->setParameter(Map1MaxPosition, 3333);
        m_map1->setParameter(Map1MaxSpeed, 1250);
        m_pair->clearRecord();
        QTest::mouseClick(ui->getFromDriveButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ui->deviceMaxPosition->text(), QStringLiteral("3333"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(ui->deviceMaxSpeed->text(), QStringLiteral("1250"), 30000);
        QCOMPARE(commands(), QStringList{"device-receive-settings-command"});
    }

    // Parameter read and write reach the drive's parameters: menu 12,
    // parameter 34 reads parameter 1234; 12.7 written to menu 3, parameter
    // 5 puts 12 into parameter 305.
    void parameterReadAndWrite()
    {
        ScriptedPrompt prompt;
        m_map1->setParameter(1234, 4711);
        DeviceSettings editor(m_library.get());
        editor.setDevice(m_mirror[0]);
        Ui_DeviceSettings *ui = editor.form();
        ui->parameterGroupBox->setChecked(true);
        ui->menuLineEdit->setText("12");
        ui->parameterLineEdit->setText("34");
        QTest::mouseClick(ui->readPushButton, Qt::LeftButton);
        QCOMPARE(ui->valueLineEdit->text(), QStringLiteral("Reading Value"));
        QTRY_COMPARE_WITH_TIMEOUT(ui->valueLineEdit->text(), QStringLiteral("4711"), 30000);
        QVERIFY(readParameter(*m_map1, 1234));

        ui->menuLineEdit->setText("3");
        ui->parameterLineEdit->setText("5");
        ui->valueLineEdit->setText("12.7");
        QTest::mouseClick(ui->writePushButton, Qt::LeftButton);
        QCOMPARE(ui->valueLineEdit->text(), QStringLiteral("Writting Value"));
        QTRY_COMPARE_WITH_TIMEOUT(m_map1->parameter(305), 12, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(ui->valueLineEdit->text(), QStringLiteral("12"), 30000);
        QVERIFY(prompt.calls.isEmpty());
    }

    // The APC ids the drive reports show with the names of their entries.
    void apcFromTheDrive()
    {
        // (A send writes the library id over the configuration id.)
        m_map1->setParameter(ApcConfig, 9);
        m_map1->setParameter(ApcMachineMap1, 7);
        m_map1->setParameter(ApcController, 11);
        m_map1->setParameter(ApcSafety, 12);
        DeviceSettings editor(m_library.get());
        editor.setDevice(m_mirror[0]);
        Ui_DeviceSettings *ui = editor.form();
        QTRY_COMPARE_WITH_TIMEOUT(ui->config_id_label->text(), QStringLiteral("9"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(ui->safety_id_label->text(), QStringLiteral("12"), 30000);
        QCOMPARE(ui->config_id_name_label->text(), QStringLiteral("Heavy hoist"));
        QCOMPARE(ui->machine_id_label->text(), QStringLiteral("7"));
        QCOMPARE(ui->machine_id_name_label->text(), QStringLiteral("Winch 500"));
        QCOMPARE(ui->controller_id_label->text(), QStringLiteral("11"));
        QCOMPARE(ui->controller_id_name_label->text(), QStringLiteral("Controller ID not found in Library"));
        QCOMPARE(ui->safety_id_name_label->text(), QStringLiteral("Safety ID not found in Library"));
    }

    // The diagnostics the drive reports show as plain integers.
    void machineDataFromTheDrive()
    {
        DeviceSettings editor(m_library.get());
        editor.setDevice(m_mirror[1]);
        Ui_DeviceSettings *ui = editor.form();
        QTRY_COMPARE_WITH_TIMEOUT(ui->serialNumberLabel->text(), QStringLiteral("778899"), 30000);
        // Date codes DDMMYYYY arrive as seconds since the epoch, local time.
        const auto day = [](int y, int m, int d) {
            return QString::number(QDateTime(QDate(y, m, d), QTime(0, 0)).toSecsSinceEpoch());
        };
        QTRY_COMPARE_WITH_TIMEOUT(ui->inspectionLabel->text(), day(2025, 4, 15), 30000);
        QCOMPARE(ui->runtimeLabel->text(), QStringLiteral("3600"));
        QCOMPARE(ui->brake1cyclesLabel->text(), QStringLiteral("120"));
        QCOMPARE(ui->brake2cyclesLabel->text(), QStringLiteral("130"));
        QCOMPARE(ui->maintenanceLabel->text(), day(2024, 3, 15));
        QCOMPARE(ui->ptrResistanceLabel->text(), QStringLiteral("1500"));
        QCOMPARE(ui->loaduALabel->text(), QStringLiteral("4200"));
        QCOMPARE(ui->loadKgLabel->text(), QStringLiteral("250"));
        QCOMPARE(ui->travelDistanceLabel->text(), QString::number(m_mirror[1]->travelledDistance()));

        m_map2->setParameter(Diagnostics + 2, 778900);
        QTest::mouseClick(ui->refreshMachineDataButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ui->serialNumberLabel->text(), QStringLiteral("778900"), 30000);
    }
};

QTEST_MAIN(DeviceSettingsDriveTest)
#include "tst_devicesettings_drive.moc"
