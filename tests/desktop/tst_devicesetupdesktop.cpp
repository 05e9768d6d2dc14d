// test-display: xvfb
// test-labels: integration gui slow
// test-timeout: 300
#include <QtTest>

#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "desktop/brxskin.h"
#include "desktop/floatingwindow.h"
#include "desktop/mainbrxwidget.h"
#include "desktop/windowmanager.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "motion/items.h"
#include "motion/ui/devicetable.h"
#include "motion/ui/manualcontrol.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

// The desktop of the all-in-one program's front end on a real X display,
// on the demo show served by a back end on a worker thread: the operator
// opens "Device Setup" from the quick buttons; the skin and the whole
// display are kept as screenshots.
class DeviceSetupDesktopTest : public QObject
{
    Q_OBJECT

    const QHostAddress m_address{QStringLiteral("127.0.35.71")};

private slots:
    void deviceSetupOnTheDemoShow()
    {
        ScriptedPrompt prompt;
        BackEndShow::installSimulatorDrivers();
        QFile demo(TestEnv::sourceDir() + QStringLiteral("/resources/demo/demo.kx"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        const QJsonObject show = QJsonDocument::fromJson(demo.readAll()).object();
        QVERIFY(!show.isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const quint16 port = TestEnv::freeTcpPort(m_address);
        WorkerBackEnd worker(0, dir.path(), loopbackServerOptions(m_address, port, dir.filePath("backups")));
        int devices = 0;
        worker.run([&] {
            worker.backEnd()->show()->applyNewShow(QJsonObject{{"show", show}});
            devices = worker.backEnd()->show()->items()->devices()->size();
        });
        QVERIFY(devices > 0);
        worker.start();

        AppProperties::appSettings().remove("window");
        AppProperties properties;
        properties.setAppMode(AppProperties::SingleApp);
        properties.setWindowMode(AppProperties::Desktop);
        LoggedInClient client(&properties, m_address, port);
        BRXSkin skin(client.link.get(), &properties, client.appData.get(), client.mirror.get(), 0);
        skin.setGeometry(0, 0, 1920, 1080);
        skin.show();
        client.logIn(QStringLiteral("designer"));
        QTRY_COMPARE_WITH_TIMEOUT(client.access->accessType(), Access::Designer, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(client.items()->devices()->size(), devices, 60000);
        WindowManager *manager = skin.mainWidget()->windowManager();
        // The first login's one-shot (the show wizard) has run.
        QTRY_VERIFY_WITH_TIMEOUT(!manager->timerArmed(), 30000);
        for (FloatingWindow *window : manager->windows())
            if (window->isVisible())
                window->hide();

        QPushButton *open = nullptr;
        for (QPushButton *button : skin.findChildren<QPushButton *>())
            if (button->text() == QLatin1String("Device Setup") && button->isVisible())
                open = button;
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        FloatingWindow *window =
            FloatingWindow::firstWindowOfType(FloatingWindow::WidgetDeviceManualControl, manager->windows());
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 30000);
        auto *control = window->findChild<ManualControl *>();
        QVERIFY(control);
        QCOMPARE(control->windowTitle(), QStringLiteral("Device Setup"));
        QTRY_COMPARE_WITH_TIMEOUT(control->deviceTable()->rowCount(), devices, 30000);
        // Centred in the desktop's area, whole.
        QTRY_VERIFY_WITH_TIMEOUT(window->x() >= 0 && window->geometry().right() < manager->width(), 10000);
        QTest::qWait(500);
        QVERIFY(saveScreenshot(&skin, QStringLiteral("allinone_device_setup")));

        QProcess grabber;
        grabber.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tarvel_grab"),
                      {screenshotFolder() + QStringLiteral("/allinone_device_setup_display.png")});
        QVERIFY(grabber.waitForFinished(60000));
        QCOMPARE(grabber.exitCode(), 0);
    }
};

QTEST_MAIN(DeviceSetupDesktopTest)
#include "tst_devicesetupdesktop.moc"
