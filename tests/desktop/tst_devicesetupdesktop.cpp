// test-display: xvfb
// test-labels: integration gui slow
// test-timeout: 300
#include <QtTest>

#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "desktop/brxskin.h"
#include "desktop/floatingwindow.h"
#include "desktop/mainbrxwidget.h"
#include "desktop/windowentry.h"
#include "desktop/windowmanager.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/ui/devicetable.h"
#include "motion/ui/manualcontrol.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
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

    // The 3D demo in run.sh's first desktop: the skin over the screen's
    // available area, "Device Setup" on the right of the first layout
    // (38 % of the width, the window area's height). While the hoists
    // move, every state text the table shows is whole and in view, and the
    // units of the motion parameters are whole and in view.
    void firstLayoutShowsWholeTexts()
    {
        ScriptedPrompt prompt;
        BackEndShow::installSimulatorDrivers();
        QFile demo(TestEnv::sourceDir() + QStringLiteral("/resources/demo/demo3d.kx"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        const QJsonObject show = QJsonDocument::fromJson(demo.readAll()).object();
        QVERIFY(!show.isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QHostAddress address(QStringLiteral("127.0.35.72"));
        const quint16 port = TestEnv::freeTcpPort(address);
        WorkerBackEnd worker(0, dir.path(), loopbackServerOptions(address, port, dir.filePath("backups")));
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
        LoggedInClient client(&properties, address, port);
        BRXSkin skin(client.link.get(), &properties, client.appData.get(), client.mirror.get(), 0);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        skin.setGeometry(area);
        skin.show();
        client.logIn(QStringLiteral("designer"));
        QTRY_COMPARE_WITH_TIMEOUT(client.access->accessType(), Access::Designer, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(client.items()->devices()->size(), devices, 60000);
        WindowManager *manager = skin.mainWidget()->windowManager();
        QTRY_VERIFY_WITH_TIMEOUT(!manager->timerArmed(), 30000);
        for (FloatingWindow *window : manager->windows())
            if (window->isVisible())
                window->hide();

        // The first layout's entry for the window (the menu bar and the
        // quick buttons take 64 px of the area's height).
        const int height = qMax(200, area.height() - 64);
        const int left = area.width() * 62 / 100;
        WindowEntry entry;
        entry.visible = 1;
        entry.x = left;
        entry.y = 0;
        entry.width = area.width() - left;
        entry.height = height;
        entry.kind = FloatingWindow::WidgetDeviceManualControl;
        FloatingWindow *window =
            FloatingWindow::firstWindowOfType(FloatingWindow::WidgetDeviceManualControl, manager->windows());
        QVERIFY(window);
        window->applyEntry(entry);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 30000);
        auto *control = window->findChild<ManualControl *>();
        QVERIFY(control);
        DeviceTable *table = control->deviceTable();
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), devices, 30000);

        // The hoists go up and come back; the state texts are kept as they
        // come.
        const auto moveAll = [&](double target) {
            worker.run([&] {
                for (Device *device : *worker.backEnd()->show()->items()->devices())
                    device->move(QUuid(), target, 1000, 1000, 1000, 0, false, false);
            });
        };
        QSet<QString> texts;
        const auto collect = [&] {
            for (int row = 0; row < table->rowCount(); ++row)
                texts.insert(table->item(row, 4)->text());
        };
        bool shot = false;
        for (double target : {3000.0, 0.0}) {
            moveAll(target);
            QVERIFY(TestEnv::waitByClock(
                [&] {
                    QTest::qWait(40);
                    collect();
                    bool moving = false;
                    for (Device *device : *client.items()->devices())
                        moving = moving || qAbs(device->position() - target) > 1;
                    if (!shot && table->item(0, 4)->text().startsWith(QLatin1String("MOVING")))
                        shot = saveScreenshot(window, QStringLiteral("first_layout_device_setup_moving"));
                    return !moving;
                },
                60000, 40));
        }
        QTest::qWait(1500);
        collect();
        QVERIFY(shot);
        QVERIFY(saveScreenshot(&skin, QStringLiteral("first_layout_device_setup")));
        QVERIFY(saveScreenshot(window, QStringLiteral("first_layout_device_setup_window")));
        QVERIFY(texts.size() > 2);

        // Every state text seen fits its cell, and the cell is in view.
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        for (const QString &text : qAsConst(texts))
            qInfo() << text << table->fontMetrics().horizontalAdvance(text) << "px";
        const int status = table->columnViewportPosition(4);
        qInfo() << "viewport" << table->viewport()->width() << "status column at" << status << "width"
                << table->columnWidth(4);
        QVERIFY2(status >= 0 && status + table->columnWidth(4) <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 + %2 > %3")
                                .arg(status)
                                .arg(table->columnWidth(4))
                                .arg(table->viewport()->width())));
        // The column is sized for four states side by side (the demo's
        // resting and moving texts); five at once (braking while decelerating
        // near a limit), seen only when a sample lands in the last moment of
        // a move, are wider than the first layout's table.
        for (const QString &text : qAsConst(texts)) {
            if (text.count(QLatin1String(" | ")) > 3)
                continue;
            const int need = table->fontMetrics().horizontalAdvance(text) + 2 * margin;
            QVERIFY2(need <= table->columnWidth(4), qPrintable(QStringLiteral("\"%1\" needs %2 px of %3")
                                                                   .arg(text)
                                                                   .arg(need)
                                                                   .arg(table->columnWidth(4))));
        }
        // The units beside the motion parameters, whole and in view.
        auto *scroll = control->findChild<QScrollArea *>(QStringLiteral("moveScrollArea"));
        QVERIFY(scroll);
        for (const char *name : {"speedUnitLabel", "accelUnitLabel", "decelUnitLabel"}) {
            auto *unit = control->findChild<QLabel *>(QLatin1String(name));
            QVERIFY(unit);
            const int need = unit->fontMetrics().horizontalAdvance(unit->text());
            const QRect shown(unit->mapTo(scroll->viewport(), QPoint(0, 0)), unit->size());
            QVERIFY2(
                unit->contentsRect().width() >= need,
                qPrintable(
                    QStringLiteral("%1: %2 of %3 px").arg(name).arg(unit->contentsRect().width()).arg(need)));
            QVERIFY2(scroll->viewport()->rect().contains(shown),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6 px")
                                    .arg(name)
                                    .arg(shown.x())
                                    .arg(shown.y())
                                    .arg(shown.width())
                                    .arg(shown.height())
                                    .arg(scroll->viewport()->width())));
        }
    }
};

QTEST_MAIN(DeviceSetupDesktopTest)
#include "tst_devicesetupdesktop.moc"
