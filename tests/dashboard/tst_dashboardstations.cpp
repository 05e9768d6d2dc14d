// test-labels: integration slow
// test-timeout: 300
// test-libs: tarvel_desktop
#include "core/appproperties.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dashboardwidget.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/pageeditordialog.h"
#include "dashboard/ui/pagepickerwidget.h"
#include "desktop/contentfactory.h"
#include "desktop/floatingwindow.h"
#include "framework/loggedinclient.h"
#include "framework/showbackendprocess.h"
#include "framework/testenv.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {
constexpr int kWait = 30000; // ms; generous bound on a loaded machine

// Runs `act` on the page editor once it is the modal dialog.
void whenEditorOpen(std::function<void(PageEditorDialog *)> act)
{
    // Arm this before the click that opens the editor: a click that runs a modal loop returns only
    // after the dialog closes, so the action has to come from the event loop. The timer lives on
    // the heap because it must outlast this function.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // The cast gives null both when no dialog is modal and when the modal one is of another
        // type, so polling goes on every 20 ms until a page editor is up.
        auto *dialog = qobject_cast<PageEditorDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the action runs, since clicking Ok can process events and a second
        // timeout would act on the dialog again. Deletion is deferred because this lambda, with
        // its copy of the action, belongs to the timer's own connection.
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

// Names are in row order, so comparing the result checks the sorting as well as the content.
QStringList listed(DashboardWidget &window)
{
    QStringList names;
    QListWidget *list = window.pagePicker()->list();
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// Counts the recorded signals whose first argument is "dashboard"; each comparison adds 0 or 1,
// and other commands are ignored.
int dashboardCommands(const QSignalSpy &spy)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.at(0).toString() == QLatin1String("dashboard");
    return n;
}
} // namespace

