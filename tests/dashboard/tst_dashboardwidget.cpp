// test-labels: gui
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dashboardtoolbar.h"
#include "dashboard/ui/dashboardwidget.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/elementpickerwidget.h"
#include "dashboard/ui/pageeditordialog.h"
#include "dashboard/ui/pagepickerwidget.h"
#include "dashboard/ui/parameterpickerwidget.h"
#include "dashboard/ui/parameterslistwidget.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
constexpr int kWait = 10000; // ms; generous on a loaded machine
}

// The dashboard window: its form, initialize's wiring, the two modes, the
// data-time label, and the edit panel's pickers working on the board.
class TstDashboardWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made anew by init for each test function and data row, and shared with the window through
    // initialize. A test keeps its own reference so that it can add parameters while the window is
    // already showing them.
    QSharedPointer<DbvDataManager> m_manager;
    QSharedPointer<DbvProject> m_project;
    QScopedPointer<DashboardWidget> m_window;

    // Adds the pages in the order given, without sorting, so a test can pass names out of order
    // and see which one the window picks. Needs init to have set the project's folder, because
    // each page is built with it.
    void makePages(const QStringList &names)
    {
        for (const QString &name : names)
            m_project->addPage(new DbvPage(name, m_project->folder()));
    }
    // Kept apart from init so that a test can choose what exists before the window is bound and
    // what arrives afterwards. The window is not shown here; a test that needs it on the screen
    // calls show itself.
    void open()
    {
        m_window.reset(new DashboardWidget);
        m_window->resize(1100, 700);
        m_window->initialize(m_manager, m_project);
    }

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        // A failed check in initTestCase keeps the test functions from running, so none of them
        // starts without a folder to put its project in.
        QVERIFY(m_dir.isValid());
    }
    void init()
    {
        // init runs before each test function and also before each data row, so the counter
        // outlives the calls and gives them Dashboards1, Dashboards2 and so on. Page files of one
        // test are then not found by the next, although all of them share one temporary folder.
        static int n = 0;
        m_manager = QSharedPointer<DbvDataManager>::create();
        m_project = QSharedPointer<DbvProject>::create();
        m_project->setFolder(m_dir.filePath(QStringLiteral("Dashboards%1").arg(++n)));
    }
    void cleanup()
    {
        // The window goes first, while the test's own references still keep the project and the
        // manager alive. In another order the window's destructor could run against objects whose
        // last owner is already gone.
        m_window.reset();
        m_project.reset();
        m_manager.reset();
    }

    // Looks at a window on which initialize was not called, so what is checked comes from the
    // constructor alone: the board exists, but has no data manager, and the window has no project.
    // The children are found by object name, which makes those names part of what the form must
    // keep; findChild returns null for a renamed one.
    void form()
    {
        DashboardWidget window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Dashboard"));
        QVERIFY(window.acceptDrops());
        QCOMPARE(window.board(), window.findChild<DbvCanvas *>("dashboard"));
        QVERIFY(!window.board()->dataManager());
        QVERIFY(!window.project());
        auto *h = window.findChild<QSplitter *>("hsplitter");
        QCOMPARE(h->handleWidth(), 5);
        QVERIFY(!h->childrenCollapsible());
        QCOMPARE(h->widget(0)->objectName(), QStringLiteral("editionWidget"));
        QCOMPARE(window.findChild<QGroupBox *>("visualGroup")->title(), QStringLiteral("Pages"));
        QCOMPARE(window.findChild<QGroupBox *>("groupBox")->title(), QStringLiteral("Visual Elements"));
        QVERIFY(window.findChild<QGroupBox *>("groupBox")->isFlat());
        QCOMPARE(window.findChild<QGroupBox *>("indicatorGroup")->title(), QStringLiteral("Indicators"));
        QVERIFY(window.findChild<PagePickerWidget *>("pagePicker"));
        QVERIFY(window.findChild<ElementPickerWidget *>("visuElementPicker"));
        QVERIFY(window.findChild<ParameterPickerWidget *>("parameterPicker"));
        QVERIFY(window.findChild<DashboardToolbar *>("liveToolbar"));
    }

    void withoutPages()
    {
        open();
        // The spy starts after open, so it counts only what the two mode switches ask for. With no
        // page in the project, neither mode may request one.
        QSignalSpy requested(m_project.data(), &DbvProject::pageRequested);
        m_window->setEdition(true);
        m_window->setEdition(false);
        QCOMPARE(m_window->toolbar()->comboBox()->count(), 0);
        QCOMPARE(m_window->pagePicker()->list()->count(), 0);
        QCOMPARE(requested.count(), 0);
        QVERIFY(m_project->loadedPageName().isEmpty());
        QVERIFY(m_window->board()->dashboardElements().isEmpty());
    }

    // The board starts on its placeholder (its initialisation clears the
    // page, so the project names no loaded page then); a named loaded page
    // that a replaced project brings is shown in both lists without being
    // requested again.
    void namedLoadedPage()
    {
        makePages({"b", "a"});
        // Set up before open, unlike in the tests that count the requests of a mode switch: here
        // initialize itself must request nothing, although two pages are there to choose from.
        QSignalSpy requested(m_project.data(), &DbvProject::pageRequested);
        open();
        QCOMPARE(requested.count(), 0);
        // -1 is the combo box's index for no current item. The box does hold both pages at this
        // point, but none of them is chosen.
        QCOMPARE(m_window->toolbar()->comboBox()->currentIndex(), -1);
        // The loaded name is polled for, because the page need not be on the board when
        // requestPage returns.
        m_project->requestPage(QStringLiteral("b"));
        QTRY_COMPARE_WITH_TIMEOUT(m_project->loadedPageName(), QStringLiteral("b"), kWait);
        QCOMPARE(m_window->toolbar()->comboBox()->currentText(), QStringLiteral("b"));
        // The show's project replaced (a "dashboard" command): the board
        // shows its page again by itself; the lists only follow.
        QSignalSpy toolbarAsked(m_window->toolbar(), &DashboardToolbar::pageIndexChanged);
        // Both spies are in place before the project is replaced, so they count signals sent
        // during the reload as well as during the two mode switches that follow. A list that
        // announced its own following as a choice would have the loaded page opened again.
        QSignalSpy pickerAsked(m_window->pagePicker(), &PagePickerWidget::openPage);
        m_project->fromJson(m_project->toJson());
        QTRY_COMPARE_WITH_TIMEOUT(m_project->loadedPageName(), QStringLiteral("b"), kWait);
        QCOMPARE(m_project->loadedPageName(), QStringLiteral("b"));
        QCOMPARE(m_window->toolbar()->comboBox()->currentText(), QStringLiteral("b"));
        QCOMPARE(m_window->pagePicker()->list()->currentItem()->text(), QStringLiteral("b"));
        // A page is loaded by now, so going into either mode must not open the first page as it
        // does on an empty board.
        m_window->setEdition(true);
        m_window->setEdition(false);
        QCOMPARE(toolbarAsked.count(), 0);
        QCOMPARE(pickerAsked.count(), 0);
    }

    // Both modes open the first page when none is loaded; the two rows run the same checks with
    // the expected visibility reversed.
    void firstPageOpened_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("edit mode") << true;
        QTest::newRow("run mode") << false;
    }
    void firstPageOpened()
    {
        QFETCH(bool, edit);
        // The expected page, Zeta, is neither the first one added nor the first in a dictionary.
        // It comes first by character code, where capital letters precede small ones: Z is 90, a
        // is 97 and b is 98.
        makePages({"b", "Zeta", "a"});
        open();
        // Made after open, so the single request expected below is the one that setEdition sends.
        QSignalSpy requested(m_project.data(), &DbvProject::pageRequested);
        m_window->setEdition(edit);
        QTRY_COMPARE_WITH_TIMEOUT(m_project->loadedPageName(), QStringLiteral("Zeta"), kWait);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(m_window->toolbar()->comboBox()->currentText(), QStringLiteral("Zeta"));
        QCOMPARE(m_window->pagePicker()->list()->currentItem()->text(), QStringLiteral("Zeta"));

        // Twice: nothing further.
        m_window->setEdition(edit);
        QCOMPARE(requested.count(), 1);
        // isHidden tells whether a widget was hidden explicitly. isVisible would be false for all
        // of them here, since the window itself is never shown in this test.
        QCOMPARE(m_window->editPanel()->isHidden(), !edit);
        QCOMPARE(m_window->toolbar()->isHidden(), edit);
        QCOMPARE(m_window->toolbar()->findChild<QWidget *>("pagesNavWidget")->isHidden(), edit);
        // The layout is locked in run mode and open to changes in edit mode, so its lock is the
        // opposite of the edit flag.
        QCOMPARE(m_window->board()->layout()->isLocked(), !edit);
    }

    void modesSwitch()
    {
        makePages({"a"});
        open();
        m_window->setEdition(true);
        QVERIFY(m_window->isEditing());
        QVERIFY(!m_window->board()->layout()->isLocked());
        m_window->setEdition(false);
        QVERIFY(!m_window->isEditing());
        QVERIFY(m_window->board()->layout()->isLocked());
        QVERIFY(!m_window->toolbar()->isHidden());
        m_window->setLiveMode(true);
        // The toolbar's stack shows index 0 in live mode and index 1 outside it. The window stays
        // in run mode for both calls, so the change comes from the live flag alone.
        QCOMPARE(m_window->toolbar()->stackIndex(), 0);
        m_window->setLiveMode(false);
        QCOMPARE(m_window->toolbar()->stackIndex(), 1);
    }

    void timeLabel()
    {
        open();
        DashboardToolbar *bar = m_window->toolbar();
        // This is the text Qt Designer gives a new label, so it shows that nothing has written to
        // the label before the first tick.
        QCOMPARE(bar->timeText(), QStringLiteral("TextLabel"));
        // The 16 milliseconds check the padding: they must be shown as .016 and not as .16.
        const QDateTime time(QDate(2026, 5, 4), QTime(13, 14, 15, 16), Qt::UTC);
        // The data tick of the board reaches the label.
        m_window->board()->update(time);
        // Twelve characters of time and one space. What follows is the zone, whose spelling can
        // differ between systems, so it is matched by the pattern below instead of by a fixed
        // text.
        QCOMPARE(bar->timeText().left(13), QStringLiteral("13:14:15.016 "));
        // The name and the offset are both optional, so "UTC", "GMT", "+00:00" and "UTC+00:00" all
        // match after the time.
        const QRegularExpression zone(
            QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (UTC|GMT)?([+-]\\d\\d:\\d\\d)?$"));
        QVERIFY2(zone.match(bar->timeText()).hasMatch(), qPrintable(bar->timeText()));
        // QTimeZone takes the offset in seconds, so 7200 is two hours east and must be shown as
        // +02:00. timeText is static and is called here without going through the window.
        const QDateTime offset(QDate(2026, 5, 4), QTime(13, 14, 15, 16), QTimeZone(7200));
        QVERIFY2(DashboardWidget::timeText(offset).contains(QStringLiteral("+02:00")),
                 qPrintable(DashboardWidget::timeText(offset)));
        // Not live: the label keeps its text.
        const QString before = bar->timeText();
        // The next update carries a time one minute later, so a label that still followed the
        // board would change to 13:15:15.016.
        m_window->board()->setLive(false);
        m_window->board()->update(time.addSecs(60));
        QCOMPARE(bar->timeText(), before);
    }

    // One parameter exists before the window is bound and one is added afterwards, so the picker
    // must both fill itself from the manager and follow it. The first is expected at once, the
    // second is waited for.
    void parametersListed()
    {
        auto speed = QSharedPointer<DataParameter>::create();
        speed->setLabel(QStringLiteral("Speed"));
        m_manager->addParameter(speed);
        open();
        QTreeWidget *list = m_window->parameterPicker()->list();
        QCOMPARE(list->topLevelItemCount(), 1);
        auto load = QSharedPointer<DataParameter>::create();
        load->setLabel(QStringLiteral("Load"));
        m_manager->addParameter(load);
        QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, kWait);
    }

    // Pages made in the picker, opened on the board, with a background
    // chosen outside the project folder; screenshots of both modes.
    void backgroundOnBoardAndScreenshots()
    {
        // A first page gives the board something to load in edit mode, so that opening Stage later
        // is a real change of page.
        makePages({"Fly"});
        open();
        m_window->setEdition(true);
        m_window->show();
        QTRY_COMPARE_WITH_TIMEOUT(m_project->loadedPageName(), QStringLiteral("Fly"), kWait);

        const QString home = m_dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        // A plain red picture that differs clearly from the board's own dark colours, so that
        // single pixels are enough to recognise it.
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 30));
        QVERIFY(image.save(home + QStringLiteral("/red.png")));
        // The chooser starts in the user's home folder: the test's own.
        const QByteArray oldHome = qgetenv("HOME");
        // The variable holds for the whole process, so the old value is put back below. No check
        // macro stands between the two calls, because a failing one would return early and leave
        // the changed value to later tests.
        qputenv("HOME", QFile::encodeName(home));
        // Answers the file chooser in the user's place: the reply is queued before the dialog
        // opens, and calls records what was asked, including the folder the chooser would have
        // started in.
        ScriptedPrompt prompt;
        prompt.openFileAnswers << home + QStringLiteral("/red.png");
        // The click on addPageButton does not return while the page dialog is open, so the dialog
        // has to be operated from a timer that runs inside its event loop.
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer] {
            // Gives null when no modal widget is open yet or when it is another kind of dialog;
            // the timer then tries again 20 ms later.
            auto *d = qobject_cast<PageEditorDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            // Stopped before the clicks, since a click may run events itself, and another timeout
            // would then enter this function a second time for the same dialog.
            timer->stop();
            d->setPageName(QStringLiteral("Stage"));
            d->findChild<QPushButton *>("backgroundPushButton")->click();
            // Accepting the dialog ends its event loop, which lets the click that opened it
            // return.
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        timer->start(20);
        m_window->pagePicker()->findChild<QPushButton *>("addPageButton")->click();
        delete timer;
        qputenv("HOME", oldHome);
        QCOMPARE(prompt.calls.size(), 1);
        // Compared as QDir objects, so that a different spelling of the same folder, such as a
        // slash at the end, does not count as a difference.
        QCOMPARE(QDir(prompt.calls.at(0).startPath), QDir(home));
        QVERIFY(m_project->page(QStringLiteral("Stage")));
        // The page names its background by a relative path and not by the place in the home folder
        // from which it was chosen.
        QCOMPARE(m_project->page(QStringLiteral("Stage"))->background(),
                 QStringLiteral("Backgrounds/red.png"));
        // Fly and Stage: the toolbar's list takes in a page made in the picker.
        QCOMPARE(m_window->toolbar()->comboBox()->count(), 2);

        // Sends the picker's own signal in place of a user's choice, which tests the window's
        // connection from the picker to the project.
        emit m_window->pagePicker()->openPage(QStringLiteral("Stage"));
        QTRY_COMPARE_WITH_TIMEOUT(m_project->loadedPageName(), QStringLiteral("Stage"), kWait);
        QCOMPARE(m_window->pagePicker()->list()->currentItem()->text(), QStringLiteral("Stage"));
        // Draws at once instead of queueing the repaint, so the grab below already holds the new
        // background.
        m_window->board()->replot(QCustomPlot::rpImmediateRefresh);
        const QImage shown = m_window->board()->grab().toImage();
        int red = 0;
        // Nine samples at tenths of the width, each one pixel lower than the last. On an image of
        // 1000 by 600 they run from (100, 301) to (900, 309). The slope keeps a single horizontal
        // line from covering them all, and asking for only five red ones leaves room for things
        // drawn over the picture.
        for (int i = 1; i < 10; ++i) {
            const QColor c = shown.pixelColor(shown.width() * i / 10, shown.height() / 2 + i);
            if (c.red() > 150 && c.green() < 80 && c.blue() < 80)
                ++red;
        }
        QVERIFY2(red >= 5, "the chosen background is not on the board");
        QVERIFY(saveScreenshot(m_window.data(), QStringLiteral("dashboard_window_edit")));
        m_window->setEdition(false);
        QVERIFY(saveScreenshot(m_window.data(), QStringLiteral("dashboard_window_run")));
    }
};

QTEST_MAIN(TstDashboardWidget)
#include "tst_dashboardwidget.moc"
