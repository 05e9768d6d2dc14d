// test-labels: gui
#include <QtTest>

#include "formsworld.h"
#include "motion/ui/manualcontrol.h"

#include <QPushButton>

// The content factory's rows of the manual control windows, opened through
// the window manager of a front end that mirrors a back-end show.
class ManualControlContentsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FormsWorld> m_world;

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }
    void init() { m_world = std::make_unique<FormsWorld>(); }
    void cleanup() { m_world.reset(); }

    void rows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("windowKind");
        QTest::addColumn<QString>("title");
        QTest::newRow("0") << 0 << int(FloatingWindow::WidgetDeviceManualControl) << "Device Setup";
        QTest::newRow("1") << 1 << int(FloatingWindow::WidgetWagonManualControl) << "MainWindow";
        QTest::newRow("2") << 2 << int(FloatingWindow::WidgetGroupManualControl) << "Group Setup";
        QTest::newRow("3") << 3 << int(FloatingWindow::WidgetConstructManualControl) << "Object Setup";
        QTest::newRow("4") << 4 << int(FloatingWindow::WidgetLinkManualControl) << "Link Setup";
    }
    // Each kind opens its window; a held jog ends before the front end's
    // login details change (the notice is wired by the row).
    void rows()
    {
        QFETCH(int, kind);
        QFETCH(int, windowKind);
        QFETCH(QString, title);
        const auto type = static_cast<FloatingWindow::WidgetType>(windowKind);
        m_world->open(type);
        FloatingWindow *window = m_world->first(type);
        QVERIFY(window->isVisible());
        auto *control = qobject_cast<ManualControl *>(window->content());
        QVERIFY(control);
        QCOMPARE(control->kind(), kind);
        QCOMPARE(control->windowTitle(), title);

        ManualControl::HeldJog atNotice = ManualControl::HeldJog::Button;
        connect(m_world->access.get(), &Access::loginAboutToChange, control,
                [&] { atNotice = control->heldJog(); });
        auto *up = control->findChild<QPushButton *>(QStringLiteral("upManualButton"));
        QTest::mousePress(up, Qt::LeftButton);
        QCOMPARE(control->heldJog(), ManualControl::HeldJog::Button);
        m_world->access->logIn(QStringLiteral("someone"), QStringLiteral("else"));
        // The row's handler ran first (it was connected first).
        QCOMPARE(atNotice, ManualControl::HeldJog::None);
        QCOMPARE(control->heldJog(), ManualControl::HeldJog::None);
        QTest::mouseRelease(up, Qt::LeftButton);
    }
};

QTEST_MAIN(ManualControlContentsTest)
#include "tst_manualcontrolcontents.moc"
