// test-labels: gui
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dashboardtoolbar.h"

#include <QAction>
#include <QComboBox>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// The dashboard toolbar: page list order, following the loaded page without
// requesting it, navigation steps and their pageIndexChanged, the live and
// replay pages.
class TstDashboardToolbar : public QObject
{
    Q_OBJECT

    static QSharedPointer<DbvProject> project(const QStringList &names)
    {
        // Pages are added in the order given, so callers pass unsorted names to test the sorting.
        auto p = QSharedPointer<DbvProject>::create();
        for (const QString &name : names)
            p->addPage(new DbvPage(name, QString()));
        return p;
    }
    static QStringList entries(const DashboardToolbar &bar)
    {
        QStringList names;
        for (int i = 0; i < bar.comboBox()->count(); ++i)
            names << bar.comboBox()->itemText(i);
        return names;
    }

private slots:
    void startState()
    {
        DashboardToolbar bar;
        QCOMPARE(bar.comboBox()->count(), 0);
        // Qt gives -1 as the current index when a combo box has no selection.
        QCOMPARE(bar.comboBox()->currentIndex(), -1);
        // Index 1 is the page shown outside live mode, as the live mode test below confirms.
        QCOMPARE(bar.stackIndex(), 1);
        QCOMPARE(bar.timeText(), QStringLiteral("TextLabel"));
        // The bar is never shown here, so isVisible() would be false for every child. isHidden()
        // tells apart the buttons that were hidden explicitly.
        QVERIFY(bar.findChild<QToolButton *>("fullScreenButton")->isHidden());
        QVERIFY(bar.findChild<QToolButton *>("pauseButton")->isHidden());
        // Compared with the platform's standard key, not a fixed one, because the binding differs
        // between systems.
        QCOMPARE(bar.previousAction()->shortcut(), QKeySequence(QKeySequence::MoveToPreviousPage));
        QCOMPARE(bar.nextAction()->shortcut(), QKeySequence(QKeySequence::MoveToNextPage));
        QCOMPARE(bar.findChild<QComboBox *>("comboBox")->minimumWidth(), 250);
        // Without a project nothing is listed and nothing selected.
        QSignalSpy changed(&bar, &DashboardToolbar::pageIndexChanged);
        // With a null project all three calls must return without filling the list, selecting an
        // entry or emitting a signal, even for a name that cannot exist.
        bar.updateList();
        bar.pageSelected();
        bar.selectPage(QStringLiteral("x"));
        QCOMPARE(bar.comboBox()->count(), 0);
        QCOMPARE(changed.count(), 0);
    }