// Dashboard windows of two stations on the back end in a process of its
// own: pages added, edited and removed on one window, and a page saved
// there, show in the other window; a station whose level may not send the
// dashboard project gets the window in run mode and sends nothing.
class TstDashboardStations : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    // Parent of the subfolders "one" and "two". With a page folder for each station, a page cannot
    // show up in the other window through a shared directory.
    QTemporaryDir m_folders;

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        // A failed check here makes Qt Test skip the test functions, so none of them runs on a
        // directory that could not be created.
        QVERIFY(m_data.isValid());
        QVERIFY(m_folders.isValid());
    }

    void pagesReachTheOtherStation()
    {
        AppProperties settings;
        ShowBackEndProcess backEnd;
        // Each test starts its back end on a loopback address of its own, while both hand it the
        // same data directory.
        QVERIFY(backEnd.start(QHostAddress("127.0.68.21"), 1, {"--data", m_data.path()}));
        LoggedInClient one(&settings, backEnd.address(), backEnd.port(), "programmer");
        LoggedInClient two(&settings, backEnd.address(), backEnd.port(), "programmer");
        // The access level arrives some time after the login, so both stations wait for it before
        // any window is built.
        QTRY_VERIFY_WITH_TIMEOUT(one.access->accessType() == Access::Programmer, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(two.access->accessType() == Access::Programmer, kWait);
        one.mirror->dashboardProject()->setFolder(m_folders.filePath("one"));
        two.mirror->dashboardProject()->setFolder(m_folders.filePath("two"));

        DashboardWidget first;
        first.initialize(one.mirror->dataManager(), one.mirror->dashboardProject());
        first.setLiveMode(false);
        first.setEdition(true);
        DashboardWidget second;
        second.initialize(two.mirror->dataManager(), two.mirror->dashboardProject());
        second.setLiveMode(false);
        second.setEdition(true);

        // Added on the first window.
        whenEditorOpen([](PageEditorDialog *d) {
            d->setPageName(QStringLiteral("Stage"));
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        first.pagePicker()->findChild<QPushButton *>("addPageButton")->click();
        // The second window's list is the one checked: the name can appear there only after
        // travelling from the first station.
        QTRY_COMPARE_WITH_TIMEOUT(listed(second), QStringList{"Stage"}, kWait);
        // A timer acts once and is then gone, so every dialog needs a new call.
        whenEditorOpen([](PageEditorDialog *d) {
            d->setPageName(QStringLiteral("Fly"));
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        first.pagePicker()->findChild<QPushButton *>("addPageButton")->click();
        // Fly was added last but comes first, as the rows follow the names. That makes Fly row 0
        // and Stage row 1 for the steps below. The extra parentheses keep the macro from splitting
        // its arguments at the comma inside the braces.
        QTRY_COMPARE_WITH_TIMEOUT(listed(second), (QStringList{"Fly", "Stage"}), kWait);

        // Edited on the first window.
        whenEditorOpen([](PageEditorDialog *d) {
            // Only the description changes; the name stays Stage, so the page can still be looked
            // up by it.
            d->setDescription(QStringLiteral("Upstage"));
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        // Emitting the list's own signal stands in for a mouse double click, which would need the
        // row's position on screen. Row 1 is Stage.
        emit first.pagePicker()->list()->itemDoubleClicked(first.pagePicker()->list()->item(1));
        // The expression is evaluated anew at each poll, so the pointer is tested first each time
        // in case the page is not there at that moment.
        QTRY_VERIFY_WITH_TIMEOUT(two.mirror->dashboardProject()->page("Stage") &&
                                     two.mirror->dashboardProject()->page("Stage")->description() ==
                                         QLatin1String("Upstage"),
                                 kWait);

        // A save on the second window: the first one's copy follows.
        emit second.pagePicker()->openPage(QStringLiteral("Stage"));
        // The page must be loaded before its elements are overwritten below.
        QTRY_COMPARE_WITH_TIMEOUT(two.mirror->dashboardProject()->loadedPageName(), QStringLiteral("Stage"),
                                  kWait);
        two.mirror->dashboardProject()->page("Stage")->saveElements(QJsonObject{{"marker", 7}});
        QTRY_VERIFY_WITH_TIMEOUT(
            one.mirror->dashboardProject()->page("Stage") &&
                one.mirror->dashboardProject()->page("Stage")->elementsJson().value("marker") == 7,
            kWait);

        // Removed on the first window; the second's next save keeps it gone.
        first.pagePicker()->list()->setCurrentRow(0); // Fly
        // The button works on the current row, so the row has to be set before the click.
        first.pagePicker()->findChild<QPushButton *>("removePageButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(listed(second), QStringList{"Stage"}, kWait);
        // If this station still held Fly, saving now would bring it back on both windows.
        second.savePage();
        // A fixed wait is needed because the lists are already right: the polling compare below
        // would pass at once, before a returning Fly had time to arrive.
        QTest::qWait(500);
        QTRY_COMPARE_WITH_TIMEOUT(listed(first), QStringList{"Stage"}, kWait);
        QCOMPARE(listed(second), QStringList{"Stage"});
    }

    void operatorGetsRunMode()
    {
        AppProperties settings;
        ShowBackEndProcess backEnd;
        QVERIFY(backEnd.start(QHostAddress("127.0.68.22"), 1, {"--data", m_data.path()}));
        LoggedInClient programmer(&settings, backEnd.address(), backEnd.port(), "programmer");
        LoggedInClient station(&settings, backEnd.address(), backEnd.port(), "operator");
        QTRY_VERIFY_WITH_TIMEOUT(programmer.access->accessType() == Access::Programmer, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(station.access->accessType() == Access::Operator, kWait);
        // A page from a programmer's station.
        const QSharedPointer<DbvProject> source = programmer.mirror->dashboardProject();
        source->addPage(new DbvPage(QStringLiteral("Stage"), QString()));
        // Emitted by hand, as this station has no window open that would save the page. The
        // operator's copy of the project must then receive it.
        emit source->pageSaved();
        QTRY_VERIFY_WITH_TIMEOUT(station.mirror->dashboardProject()->page("Stage"), kWait);

        // The spy is attached after the page has arrived and before the window is built, so it
        // also records what building and loading send.
        QSignalSpy sent(station.mirror.get(), &ShowData::clientRemoteCommand);
        const ContentFactory::Row *row = ContentFactory::row(FloatingWindow::WidgetDashboard);
        // Both the row and its build function are tested before the call; a failed check leaves
        // the test function.
        QVERIFY(row && row->build);
        FloatingWindow window(station.link.get(), station.mirror.get(), &settings, station.appData.get(),
                              FloatingWindow::WidgetDashboard, nullptr);
        // Declared after the window and so destroyed before it. If the content is a child of the
        // window, the opposite order would delete it twice.
        QScopedPointer<QWidget> content(row->build(&window, nullptr));
        auto *dashboard = qobject_cast<DashboardWidget *>(content.data());
        QVERIFY(dashboard);
        QVERIFY(!dashboard->isEditing());
        QVERIFY(dashboard->board()->layout()->isLocked());
        // Compares the pointers: the window must work on the station's own project, not on a copy
        // that would miss updates.
        QCOMPARE(dashboard->project(), station.mirror->dashboardProject());
        // No page is picked for this window, so it has to load Stage by itself.
        QTRY_COMPARE_WITH_TIMEOUT(station.mirror->dashboardProject()->loadedPageName(),
                                  QStringLiteral("Stage"), kWait);
        // Calls the modification check directly, then leaves 300 ms for anything it queued to go
        // out. Only after that does a count of zero mean something.
        dashboard->board()->checkModification();
        QTest::qWait(300);
        QCOMPARE(dashboardCommands(sent), 0);

        // The programmer's station gets the edit panel.
        FloatingWindow editing(programmer.link.get(), programmer.mirror.get(), &settings,
                               programmer.appData.get(), FloatingWindow::WidgetDashboard, nullptr);
        // The same factory row builds both windows, so the different mode comes from the station
        // passed in, not from another way of building.
        QScopedPointer<QWidget> editor(row->build(&editing, nullptr));
        QVERIFY(qobject_cast<DashboardWidget *>(editor.data())->isEditing());
    }
};

QTEST_MAIN(TstDashboardStations)
#include "tst_dashboardstations.moc"
