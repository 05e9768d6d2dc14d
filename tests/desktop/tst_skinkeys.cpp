// test-display: xvfb
// test-labels: integration slow
// test-timeout: 300
#include <QtTest>

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "comms/radioclient.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "desktop/brxskin.h"
#include "desktop/mainbrxwidget.h"
#include "desktop/progresscircle.h"
#include "desktop/windowmanager.h"
#include "framework/keyeventtext.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "logic/button.h"
#include "logic/hotkeytracker.h"
#include "logic/keypad.h"
#include "motion/items.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

// Keys typed into a skin linked to a real show server on a worker thread:
// the hotkey checks the back end logs (and what they switch there, by the
// user's level), push-to-talk, the release of held keys when the skin
// loses the keyboard, keys shared by two skins, the settings window of a
// logged-in skin, and the status bar when the link is lost.
class SkinKeysTest : public QObject
{
    Q_OBJECT

    // A front end: its own settings, the client (not logged in yet) and
    // one skin per index.
    struct Front
    {
        Front(const QHostAddress &address, quint16 port)
            : properties(multiAppDesktop()), client(properties.get(), address, port)
        {
        }
        ~Front() { skins.clear(); }
        BRXSkin *skin(unsigned index = 0)
        {
            skins.emplace_back(new BRXSkin(client.link.get(), properties.get(), client.appData.get(),
                                           client.mirror.get(), index));
            return skins.back().get();
        }
        static std::unique_ptr<AppProperties> multiAppDesktop()
        {
            auto properties = std::make_unique<AppProperties>();
            properties->setAppMode(AppProperties::MultiApp);
            properties->setWindowMode(AppProperties::Desktop);
            return properties;
        }
        std::unique_ptr<AppProperties> properties;
        LoggedInClient client;
        std::vector<std::unique_ptr<BRXSkin>> skins;
    };

    // One key event as a window sends it, to a widget inside the skin that
    // leaves it unaccepted.
    static void key(QWidget *target, const QString &event)
    {
        // "press|release Key modifiers [repeat]": modifiers C, S or "-", as
        // the event reports them (QKeyEvent::modifiers flips the bit of a
        // modifier key's own event, as the platform reports the state
        // before the event).
        const KeyEventText parsed = KeyEventText::parse(event);
        Qt::KeyboardModifiers modifiers = parsed.modifiers;
        if (parsed.key == Qt::Key_Shift)
            modifiers ^= Qt::ShiftModifier;
        if (parsed.key == Qt::Key_Control)
            modifiers ^= Qt::ControlModifier;
        QTest::simulateEvent(target, parsed.press, parsed.key, modifiers, QString(), parsed.repeat);
    }