    void listOrderAndLoadedPage_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("current");
        // The codes are A 65, a 97 and b 98, which gives A, a, b. An empty loaded name stands for
        // no loaded page and expects no current entry.
        QTest::newRow("by character code, none loaded")
            << QStringList{"b", "A", "a"} << QString() << QStringList{"A", "a", "b"} << QString();
        QTest::newRow("loaded page shown") << QStringList{"b", "A", "a"} << QStringLiteral("b")
                                           << QStringList{"A", "a", "b"} << QStringLiteral("b");
        // Z is 90 and a is 97, so Zulu comes first; a comparison that ignores case would put alpha
        // first.
        QTest::newRow("upper Z before lower a") << QStringList{"alpha", "Zulu"} << QStringLiteral("alpha")
                                                << QStringList{"Zulu", "alpha"} << QStringLiteral("alpha");
        QTest::newRow("no pages") << QStringList{} << QString() << QStringList{} << QString();
    }
    void listOrderAndLoadedPage()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, loaded);
        QFETCH(QStringList, order);
        QFETCH(QString, current);
        const auto p = project(names);
        // Set before the bar gets the project, so the selection must come from the project's state
        // when the list is filled.
        if (!loaded.isEmpty())
            p->setLoadedPage(loaded);
        DashboardToolbar bar;
        bar.setProject(p);
        // Attached before the list is filled, because adding entries to a combo box can change its
        // current index, and that must not come out as a page request.
        QSignalSpy changed(&bar, &DashboardToolbar::pageIndexChanged);
        bar.updateList();
        QCOMPARE(entries(bar), order);
        QCOMPARE(bar.comboBox()->currentText(), current);
        // An empty current text alone does not prove that nothing is selected, so the index must
        // be negative exactly when no page is expected.
        QCOMPARE(bar.comboBox()->currentIndex() < 0, current.isEmpty());
        QCOMPARE(changed.count(), 0);

        // Following a page the board loaded requests nothing either.
        if (!names.isEmpty()) {
            // In the first row this moves the selection from none to b. In the other rows with
            // pages the last entry is already current, and selecting it again must stay silent
            // too.
            p->setLoadedPage(order.last());
            bar.pageSelected();
            QCOMPARE(bar.comboBox()->currentText(), order.last());
            QCOMPARE(changed.count(), 0);
        }
    }

    void selectUnknownName()
    {
        const auto p = project({"a", "b"});
        DashboardToolbar bar;
        bar.setProject(p);
        bar.updateList();
        bar.selectPage(QStringLiteral("b"));
        QCOMPARE(bar.comboBox()->currentIndex(), 1);
        // An unknown name clears the selection; keeping b would show a page other than the one
        // asked for.
        bar.selectPage(QStringLiteral("c"));
        QCOMPARE(bar.comboBox()->currentIndex(), -1);
    }

    void steps_data()
    {
        QTest::addColumn<QString>("start"); // empty: no current entry
        QTest::addColumn<bool>("next");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("emitted");
        // Steps do not wrap: at either end the entry stays and no signal is emitted.
        QTest::newRow("next at last") << "c" << true << "c" << QStringList{};
        QTest::newRow("previous at first") << "a" << false << "a" << QStringList{};
        QTest::newRow("next at first") << "a" << true << "b" << QStringList{"b"};
        QTest::newRow("previous at last") << "c" << false << "b" << QStringList{"b"};
        // With no current entry, both directions land on the first page, a. For previous this
        // means that the step must not go below index 0.
        QTest::newRow("next without current") << "" << true << "a" << QStringList{"a"};
        QTest::newRow("previous without current") << "" << false << "a" << QStringList{"a"};
    }
    void steps()
    {
        QFETCH(QString, start);
        QFETCH(bool, next);
        QFETCH(QString, after);
        QFETCH(QStringList, emitted);
        // Given as c, a, b but listed as a, b, c; the expected steps follow the sorted list.
        const auto p = project({"c", "a", "b"});
        if (!start.isEmpty())
            p->setLoadedPage(start);
        DashboardToolbar bar;
        bar.setProject(p);
        bar.updateList();
        // Attached after the list is filled, so only the step itself is recorded.
        QSignalSpy changed(&bar, &DashboardToolbar::pageIndexChanged);
        // The button's action, as a click or the shortcut triggers it.
        (next ? bar.nextAction() : bar.previousAction())->trigger();
        QCOMPARE(bar.comboBox()->currentText(), after);
        QStringList names;
        // The const view keeps the range loop from detaching the spy's list.
        for (const QList<QVariant> &args : qAsConst(changed))
            names << args.at(0).toString();
        // Comparing whole lists checks the number of signals as well as the names, so a step that
        // emitted twice would fail.
        QCOMPARE(names, emitted);
    }

    void stepsOnEmptyList()
    {
        const auto p = project({});
        DashboardToolbar bar;
        bar.setProject(p);
        bar.updateList();
        QSignalSpy changed(&bar, &DashboardToolbar::pageIndexChanged);
        // There is no entry to move to, so both steps and the call that ensures a selection must
        // leave the index at -1 and emit nothing.
        bar.nextAction()->trigger();
        bar.previousAction()->trigger();
        bar.ensurePageSelected();
        QCOMPARE(bar.comboBox()->currentIndex(), -1);
        QCOMPARE(changed.count(), 0);
    }

    void ensurePageSelected()
    {
        const auto p = project({"b", "a"});
        DashboardToolbar bar;
        bar.setProject(p);
        bar.updateList();
        QSignalSpy changed(&bar, &DashboardToolbar::pageIndexChanged);
        // No page is loaded, so the first in sorted order is taken: a, although b was added first.
        // Unlike filling the list, this does request the page through the signal.
        bar.ensurePageSelected();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("a"));
        // Already selected: nothing more.
        bar.ensurePageSelected();
        // The count is still 1 because the second call finds an entry selected.
        QCOMPARE(changed.count(), 1);
    }

    void liveModeAndNavigation()
    {
        DashboardToolbar bar;
        bar.setLiveMode(true);
        // Stack index 0 belongs to live mode and 1 to replay. Going back to 1 below shows that the
        // switch works both ways.
        QCOMPARE(bar.stackIndex(), 0);
        bar.setLiveMode(false);
        QCOMPARE(bar.stackIndex(), 1);
        bar.setNavigationVisible(false);
        // Checked with isHidden() since the parent is never shown: after
        // setNavigationVisible(true) the widget is still not visible on screen, but no longer
        // hidden.
        QVERIFY(bar.findChild<QWidget *>("pagesNavWidget")->isHidden());
        bar.setNavigationVisible(true);
        QVERIFY(!bar.findChild<QWidget *>("pagesNavWidget")->isHidden());
        bar.setTimeText(QStringLiteral("12:00:00.000 UTC"));
        // The text comes back exactly as given, with the milliseconds and the zone.
        QCOMPARE(bar.timeText(), QStringLiteral("12:00:00.000 UTC"));
    }
};

QTEST_MAIN(TstDashboardToolbar)
#include "tst_dashboardtoolbar.moc"
