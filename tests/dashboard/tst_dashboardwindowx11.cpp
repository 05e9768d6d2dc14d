// test-display: xvfb
// test-labels: gui integration slow
// test-timeout: 300
#include "core/showsettings.h"
#include "core/utils.h"
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dashboardwidget.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvdashboardelement.h"
#include "dashboard/ui/dbvelementparameter.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/elementpickerwidget.h"
#include "dashboard/ui/parameterpickerwidget.h"
#include "dashboard/ui/parameterslistwidget.h"
#include "framework/fakeiodevice.h"
#include "framework/iotestdevice.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/paneldisplay.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {
// Limits each polled wait, and in drag both the start of xdotool and its whole run.
constexpr int kWait = 30000; // ms; generous on a loaded machine
}

// The whole dashboard window on the test's own X display, bound to a
// mirror whose indicators a libmodbus IO unit feeds through the back end:
// an element kind and then a parameter are dragged with real X pointer
// events (XTEST, from xdotool) from the pickers onto the board; the element
// appears, takes the parameter and shows its value.
class TstDashboardWindowX11 : public QObject
{
    Q_OBJECT

    // Presses at `from`, moves past the drag distance to `to` and releases.
    static bool drag(const QPoint &from, const QPoint &to)
    {
        // xdotool expects the two coordinates as separate arguments, in pixels of the screen, so
        // the callers must pass global positions.
        const auto xy = [](const QPoint &p) {
            return QStringList{QString::number(p.x()), QString::number(p.y())};
        };
        // The whole gesture is one chain of xdotool commands run by a single process. Its pauses
        // add up to two seconds (five of 0.3 and one of 0.5) and give this program time to handle
        // each step before the next arrives.
        QStringList args;
        args << "mousemove" << xy(from) << "sleep"
             << "0.3"
             << "mousedown"
             << "1"
             << "sleep"
             << "0.3";
        // Twelve pixels is more than Qt's default drag distance of ten, so this move turns the
        // press into a drag.
        args << "mousemove" << xy(from + QPoint(12, 0)) << "sleep"
             << "0.3";
        // A stop halfway gives the drag a move between its two ends, as a hand would, instead of
        // one jump to the target.
        args << "mousemove" << xy((from + to) / 2) << "sleep"
             << "0.3";
        args << "mousemove" << xy(to) << "sleep"
             << "0.3";
        // A last small move over the target, then half a second for it to answer before the button
        // is released.
        args << "mousemove" << xy(to + QPoint(2, 2)) << "sleep"
             << "0.5"
             << "mouseup"
             << "1";
        QProcess xdotool;
        xdotool.start("xdotool", args);
        if (!xdotool.waitForStarted(kWait))
            return false;
        QElapsedTimer clock;
        clock.start();
        // Polled with qWait and not with waitForFinished, which would block the event loop: the
        // presses and moves xdotool sends are meant for this very process and could not be handled
        // while it waited.
        while (xdotool.state() != QProcess::NotRunning && clock.elapsed() < kWait)
            QTest::qWait(50);
        // False also when the time ran out with xdotool still running, or when it ended with an
        // error code, so the callers wrap the call in QVERIFY.
        return xdotool.state() == QProcess::NotRunning && xdotool.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        // Real pointer events need an X server. On another platform a skip here leaves out the
        // test functions without counting as a failure.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (the registration runs this test on Xvfb)");
        // On an X display the missing tool is a failure and not a skip, so a badly installed
        // machine does not pass unnoticed.
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QFAIL("xdotool is missing (scripts/install-deps.sh installs it)");
        TestEnv::keepThreadMessagesOutOfTestLog();
        // Undone by releaseDevices in cleanupTestCase; the two calls belong together.
        MirrorPair::holdDevicesIdle();
    }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void dragKindAndParameterOntoBoard()
    {
        // A loopback address, so the unit is reached without a network. The IO's description below
        // must name the same address, and it takes the port from the running unit.
        FakeIoDevice fake(QStringLiteral("127.0.68.23"));
        QVERIFY(fake.start());
        // Set before the IO is created, so this is the value there to be read first; it is
        // expected as text on the element at the end.
        fake.setInput(1, 1, {1234});
        // The pair's two sides have different parts here: the IO and the indicator are made on the
        // back end, while the window gets the manager and the project of the mirror. What reaches
        // the board has therefore crossed from one to the other.
        MirrorPair pair;
        pair.backEnd()->showSettings()->setLogicModule(true, false);
        pair.connectMirror();
        // One block with a single int16 gives exactly one cell, which is checked below before the
        // indicator's input is tied to the first one.
        const QJsonArray blocks{
            IoTestDevice::datablock({"int16"}, {{"modbus-register", 1}, {"type", "input-register"}})};
        const QJsonObject json{{"name", "Rack"},       {"uuid", Utils::uuidToText(QUuid::createUuid())},
                               {"ip", "127.0.68.23"},  {"port", fake.port()},
                               {"protocol", "modbus"}, {"datablocks", blocks}};
        IO *io = pair.backEnd()->items()->appendIo(IO::fromJson(json, false, pair.backEnd()->items()));
        QVERIFY(io);
        const QList<QUuid> cells = IoTestDevice::cells(*io);
        QCOMPARE(cells.size(), 1);
        Indicator *indicator = pair.backEnd()->panelDisplay()->newIndicator(false);
        indicator->setDisplayName(QStringLiteral("Hoist load"), false);
        indicator->setEnableDisplayName(true, false);
        Input *input = indicator->getInput();
        input->setType(Input::TypeDigitalInput, false);
        // Ties the input to the IO by its uuid and to the value by the cell's own id, so both must
        // exist before this call.
        input->setId(Logic::TargetId{io->getUuid(), -1, cells.first(), 0}, false);
        input->setVariable(Input::State, false);
        input->setActiveWhen(Input::Greater, false);
        // With Greater, the limit of 10 lies well below both values the unit sends, 1234 and 4321.
        input->setValue(10, false);
        // The indicator's uuid is also the key of its parameter on the mirror, and at the end it
        // proves that the element took this very parameter.
        const QUuid uuid = indicator->getUuid();
        const QSharedPointer<DbvDataManager> manager = pair.mirror()->dataManager();
        // First waits for the parameter to exist, then for its label: the second wait uses the
        // pointer that the first has found, and the name may arrive later than the parameter.
        QTRY_VERIFY_WITH_TIMEOUT(manager->parameter(uuid), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(manager->parameter(uuid)->label(), QStringLiteral("Hoist load"), kWait);

        const QSharedPointer<DbvProject> project = pair.mirror()->dashboardProject();
        project->addPage(new DbvPage(QStringLiteral("Stage"), QString()));
        DashboardWidget window;
        window.initialize(manager, project);
        window.setLiveMode(false);
        // Stage is the project's only page, so edit mode opens it; the load is waited for below,
        // before anything is dropped on the board.
        window.setEdition(true);
        // The drags aim at screen positions, so the window has to lie within the display for the
        // pointer to reach both the pickers and the board.
        window.setGeometry(60, 60, 1280, 760);
        window.show();
        // Before the window is on the screen its global positions mean nothing to the X server,
        // and a press would not reach it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(project->loadedPageName(), QStringLiteral("Stage"), kWait);
        QTreeWidget *parameters = window.parameterPicker()->list();
        QTRY_COMPARE_WITH_TIMEOUT(parameters->topLevelItemCount(), 1, kWait);
        DbvCanvas *board = window.board();

        // The element kind, onto the board's upper left quarter.
        QListWidget *kinds = window.elementPicker()->list();
        // value(0) gives null for an empty result, so a missing kind fails the check below instead
        // of reading past the end of the list.
        QListWidgetItem *kind =
            kinds->findItems(QStringLiteral("Value - Display"), Qt::MatchExactly).value(0);
        QVERIFY(kind);
        // visualItemRect counts from the viewport, so the viewport does the mapping; the list
        // itself would add its frame as an error.
        const QPoint from = kinds->viewport()->mapToGlobal(kinds->visualItemRect(kind).center());
        // On a board of 900 by 600 this is the point (150, 100), inside the upper left quarter and
        // away from its edges.
        const QPoint target = board->mapToGlobal(QPoint(board->width() / 6, board->height() / 6));
        QVERIFY(drag(from, target));
        // Waited for, since xdotool can be finished before the drop has been handled here.
        QTRY_COMPARE_WITH_TIMEOUT(board->dashboardElements().size(), 1, kWait);
        DbvDashboardElement *element = board->dashboardElements().first();
        QCOMPARE(element->elementName(), QStringLiteral("Value - Display"));

        // The parameter, onto that element.
        QTreeWidgetItem *entry = parameters->topLevelItem(0);
        const QPoint pfrom = parameters->viewport()->mapToGlobal(parameters->visualItemRect(entry).center());
        // Taken from the element after it was placed, not from the earlier drop point, because the
        // layout decides where the element lies.
        const QPoint onElement = board->mapToGlobal(element->outerRect().center());
        QVERIFY(drag(pfrom, onElement));
        QTRY_VERIFY_WITH_TIMEOUT(element->parameter(0), kWait);
        QCOMPARE(element->parameter(0)->uuid(), uuid);
        // The number has now gone the whole way: from the unit into the IO, through the indicator
        // to the mirror's parameter, and into the element's text.
        QTRY_COMPARE_WITH_TIMEOUT(element->parameter(0)->valueText(0), QStringLiteral("1234"), kWait);
        // A second value shows that the element keeps following the parameter and did not just
        // copy the value it had at the drop.
        fake.setInput(1, 1, {4321});
        QTRY_COMPARE_WITH_TIMEOUT(element->parameter(0)->valueText(0), QStringLiteral("4321"), kWait);
        // Gives the board time to redraw before the picture is taken.
        QTest::qWait(300);
        QVERIFY(saveScreenshot(&window, QStringLiteral("dashboard_window_x11_edit")));
        window.setEdition(false);
        QTest::qWait(300);
        QVERIFY(saveScreenshot(&window, QStringLiteral("dashboard_window_x11_run")));
    }
};

QTEST_MAIN(TstDashboardWindowX11)
#include "tst_dashboardwindowx11.moc"
