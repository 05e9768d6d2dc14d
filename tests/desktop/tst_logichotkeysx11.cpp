// test-display: xvfb
// test-labels: integration slow
// test-timeout: 300
#include <QtTest>

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "desktop/brxskin.h"
#include "desktop/floatingwindow.h"
#include "desktop/mainbrxwidget.h"
#include "desktop/windowmanager.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "logic/button.h"
#include "logic/hotkeytracker.h"
#include "logic/keypad.h"
#include "logic/ui/buttonsettings.h"
#include "show/logger.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
constexpr int kHotkeyWait = 30000; // ms; generous bound on a loaded machine

bool runHotkeyXdotool(const QStringList &args)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    return xdotool.waitForFinished(kHotkeyWait) && xdotool.exitCode() == 0;
}
} // namespace

// Hotkeys typed with real X keys (XTEST, from xdotool) into a skin linked
// to a show server on a worker thread: captured in the button settings
// window inside the skin, the keys are stored as the skin's hotkey handling
// names them and switch no button on the way; typed over the skin
// afterwards, the same keys switch the button on and off on the back end.
class LogicHotkeysX11Test : public QObject
{
    Q_OBJECT

    bool backEndActive(Button *button) const
    {
        bool active = false;
        m_worker->run([&] { active = button->isActive(); });
        return active;
    }
    QString backEndHotkey(Button *button) const
    {
        QString hotkey;
        m_worker->run([&] { hotkey = button->getHotkey(); });
        return hotkey;
    }
    // The hotkey checks the back end logged after record `after`.
    QStringList checksAfter(quint64 after) const
    {
        QList<Logger::CommandLogRecord> records;
        m_worker->run([&] { records = m_worker->backEnd()->logger()->newestCommandRecords(200); });
        QStringList checks;
        for (const Logger::CommandLogRecord &record : records) {
            if (record.number <= after || record.group != "button" || record.command != "check hotkey")
                continue;
            const QJsonObject data = QJsonDocument::fromJson(record.data.toUtf8()).object();
            checks << data.value("hotkey").toString() + (data.value("active").toBool() ? " on" : " off");
        }
        return checks;
    }
    quint64 newestRecord() const
    {
        QList<Logger::CommandLogRecord> records;
        m_worker->run([&] { records = m_worker->backEnd()->logger()->newestCommandRecords(1); });
        return records.isEmpty() ? 0 : records.last().number;
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (the registration runs this test on Xvfb)");
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QFAIL("xdotool is missing (scripts/install-deps.sh installs it)");
        BackEndShow::installSimulatorDrivers();
        m_dir.reset(new QTemporaryDir);
        m_port = TestEnv::freeTcpPort(m_address);
        m_worker.reset(new WorkerBackEnd(
            1, m_dir->path(), loopbackServerOptions(m_address, m_port, m_dir->filePath("backups"))));
        m_worker->run([this] { m_worker->backEnd()->show()->showSettings()->setLogicModule(true, false); });
        m_worker->start();
    }
    void cleanupTestCase()
    {
        m_worker.reset();
        m_dir.reset();
    }

