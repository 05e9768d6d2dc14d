// test-display: xvfb
// test-labels: gui
#include <QtTest>

#include "desktop/floatingapp.h"
#include "desktopworld.h"
#include "framework/screenshot.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/ui/devicesettings.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QScreen>

// The device editor as the window manager shows it (kind 65, floating
// mode, on a display of its own): one editor per window, bound to a device
// of the front-end show, rebound in the same window by Previous and Next,
// wrapping at both ends, and closed with its device.
class DeviceEditorWindowTest : public QObject
{
    Q_OBJECT

    QScopedPointer<DesktopWorld> m_world;
    QList<Device *> m_devices;

    static QPushButton *button(DeviceSettings *editor, const char *name)
    {
        return editor->findChild<QPushButton *>(QLatin1String(name));
    }

private slots:
    void init()
    {
        m_world.reset(new DesktopWorld(AppProperties::Floating));
        QJsonArray devices;
        for (int i = 0; i < 3; ++i) {
            // A mirror builds no drivers, so the template opens nothing.
            Device source(nullptr, QStringLiteral("Hoist %1").arg(i + 1), true, nullptr,
                          QStringLiteral("127.0.0.1"), 502, QString());
            devices.append(source.toJson());
        }
        m_world->show->fromJson(QJsonObject{{"items", QJsonObject{{"devices", devices}}}});
        m_devices = *m_world->show->items()->devices();
        QCOMPARE(m_devices.size(), 3);
        m_world->skin->resize(1200, 900);
        m_world->skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_world->skin.data()));
        m_world->init();
    }
    void cleanup()
    {
        m_world.reset();
        m_devices.clear();
    }

    void opensAndNavigatesInOneWindow()
    {
        m_world->manager->openUuid(FloatingWindow::WidgetDeviceSettings, m_devices[2]->uuid());
        FloatingWindow *window = m_world->first(FloatingWindow::WidgetDeviceSettings);
        QVERIFY(window);
        auto *editor = qobject_cast<DeviceSettings *>(window->content());
        QVERIFY(editor);
        QCOMPARE(editor->device(), m_devices[2]);
        FloatingApp *app = window->floatingApp();
        QVERIFY(app);
        QCOMPARE(app->centralWidget(), editor);
        QVERIFY(QTest::qWaitForWindowExposed(app));
        QCOMPARE(app->windowTitle(), QStringLiteral("Modify device Hoist 3"));
        QCOMPARE(editor->findChild<QCheckBox *>("mediaOutputCheckBox")->text(),
                 QStringLiteral("Enable ID: 3"));

        const QString folder = screenshotFolder();
        QVERIFY(!folder.isEmpty());
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
            folder + QStringLiteral("/deviceeditor_window.png")));

        // Next on the last device: the first, in the same window and editor.
        QTest::mouseClick(button(editor, "pushButtonNext"), Qt::LeftButton);
        QCOMPARE(window->uuid(), m_devices[0]->uuid());
        QCOMPARE(window->content(), editor);
        QCOMPARE(editor->device(), m_devices[0]);
        QCOMPARE(app->windowTitle(), QStringLiteral("Modify device Hoist 1"));
        // Previous on the first: the last.
        QTest::mouseClick(button(editor, "pushButtonPrevious"), Qt::LeftButton);
        QCOMPARE(editor->device(), m_devices[2]);
        QTest::mouseClick(button(editor, "pushButtonPrevious"), Qt::LeftButton);
        QCOMPARE(editor->device(), m_devices[1]);
        QCOMPARE(window->floatingApp(), app);
        QVERIFY(app->isVisible());
    }

    // Removing the shown device closes the window; a device shown before
    // does not.
    void closesWithItsDevice()
    {
        m_world->manager->openUuid(FloatingWindow::WidgetDeviceSettings, m_devices[0]->uuid());
        FloatingWindow *window = m_world->first(FloatingWindow::WidgetDeviceSettings);
        auto *editor = qobject_cast<DeviceSettings *>(window->content());
        QVERIFY(editor);
        FloatingApp *app = window->floatingApp();
        QTest::mouseClick(button(editor, "pushButtonNext"), Qt::LeftButton);
        QCOMPARE(editor->device(), m_devices[1]);
        m_world->show->items()->removeDevice(m_devices[0], false);
        QTest::qWait(300);
        QVERIFY(app->isVisible());
        m_world->show->items()->removeDevice(m_devices[1], false);
        QTRY_VERIFY_WITH_TIMEOUT(!app->isVisible(), 10000);
    }
};

QTEST_MAIN(DeviceEditorWindowTest)
#include "tst_deviceeditorwindow.moc"