    // The hotkey checks the back end logged after record `after`, as
    // "<hotkey> on|off", with " blocked" when refused.
    QStringList checksAfter(quint64 after) const
    {
        QList<Logger::CommandLogRecord> records;
        m_worker->run([&] { records = m_worker->backEnd()->logger()->newestCommandRecords(200); });
        QStringList checks;
        for (const Logger::CommandLogRecord &record : records) {
            if (record.number <= after || record.group != "button" || record.command != "check hotkey")
                continue;
            const QJsonObject data = QJsonDocument::fromJson(record.data.toUtf8()).object();
            checks << data.value("hotkey").toString() + (data.value("active").toBool() ? " on" : " off") +
                          (record.user.endsWith("***BLOCKED***") ? " blocked" : "");
        }
        return checks;
    }
    quint64 newestRecord() const
    {
        QList<Logger::CommandLogRecord> records;
        m_worker->run([&] { records = m_worker->backEnd()->logger()->newestCommandRecords(1); });
        return records.isEmpty() ? 0 : records.last().number;
    }
    // Waits until the F12 marker typed after the events arrived, so every
    // check sent before it is in the log (one link, in order).
    QStringList checksUpTo(QWidget *target, quint64 after)
    {
        key(target, "press F12 CS");
        key(target, "release F12 CS");
        QStringList checks;
        const bool arrived = QTest::qWaitFor(
            [&] {
                checks = checksAfter(after);
                return checks.size() >= 2 && checks.at(checks.size() - 1).startsWith("f12 off");
            },
            30000);
        if (!arrived)
            return QStringList{"marker missing"} + checks;
        checks.removeLast();
        checks.removeLast();
        return checks;
    }
    bool backEndButtonActive() const
    {
        bool active = false;
        m_worker->run([&] { active = m_button->isActive(); });
        return active;
    }
    void logIn(Front &front, const QString &user)
    {
        front.client.logIn(user);
        QTRY_COMPARE_WITH_TIMEOUT(Access::accessTypeName(front.client.access->accessType()), user, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(front.client.link->isConnected(), 30000);
    }

private slots:
    void initTestCase()
    {
        BackEndShow::installSimulatorDrivers();
        m_dir.reset(new QTemporaryDir);
        m_port = TestEnv::freeTcpPort(m_address);
        m_worker.reset(new WorkerBackEnd(
            2, m_dir->path(), loopbackServerOptions(m_address, m_port, m_dir->filePath("backups"))));
        m_worker->run([this] {
            m_button = m_worker->backEnd()->show()->keypad()->newButton(false);
            m_button->setHotkey("a", false);
            m_worker->backEnd()->show()->showSettings()->setLogicModule(true, false);
        });
        m_worker->start();
    }
    void init()
    {
        AppProperties::appSettings().remove("window");
        m_prompt.reset(new ScriptedPrompt);
        m_front.reset(new Front(m_address, m_port));
    }
    void cleanup()
    {
        m_front.reset();
        m_prompt.reset();
        // Nothing stays held for the next case.
        QVERIFY(HotkeyTracker::process().heldHotkeys().isEmpty());
    }
    void cleanupTestCase()
    {
        m_worker.reset();
        m_dir.reset();
    }

    void hotkeyChecks_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("checks");
        QTest::newRow("press and release")
            << QStringList{"press A CS", "release A CS"} << QStringList{"a on", "a off"};
        QTest::newRow("automatic repeats send nothing")
            << QStringList{"press A CS", "press A CS repeat", "press A CS repeat", "release A CS repeat",
                           "release A CS"}
            << QStringList{"a on", "a off"};
        QTest::newRow("shift released first")
            << QStringList{"press A CS", "release Shift C", "release A C", "release Control -"}
            << QStringList{"a on", "a off"};
        QTest::newRow("ctrl+shift+m is a hotkey")
            << QStringList{"press M CS", "release M CS"} << QStringList{"m on", "m off"};
        QTest::newRow("without shift, no hotkey") << QStringList{"press A C", "release A C"} << QStringList{};
        QTest::newRow("shift pressed with ctrl held is a hotkey")
            << QStringList{"press Control C", "press Shift CS",  "press A CS",
                           "release A CS",    "release Shift C", "release Control -"}
            << QStringList{"shift on", "a on", "a off", "shift off"};
    }
    void hotkeyChecks()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, checks);
        BRXSkin *skin = m_front->skin();
        skin->show();
        logIn(*m_front, "designer");
        const quint64 before = newestRecord();
        for (const QString &event : events)
            key(skin->mainWidget(), event);
        QCOMPARE(checksUpTo(skin->mainWidget(), before).join(", "), checks.join(", "));
        QVERIFY(m_front->client.appData->radioClient()->isMuted());
        QVERIFY(!backEndButtonActive());
    }

    // The show server's filter: a designer's check switches the button on
    // the back end, an operator's is refused and switches nothing.
    void checksByLevel_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("switches");
        QTest::newRow("designer") << "designer" << true;
        QTest::newRow("operator") << "operator" << false;
    }
    void checksByLevel()
    {
        QFETCH(QString, user);
        QFETCH(bool, switches);
        BRXSkin *skin = m_front->skin();
        skin->show();
        logIn(*m_front, user);
        const quint64 before = newestRecord();
        key(skin->mainWidget(), "press A CS");
        QTRY_COMPARE_WITH_TIMEOUT(checksAfter(before).size(), 1, 30000);
        QCOMPARE(checksAfter(before).at(0), switches ? QString("a on") : QString("a on blocked"));
        if (switches)
            QTRY_VERIFY_WITH_TIMEOUT(backEndButtonActive(), 30000);
        key(skin->mainWidget(), "release A CS");
        QTRY_COMPARE_WITH_TIMEOUT(checksAfter(before).size(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!backEndButtonActive(), 30000);
    }

    // Ctrl+M is push-to-talk: on while M is held with Ctrl; any release
    // without Ctrl (or with Shift) switches the microphone off.
    void pushToTalk_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<bool>>("muted"); // after each event
        QTest::newRow("press and release m")
            << QStringList{"press M C", "release M C"} << QList<bool>{false, true};
        QTest::newRow("ctrl let go first")
            << QStringList{"press M C", "release Control -", "release M -"} << QList<bool>{false, true, true};
        QTest::newRow("other key with ctrl keeps it on")
            << QStringList{"press M C", "press B C", "release B C", "release M C"}
            << QList<bool>{false, false, false, true};
        QTest::newRow("with shift it is a hotkey")
            << QStringList{"press M CS", "release M CS"} << QList<bool>{true, true};
    }
    void pushToTalk()
    {
        QFETCH(QStringList, events);
        QFETCH(QList<bool>, muted);
        BRXSkin *skin = m_front->skin();
        skin->show();
        RadioClient *radio = m_front->client.appData->radioClient();
        radio->setEnabled(true);
        MainBRXWidget *main = skin->mainWidget();
        for (int i = 0; i < events.size(); ++i) {
            key(main, events.at(i));
            QVERIFY2(radio->isMuted() == muted.at(i), qPrintable(events.at(i)));
            QCOMPARE(MainBRXWidget::iconName(main->microphoneButton()),
                     muted.at(i) ? QString(":/images/mic-off.png") : QString(":/images/mic-on.png"));
        }
        // A release elsewhere, without Ctrl, switches it off whoever
        // switched it on.
        radio->setMute(false);
        key(main, "release B -");
        QVERIFY(radio->isMuted());
        HotkeyTracker::process().releaseAll(m_front->client.mirror->keypad());
    }

    // Held hotkeys are released once when the skin loses the keyboard to
    // another window; the key's release that goes there sends nothing.
    // Typed as a keyboard does: Shift, then Ctrl (a hotkey of its own, as it
    // reports both modifiers), then A.
    void deactivationReleasesHeldKeys()
    {
        BRXSkin *skin = m_front->skin();
        skin->show();
        logIn(*m_front, "designer");
        skin->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(skin, 30000));
        const quint64 before = newestRecord();
        QTest::keyPress(skin, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(backEndButtonActive(), 30000);

        QWidget other;
        other.setWindowTitle("Other window");
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(!backEndButtonActive(), 30000);
        QTest::keyRelease(&other, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);

        skin->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(skin, 30000));
        QCOMPARE(checksUpTo(skin->mainWidget(), before).join(", "),
                 QString("ctrl on, a on, ctrl off, a off"));
    }

    // A held Ctrl+M ends when its release may never come: the skin loses
    // the keyboard, or hides.
    void pushToTalkEndsWithoutItsRelease()
    {
        BRXSkin *skin = m_front->skin();
        skin->show();
        RadioClient *radio = m_front->client.appData->radioClient();
        radio->setEnabled(true);
        skin->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(skin, 30000));
        QTest::keyPress(skin, Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!radio->isMuted());
        QWidget other;
        other.setWindowTitle("Other window");
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(radio->isMuted(), 30000);
        QTest::keyRelease(&other, Qt::Key_M, Qt::ControlModifier);

        skin->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(skin, 30000));
        QTest::keyPress(skin, Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!radio->isMuted());
        skin->hide();
        QVERIFY(radio->isMuted());
        skin->show();
        QTest::keyRelease(skin, Qt::Key_M, Qt::ControlModifier);
        QVERIFY(radio->isMuted());
        HotkeyTracker::process().releaseAll(m_front->client.mirror->keypad());
    }

    // Two skins share the held keys: pressed in one, released in the other.
    void skinsShareHeldKeys()
    {
        BRXSkin *first = m_front->skin(0);
        BRXSkin *second = m_front->skin(1);
        first->show();
        second->show();
        logIn(*m_front, "designer");
        const quint64 before = newestRecord();
        key(first->mainWidget(), "press A CS");
        key(second->mainWidget(), "release Shift C");
        key(first->mainWidget(), "release A C");
        QCOMPARE(checksUpTo(second->mainWidget(), before).join(", "), QString("a on, a off"));
    }

    // A logged-in skin with the settings window open: the operator logs in
    // through the login window the first skin opens at start.
    void settingsWindowScreenshot()
    {
        BRXSkin *skin = m_front->skin();
        skin->resize(1280, 800);
        skin->show();
        WindowManager *manager = skin->mainWidget()->windowManager();
        FloatingWindow *login =
            FloatingWindow::firstWindowOfType(FloatingWindow::WidgetLogIn, manager->windows());
        QTRY_VERIFY_WITH_TIMEOUT(login->isVisible(), 30000);
        logIn(*m_front, "designer");
        QTRY_COMPARE_WITH_TIMEOUT(skin->mainWidget()->userButton()->text(), QString("designer [designer]"),
                                  30000);
        QTRY_VERIFY_WITH_TIMEOUT(!login->isVisible(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(MainBRXWidget::iconName(skin->mainWidget()->serverButton()),
                                  QString(":/images/server-on.png"), 30000);
        // The first login's one-shot (the show wizard) has run.
        QTRY_VERIFY_WITH_TIMEOUT(!manager->timerArmed(), 30000);
        manager->openAppProperties();
        FloatingWindow *settings =
            FloatingWindow::firstWindowOfType(FloatingWindow::WidgetAppProperties, manager->windows());
        QTRY_VERIFY_WITH_TIMEOUT(settings->isVisible(), 30000);
        QTest::qWait(300);
        QVERIFY(saveScreenshot(skin, "skin_settings_window"));
    }

    // Link loss: the server icon turns off and the ring drops to 0. Runs
    // last: it stops the show server.
    void linkLoss()
    {
        BRXSkin *skin = m_front->skin();
        skin->show();
        logIn(*m_front, "designer");
        MainBRXWidget *main = skin->mainWidget();
        QTRY_COMPARE_WITH_TIMEOUT(MainBRXWidget::iconName(main->serverButton()),
                                  QString(":/images/server-on.png"), 30000);
        main->engineRing()->setProgress(40);
        m_worker.reset();
        QTRY_COMPARE_WITH_TIMEOUT(MainBRXWidget::iconName(main->serverButton()),
                                  QString(":/images/server-off.png"), 30000);
        QCOMPARE(main->engineRing()->labelText(), QString("0%"));
    }

private:
    const QHostAddress m_address{QStringLiteral("127.0.32.10")};
    quint16 m_port = 0;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WorkerBackEnd> m_worker;
    Button *m_button = nullptr; // back end's, worker thread
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<Front> m_front;
};

QTEST_MAIN(SkinKeysTest)
#include "tst_skinkeys.moc"
