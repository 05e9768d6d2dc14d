// test-labels: gui
#include <QtTest>

#include "desktopworld.h"

// A profile with no stored layout (a fresh client profile): "Last Show"
// after the first login opens the visualiser over the playbacks and the
// device manual control beside them, over the window area; a stored
// layout is opened as it was.
class FirstLayoutTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DesktopWorld> m_world;

    void start(bool keepLayouts = false)
    {
        m_world.reset(new DesktopWorld(AppProperties::Desktop, keepLayouts));
        m_world->registerStandIns({0, 18, 21, 25});
        m_world->skin->resize(1200, 800);
        m_world->skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_world->skin.data()));
        m_world->init();
    }

private slots:
    void cleanup() { m_world.reset(); }

    void freshProfileOpensTheFirstLayout()
    {
        start();
        WindowManager *manager = m_world->manager;
        emit m_world->access->loggedInStatus(Access::Designer);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->timerArmed(), 10000);
        manager->scheduleLastConfiguration();
        FloatingWindow *visualiser = m_world->first(FloatingWindow::WidgetVisualiser);
        FloatingWindow *playbacks = m_world->first(FloatingWindow::WidgetPlaybackHolder);
        FloatingWindow *manual = m_world->first(FloatingWindow::WidgetDeviceManualControl);
        QTRY_VERIFY_WITH_TIMEOUT(visualiser->isVisible(), 10000);
        QVERIFY(playbacks->isVisible());
        QVERIFY(manual->isVisible());
        const QRect area = manager->viewport()->rect();
        for (FloatingWindow *window : {visualiser, playbacks, manual}) {
            QVERIFY2(area.contains(window->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                       .arg(window->x())
                                                                       .arg(window->y())
                                                                       .arg(window->width())
                                                                       .arg(window->height())));
        }
        // Side by side, the visualiser over the playbacks, the whole area used.
        QCOMPARE(visualiser->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(playbacks->x(), 0);
        QCOMPARE(playbacks->y(), visualiser->geometry().bottom() + 1);
        QCOMPARE(manual->x(), visualiser->geometry().right() + 1);
        QCOMPARE(manual->geometry().right(), area.right());
        QCOMPARE(playbacks->geometry().bottom(), area.bottom());
        QVERIFY(visualiser->width() > area.width() / 2);
    }

    // A layout stored at a logout is what the next "Last Show" opens.
    void storedLayoutKept()
    {
        start();
        WindowManager *manager = m_world->manager;
        emit m_world->access->loggedInStatus(Access::Designer);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->timerArmed(), 10000);
        manager->openTimerView();
        FloatingWindow *timer = m_world->first(FloatingWindow::WidgetTimerView);
        timer->setGeometry(30, 40, 320, 230);
        emit m_world->access->loggedInStatus(Access::NoAccess);
        emit m_world->access->loggedInStatus(Access::Designer);
        QTRY_VERIFY_WITH_TIMEOUT(timer->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->timerArmed(), 10000);
        QCOMPARE(timer->geometry(), QRect(30, 40, 320, 230));
        QVERIFY(!m_world->first(FloatingWindow::WidgetVisualiser)->isVisible());
        QVERIFY(!m_world->first(FloatingWindow::WidgetDeviceManualControl)->isVisible());
    }
};

QTEST_MAIN(FirstLayoutTest)
#include "tst_firstlayout.moc"