    void captureThenToggle_data()
    {
        QTest::addColumn<QString>("keys"); // for xdotool
        QTest::addColumn<QString>("hotkey");
        QTest::addColumn<QString>("label");
        QTest::newRow("ctrl+shift+F5") << "ctrl+shift+F5"
                                       << "f5"
                                       << "Ctrl+Shift+F5";
        // X11 reports the shifted key: the hotkey of Ctrl+Shift+1 is "!".
        QTest::newRow("ctrl+shift+1") << "ctrl+shift+1"
                                      << "!"
                                      << "Ctrl+Shift+!";
    }
    void captureThenToggle()
    {
        QFETCH(QString, keys);
        QFETCH(QString, hotkey);
        QFETCH(QString, label);
        // A button to capture for, and one already bound to the keys.
        Button *target = nullptr;
        Button *bound = nullptr;
        m_worker->run([&] {
            Keypad *keypad = m_worker->backEnd()->show()->keypad();
            target = keypad->newButton(false);
            bound = keypad->newButton(false);
            bound->setHotkey(hotkey, false);
        });
        const QUuid uuid = target->getUuid();

        // No stored windows or layouts of an earlier case.
        AppProperties::appSettings().remove(QStringLiteral("window"));
        AppProperties::appSettings().remove(QStringLiteral("window_manager"));
        auto properties = std::make_unique<AppProperties>();
        properties->setAppMode(AppProperties::MultiApp);
        properties->setWindowMode(AppProperties::Desktop);
        ScriptedPrompt prompt;
        LoggedInClient client(properties.get(), m_address, m_port);
        BRXSkin skin(client.link.get(), properties.get(), client.appData.get(), client.mirror.get(), 0);
        skin.resize(1200, 800);
        skin.show();
        client.logIn(QStringLiteral("designer"));
        QTRY_COMPARE_WITH_TIMEOUT(client.access->accessType(), Access::Designer, kHotkeyWait);
        QTRY_VERIFY_WITH_TIMEOUT(client.mirror->keypad()->getButton(uuid), kHotkeyWait);
        skin.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&skin, kHotkeyWait));

        WindowManager *manager = skin.mainWidget()->windowManager();
        manager->openUuid(FloatingWindow::WidgetButtonSettings, uuid);
        FloatingWindow *window =
            FloatingWindow::firstWindowOfType(FloatingWindow::WidgetButtonSettings, manager->windows());
        QVERIFY(window);
        auto *editor = qobject_cast<ButtonSettings *>(window->content());
        QVERIFY(editor);
        QCOMPARE(editor->window(), &skin);
        auto *capture = editor->findChild<QPushButton *>("captureNewHotKeyPushButton");
        // The real pointer away from every window: one that comes under it
        // takes the keyboard focus from the capture button.
        QVERIFY(runHotkeyXdotool({"mousemove", "1900", "1060"}));
        QTest::mouseClick(capture, Qt::LeftButton);
        QVERIFY(editor->isCapturing());
        // The X keys go to the active window's focus widget: the capture
        // button inside the skin. A window of the desktop may still take the
        // focus once after it was built: wait until the button has kept it
        // for a second.
        skin.activateWindow();
        QElapsedTimer kept;
        kept.start();
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     if (QApplication::activeWindow() != &skin || !capture->hasFocus()) {
                                         skin.activateWindow();
                                         capture->setFocus();
                                         kept.restart();
                                     }
                                     return kept.elapsed() > 1000;
                                 }()),
                                 kHotkeyWait);
        const quint64 before = newestRecord();
        QVERIFY(runHotkeyXdotool({"key", "--delay", "50", keys}));
        QTRY_COMPARE_WITH_TIMEOUT(backEndHotkey(target), hotkey, kHotkeyWait);
        auto *hotKeyLabel = editor->findChild<QLabel *>("hotKeyLabel");
        QTRY_COMPARE_WITH_TIMEOUT(hotKeyLabel->text(), label, kHotkeyWait);
        // The capture's keys switched nothing: no hotkey check was sent.
        QTest::qWait(500);
        QCOMPARE(checksAfter(before), QStringList());
        QVERIFY(!backEndActive(bound));
        QTest::qWait(300); // the window manager's paint before the grab
        QProcess grabber;
        grabber.start(QCoreApplication::applicationDirPath() + "/tarvel_grab",
                      {screenshotFolder() +
                       QStringLiteral("/logic_x11_skin_capture_%1.png").arg(hotkey == "!" ? "1" : hotkey)});
        QVERIFY(grabber.waitForFinished(kHotkeyWait));

        // Idle now: the same keys over the skin switch both buttons.
        QVERIFY(runHotkeyXdotool({"keydown", keys}));
        QTRY_VERIFY_WITH_TIMEOUT(backEndActive(target) && backEndActive(bound), kHotkeyWait);
        QVERIFY(runHotkeyXdotool({"keyup", keys}));
        QTRY_VERIFY_WITH_TIMEOUT(!backEndActive(target) && !backEndActive(bound), kHotkeyWait);
        QTRY_VERIFY_WITH_TIMEOUT(HotkeyTracker::process().heldHotkeys().isEmpty(), kHotkeyWait);
    }

private:
    const QHostAddress m_address{QStringLiteral("127.0.47.20")};
    quint16 m_port = 0;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WorkerBackEnd> m_worker;
};

QTEST_MAIN(LogicHotkeysX11Test)
#include "tst_logichotkeysx11.moc"
