// test-labels: gui
#include <QtTest>

#include "desktopworld.h"

namespace {
using Entries = QList<QPair<int, QUuid>>;
using Update = QPair<bool, bool>;

// Reduces each history entry to its kind number and uuid, so a whole history can be compared in
// one step with a literal list; after openTimerView() alone it is {18, null uuid}.
Entries entriesOf(const WindowManager *manager)
{
    Entries entries;
    for (const HistoryEntry &entry : manager->history())
        entries << qMakePair(int(entry.kind), entry.uuid);
    return entries;
}

// Reads the two flags of the newest historyUpdate: whether a step back is possible, then whether a
// step ahead is. At least one emission must have been recorded, since last() may not be called on
// an empty list.
Update lastUpdate(const QSignalSpy &spy)
{
    return {spy.last().at(0).toBool(), spy.last().at(1).toBool()};
}
} // namespace

// The history of opened windows: recording, stepping back and forth,
// cutting the steps ahead, and the historyUpdate signal.
class WindowHistoryTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_world.reset(new DesktopWorld(AppProperties::Desktop));
        m_world->registerStandIns({18, 26, 56, 58});
        m_world->skin->resize(1000, 800);
        m_world->skin->show();
        m_world->init();
        // Attached after the world's init(), so the counts in the tests leave out whatever
        // start-up emits.
        m_spy.reset(new QSignalSpy(m_world->manager, &WindowManager::historyUpdate));
    }
    void cleanup()
    {
        m_spy.reset();
        m_world.reset();
    }

    void firstOpen()
    {
        // -1 stands for an empty history; the first recorded window moves the index to 0.
        QCOMPARE(m_world->manager->historyIndex(), -1);
        m_world->manager->openTimerView();
        QCOMPARE(m_spy->count(), 1);
        QCOMPARE(lastUpdate(*m_spy), Update(false, false));
        QCOMPARE(entriesOf(m_world->manager), (Entries{{18, QUuid()}}));
        QCOMPARE(m_world->manager->historyIndex(), 0);
    }

    // Opening is compared with the current history entry, not with what is on screen: neither the
    // second call nor the one after close() adds an entry or emits.
    void reopeningTheCurrentOneEmitsNothing()
    {
        m_world->manager->openTimerView();
        m_world->manager->openTimerView();
        m_world->first(FloatingWindow::WidgetTimerView)->close();
        m_world->manager->openTimerView();
        QCOMPARE(m_spy->count(), 1);
        QCOMPARE(m_world->manager->history().size(), 1);
    }

    // A, B, C, back twice (to A), then D: the history is A, D.
    void openingAfterSteppingBackCutsTheRest()
    {
        WindowManager *manager = m_world->manager;
        manager->openTimerView();  // A
        manager->openAbout();      // B
        manager->openCalculator(); // C
        manager->openPrevious();
        QCOMPARE(manager->historyIndex(), 1);
        QCOMPARE(lastUpdate(*m_spy), Update(true, true));
        manager->openPrevious();
        QCOMPARE(manager->historyIndex(), 0);
        QCOMPARE(lastUpdate(*m_spy), Update(false, true));
        QCOMPARE(entriesOf(manager).size(), 3);
        // Emptied so that the count of 1 below belongs to opening D alone.
        m_spy->clear();
        manager->openDigitalClock(); // D
        // The index stood at 0, so B and C are cut and D (58) lands right behind A (18). Nothing
        // lies ahead any more, hence (true, false).
        QCOMPARE(entriesOf(manager), (Entries{{18, QUuid()}, {58, QUuid()}}));
        QCOMPARE(m_spy->count(), 1);
        QCOMPARE(lastUpdate(*m_spy), Update(true, false));
    }

    void steppingOpensTheWindows()
    {
        WindowManager *manager = m_world->manager;
        manager->openTimerView();
        manager->openAbout();
        // Closing leaves the history alone: the index is still 1, so the step back reaches entry
        // 0, the timer view.
        manager->closeAll();
        manager->openPrevious();
        QVERIFY(m_world->first(FloatingWindow::WidgetTimerView)->isVisible());
        QVERIFY(!m_world->first(FloatingWindow::WidgetAbout)->isVisible());
        manager->openNext();
        QVERIFY(m_world->first(FloatingWindow::WidgetAbout)->isVisible());
        QCOMPARE(lastUpdate(*m_spy), Update(true, false));
        // Stepping does not record.
        QCOMPARE(manager->history().size(), 2);
        // Past the end nothing opens.
        manager->openNext();
        QCOMPARE(manager->historyIndex(), 1);
    }

    // Per-object windows are recorded with their uuid.
    void perObjectEntries()
    {
        m_world->manager->openUuid(FloatingWindow::WidgetDeviceSettings, m_world->devices[0]);
        m_world->manager->openUuid(FloatingWindow::WidgetDeviceSettings, m_world->devices[1]);
        QCOMPARE(entriesOf(m_world->manager),
                 (Entries{{65, m_world->devices[0]}, {65, m_world->devices[1]}}));
        m_world->manager->openPrevious();
        // Both entries share the one window of this kind; stepping back gives it the first
        // device's uuid again.
        QCOMPARE(m_world->first(FloatingWindow::WidgetDeviceSettings)->uuid(), m_world->devices[0]);
    }

private:
    QScopedPointer<DesktopWorld> m_world;
    // Declared after the world, so it is also destroyed before the manager it listens to.
    QScopedPointer<QSignalSpy> m_spy;
};

QTEST_MAIN(WindowHistoryTest)
#include "tst_windowhistory.moc"
