// test-labels: gui
#include <QtTest>

#include "desktopworld.h"

// Login and logout as the front end's access object reports them: a logout
// stores the screen as "Last logged out" and closes every sub-window; the
// first login opens the show wizard 1000 ms later, each later login that
// layout (closing log-in, new-user and wizard windows); a change of level
// while logged in changes nothing; the latest arming of the timer wins.
class WindowLoginTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_world.reset(new DesktopWorld(AppProperties::Desktop));
        m_world->registerStandIns({18, 26, 30});
        m_world->skin->resize(1000, 800);
        m_world->skin->show();
        m_world->init();
    }
    void cleanup() { m_world.reset(); }

    void firstLoginOpensTheWizard()
    {
        m_world->manager->openLogIn();
        FloatingWindow *login = m_world->first(FloatingWindow::WidgetLogIn);
        FloatingWindow *wizard = m_world->first(FloatingWindow::WidgetShowWizzard);
        QVERIFY(login->isVisible());
        QCOMPARE(login->content()->metaObject()->className(), "LoginWidget");
        emit m_world->access->loggedInStatus(Access::Designer);
        QVERIFY(!login->isVisible());
        QVERIFY(m_world->manager->timerArmed());
        QVERIFY(!wizard->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(wizard->isVisible(), 10000);
        // The first login stored nothing.
        QVERIFY(m_world->manager->configurations().isEmpty());
    }

    void logoutStoresAndTheNextLoginReopens()
    {
        WindowManager *manager = m_world->manager;
        emit m_world->access->loggedInStatus(Access::Designer);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->timerArmed(), 10000);
        manager->openTimerView();
        FloatingWindow *timer = m_world->first(FloatingWindow::WidgetTimerView);
        timer->setGeometry(30, 40, 320, 230);

        emit m_world->access->loggedInStatus(Access::NoAccess);
        QCOMPARE(manager->configurations().size(), 1);
        QCOMPARE(manager->configurations().first()->name, QStringLiteral("Last logged out"));
        for (FloatingWindow *window : manager->windows())
            QVERIFY2(window->isHidden(), qPrintable(window->typeName()));
        const QSettings settings = AppProperties::appSettings();
        QCOMPARE(settings.value("window_manager/Last logged out/WidgetTimerView/visible").toInt(), 1);

        manager->openLogIn();
        manager->openShowWizzard();
        QVERIFY(m_world->first(FloatingWindow::WidgetShowWizzard)->isVisible());
        emit m_world->access->loggedInStatus(Access::Operator);
        QVERIFY(manager->timerArmed());
        QVERIFY(!timer->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(timer->isVisible(), 10000);
        QCOMPARE(timer->geometry(), QRect(30, 40, 320, 230));
        QVERIFY(!m_world->first(FloatingWindow::WidgetLogIn)->isVisible());
        QVERIFY(!m_world->first(FloatingWindow::WidgetShowWizzard)->isVisible());

        // A second logout re-captures the one layout.
        timer->close();
        emit m_world->access->loggedInStatus(Access::NoAccess);
        QCOMPARE(manager->configurations().size(), 1);
        QCOMPARE(AppProperties::appSettings()
                     .value("window_manager/Last logged out/WidgetTimerView/visible")
                     .toInt(),
                 0);
    }

    void levelChangeWhileLoggedInChangesNothing()
    {
        WindowManager *manager = m_world->manager;
        emit m_world->access->loggedInStatus(Access::Designer);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->timerArmed(), 10000);
        manager->openTimerView();
        manager->closeAll();
        manager->openAbout();
        emit m_world->access->loggedInStatus(Access::Operator);
        QVERIFY(!manager->timerArmed());
        QVERIFY(manager->configurations().isEmpty());
        QVERIFY(m_world->first(FloatingWindow::WidgetAbout)->isVisible());
        QVERIFY(!m_world->first(FloatingWindow::WidgetTimerView)->isVisible());
    }

    // A logout within the second after a login stops the timer: nothing
    // opens; the login after it arms the timer for the layout only.
    void logoutStopsAPendingOpen()
    {
        WindowManager *manager = m_world->manager;
        FloatingWindow *wizard = m_world->first(FloatingWindow::WidgetShowWizzard);
        QSignalSpy opened(wizard, &FloatingWindow::opened);
        emit m_world->access->loggedInStatus(Access::Designer);
        emit m_world->access->loggedInStatus(Access::NoAccess);
        QVERIFY(!manager->timerArmed());
        emit m_world->access->loggedInStatus(Access::Designer);
        QVERIFY(manager->timerArmed());
        // The latest arming: a scheduled layout replaces nothing twice.
        manager->scheduleLastConfiguration();
        QTRY_VERIFY_WITH_TIMEOUT(!manager->timerArmed(), 10000);
        QCOMPARE(opened.count(), 0);
    }

    // In single-window mode a later login opens the device manual control
    // (the visualiser in an object show) instead of a layout.
    void singleWindowLoginOpensTheManualControl()
    {
        m_world.reset(new DesktopWorld(AppProperties::Single));
        m_world->registerStandIns({0, 18, 21});
        m_world->skin->show();
        m_world->init();
        emit m_world->access->loggedInStatus(Access::Designer);
        emit m_world->access->loggedInStatus(Access::NoAccess);
        emit m_world->access->loggedInStatus(Access::Designer);
        FloatingWindow *manual = m_world->first(FloatingWindow::WidgetDeviceManualControl);
        QTRY_VERIFY_WITH_TIMEOUT(manual->content() && manual->content()->isVisible(), 10000);
        QVERIFY(!m_world->first(FloatingWindow::WidgetVisualiser)->content());
        QVERIFY(m_world->skin->windowTitle().endsWith(QStringLiteral(" | Stand-in 0")));
    }

    void destructionStoresTheScreen()
    {
        emit m_world->access->loggedInStatus(Access::Programmer);
        m_world->manager->openTimerView();
        m_world.reset();
        QCOMPARE(AppProperties::appSettings()
                     .value("window_manager/Last logged out/WidgetTimerView/visible")
                     .toInt(),
                 1);
    }

private:
    QScopedPointer<DesktopWorld> m_world;
};

QTEST_MAIN(WindowLoginTest)
#include "tst_windowlogin.moc"
