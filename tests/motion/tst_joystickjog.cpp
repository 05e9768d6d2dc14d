// test-display: xvfb
// test-labels: integration gui slow
// test-timeout: 900
// test-libs: tarvel_app tarvel_desktop
#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/consolemapping.h"
#include "core/labjack.h"
#include "core/ui/qtprompt.h"
#include "desktop/floatingwindow.h"
#include "desktop/windowmanager.h"
#include "framework/commandlog.h"
#include "framework/fakedesk.h"
#include "framework/fakedrive.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"
#include "motion/ui/customdial.h"
#include "motion/ui/joystickmotioncontrol.h"
#include "motion/ui/manualcontroltiles.h"
#include "motion/ui/motionpanel.h"
#include "motion/ui/motiontile.h"
#include "platform/labjack/labjackdriver.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// Drive parameters (map 1, port 502) and the command words of the drive's
// command block.
enum { DeskDrivePosition = 2025, DeskDriveCommandBlock = 7204 };
// Compared with the first word of each write to the drive's command register.
enum { DeskDriveMove = 10, DeskDriveQuickStop = 11 };
const LabJack::Intervals kDeskManualSteps{600000, 3600000};

// The command word lies four registers after the first register of parameter 7204. Both checks
// below look at the writes to this one register.
quint16 deskCommandWord()
{
    return quint16(FakeDrive::parameterRegister(DeskDriveCommandBlock) + 4);
}
// Looks at the latest write alone: a drive that moved and was then given another command word no
// longer counts as moved. No writes, or an empty write, give false.
bool deskDriveMoved(const FakeDrive &drive)
{
    const QVector<QVector<qint32>> words = drive.writesAt(deskCommandWord());
    return !words.isEmpty() && words.last().value(0) == DeskDriveMove;
}
// Looks at all writes since the last clearReceived(), so a stop counts even when other commands
// follow it. Callers clear the drives first, or an earlier stop would satisfy the check.
bool deskDriveQuickStopped(const FakeDrive &drive)
{
    for (const QVector<qint32> &words : drive.writesAt(deskCommandWord()))
        if (words.value(0) == DeskDriveQuickStop)
            return true;
    return false;
}
// Builds the expected log for commands that are sent once per device or once per panel.
QStringList deskRepeated(int n, const QString &text)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << text;
    return list;
}
// Delivers the event straight to the widget, independent of the window system's keyboard focus.
// The call is synchronous, so the widget has handled the key when it returns.
void sendDeskKey(QWidget *target, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}
} // namespace

// The desk window on a real show link: a back end with its show server on
// a worker thread drives two fake drives ("Drive A", "Drive B"); the front
// end's desk runs on the driver's stand-in. The show server's filter lets
// riggers move and operators only stop; held jogs whose release cannot
// arrive end in a quick stop of both drives.
class JoystickJogTest : public QObject
{
    Q_OBJECT

    const QHostAddress m_address{QStringLiteral("127.0.41.1")};
    // Each fake drive has a loopback address of its own, so both can be reached at port 502 and
    // the device's IP setting tells them apart.
    FakeDrive m_driveA{QStringLiteral("127.0.41.2")};
    FakeDrive m_driveB{QStringLiteral("127.0.41.3")};
    QTemporaryDir m_dir;
    AppProperties m_settings;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_front;
    std::unique_ptr<FakeDesk> m_desk;
    std::unique_ptr<LabJack> m_labJack;
    // Holds a plain pointer to m_labJack and is therefore declared after it and reset before it.
    std::unique_ptr<ConsoleMapping> m_mapping;

    // The front end's copies of the devices. The desk works on these, while the drives are linked
    // to the back end's devices.
    Items *items() const { return m_front->items(); }

    // Runs through m_worker->run() and works on the back end's show. The device uuids come from
    // BackEndShow by index.
    void buildShow(ShowData *show)
    {
        QJsonArray devices;
        int index = 0;
        for (const FakeDrive *drive : {&m_driveA, &m_driveB}) {
            devices.append(QJsonObject{{"name", index == 0 ? "Drive A" : "Drive B"},
                                       {"uuid", BackEndShow::deviceUuid(index)},
                                       {"ip", drive->address()},
                                       {"port", 502},
                                       {"simulation", false}});
            ++index;
        }
        show->applyNewShow(
            QJsonObject{{"show", QJsonObject{{"items", QJsonObject{{"devices", devices}}},
                                             {"show_settings", QJsonObject{{"name", "Desk"}}}}}});
        // The limits are set once the show has been applied, since the devices do not exist before
        // that. MinAccel comes last, and initTestCase() waits for its value 10 on the second
        // device before it goes on.
        for (Device *device : *show->items()->devices()) {
            device->setSetting(Device::MaxPosition, 5000, false);
            device->setSetting(Device::MinPosition, -1000, false);
            device->setSetting(Device::MaxSpeed, 1000, false);
            device->setSetting(Device::MinSpeed, 0, false);
            device->setSetting(Device::MaxAccel, 800, false);
            device->setSetting(Device::MinAccel, 10, false);
        }
    }

    // Has to be taken before the action under test, so that the commands of that action are
    // counted and earlier ones are not.
    quint64 mark() const { return CommandLog::nextMark(*m_worker); }
    // The commands of a user logged since the mark, a refused one as
    // "BLOCKED <name>".
    QStringList commandsSince(quint64 mark, const QString &user) const
    {
        // Reads the back end's log, so the tests judge what reached the server and how it was
        // decided, not what the desk meant to send.
        return CommandLog::since(*m_worker, mark, user);
    }
    QStringList settled(quint64 mark, const QString &user, int n) const
    {
        return CommandLog::settled(*m_worker, mark, user, n, 500);
    }
    void logInAs(const QString &user)
    {
        // Any name other than "rigger" is expected to end up at operator level.
        const Access::AccessType level = user == QLatin1String("rigger") ? Access::Rigger : Access::Operator;
        if (m_front->access->accessType() == level)
            return;
        // A change of user goes through a logout first: empty texts log out, and the wait for
        // NoAccess keeps the old level from being taken for the new one.
        if (m_front->access->accessType() != Access::NoAccess) {
            m_front->access->logIn(QString(), QString());
            QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::NoAccess, 30000);
        }
        m_front->logIn(user);
        QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == level, 30000);
    }
    void deskStep(const QStringList &commands)
    {
        // All scripted changes are made before the one read request, so the desk sees them
        // together. An empty list just reads again.
        for (const QString &command : commands)
            m_desk->script(command);
        m_labJack->requestNewData();
    }
    // A desk window, shown and active, with both device tiles selected and
    // the speed dial at 200.
    std::unique_ptr<JoystickMotionControl> openDesk()
    {
        std::unique_ptr<JoystickMotionControl> desk(
            new JoystickMotionControl(items(), m_front->mirror->showSettings(), m_mapping.get(), false));
        // The test makes these two connections itself. openedThroughTheWindowManager() leaves them
        // to the window manager.
        connect(m_front->link.get(), &ClientBRX::connectionStatusChanged, desk.get(),
                &JoystickMotionControl::setLinkConnected);
        // A direct connection runs endHeldJog inside the signal, before the login changes, so the
        // stop is still sent under the old user's access.
        connect(m_front->access.get(), &Access::loginAboutToChange, desk.get(),
                &JoystickMotionControl::endHeldJog, Qt::DirectConnection);
        desk->resize(1100, 700);
        desk->show();
        desk->activateWindow();
        // Warns instead of failing because the QVERIFY macros return without a value and cannot be
        // used in a function that returns the window.
        if (!QTest::qWaitForWindowActive(desk.get(), 10000))
            qWarning("the desk window did not become active");
        // Moves go to selected tiles, one command per device. With both selected, each action is
        // expected to reach both drives.
        MotionPanel *panel = desk->deviceTiles()->motionPanel();
        for (MotionTile *tile : panel->tiles())
            tile->setSelected(true);
        desk->deviceTiles()->findChild<CustomDial *>("speeddial")->setValue(200);
        desk->deviceTiles()->setFocus();
        return desk;
    }
    // Called before each step that is judged, since both drive checks look at everything received
    // since the last clear.
    void clearDrives()
    {
        for (FakeDrive *drive : {&m_driveA, &m_driveB})
            drive->clearReceived();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        MotionModbus::setConnectPauseForTests(50);
        BackEndShow::installSimulatorDrivers();
        const QStringList fakeIps{m_driveA.address(), m_driveB.address()};
        // Only a back-end device with one of the fake addresses gets a drive link; the front end's
        // devices get just the simulator. The address list is captured by value because the
        // factory is used after this function has returned.
        Device::setDriverFactory([fakeIps](Device *device) {
            Device::Drivers drivers;
            if (fakeIps.contains(device->getSetting(Device::Ip).toString()) && !device->isClientMode())
                drivers.link =
                    new MotionModbus(device, device->getSetting(Device::Ip).toString(), 502, 1, 20);
            drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
        for (FakeDrive *drive : {&m_driveA, &m_driveB}) {
            QVERIFY(drive->start());
            // Position 1000 lies inside the limits of -1000 to 5000 set in buildShow(), and serves
            // further down as the value to wait for.
            drive->setParameter(DeskDrivePosition, 1000);
        }
        QSettings settings = AppProperties::appSettings();
        // Maps the speed control to index 10, the same number that the "volts 10" script lines
        // set.
        settings.setValue("consolemapping/speed/index", 10);
        settings.setValue("consolemapping/speed/sign", false);
        settings.sync();
        m_desk.reset(new FakeDesk);
        QVERIFY(m_desk->isLoaded());
        m_labJack.reset(
            new LabJack(std::make_unique<LabJackDriver>(FakeDesk::path()), nullptr, kDeskManualSteps));
        m_mapping.reset(new ConsoleMapping(m_labJack.get()));
        deskStep({});

        const quint16 port = TestEnv::freeTcpPort(m_address);
        m_worker.reset(new WorkerBackEnd(0, m_dir.path(),
                                         loopbackServerOptions(m_address, port, m_dir.filePath("backups"))));
        // The show is filled before the worker is started, so a front end that logs in finds both
        // devices there.
        m_worker->run([this] { buildShow(m_worker->backEnd()->show()); });
        m_worker->start();
        m_front.reset(new LoggedInClient(&m_settings, m_address, port, QStringLiteral("rigger")));
        QTRY_VERIFY_WITH_TIMEOUT(items()->devices()->size() == 2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(items()->devices()->at(1)->getSetting(Device::MinAccel).toInt() == 10,
                                 30000);
        // A position near 1000 on the front end has travelled from the fake drive through the back
        // end and over the show link, so the whole chain works before the first test begins.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(items()->devices()->at(0)->position() - 1000) < 1 &&
                                     qAbs(items()->devices()->at(1)->position() - 1000) < 1,
                                 30000);
    }
    // Takes things down from the outside in: the front end, then the back end, then the mapping
    // before the LabJack it points to. The factory goes last, when the devices that used it are
    // gone.
    void cleanupTestCase()
    {
        m_front.reset();
        m_worker.reset();
        m_mapping.reset();
        m_labJack.reset();
        Device::setDriverFactory(nullptr);
    }
    // Runs before every data row and brings the desk back to a released enable and the speed
    // control at 2.5 volts, then waits for the link, which an earlier test may have dropped.
    void init()
    {
        // Two steps: a desk whose read failed is opened first, then read.
        deskStep({"port 8 1", "volts 10 2.5"});
        deskStep({});
        QTRY_VERIFY_WITH_TIMEOUT(m_front->link->isConnected(), 30000);
    }

    // Enable held, speed control at 50: the rigger's moves reach both
    // drives; the operator's are refused and move nothing. The enable's
    // fall (released, or the desk's read failing) stops, for both.
    void deskMovesAndStops_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("release");
        // Two users and two ways of releasing give four rows, such as "operator, fail GoOne 1".
        for (const char *user : {"rigger", "operator"})
            for (const char *release : {"port 8 1", "fail GoOne 1"})
                QTest::addRow("%s, %s", user, release) << QString(user) << QString(release);
    }
    void deskMovesAndStops()
    {
        QFETCH(QString, user);
        QFETCH(QString, release);
        // The login comes before the desk window opens, so the change of access cannot trigger the
        // window's own stops and add them to the log.
        logInAs(user);
        auto desk = openDesk();
        clearDrives();
        quint64 from = mark();
        // Enable and speed change in the same read, so the desk does not see the enable held with
        // the old speed first.
        deskStep({"port 8 0", "volts 10 3.6272"});
        const bool mover = user == QLatin1String("rigger");
        const QString move = mover ? QStringLiteral("device-move") : QStringLiteral("BLOCKED device-move");
        QStringList logged = settled(from, user, 2);
        // At least one move per drive is needed, and nothing but moves may be logged. More than
        // two are accepted, since the enable is still held while the log is read.
        QVERIFY2(logged.count(move) >= 2 && logged.count(move) == logged.size(),
                 qPrintable(logged.join(' ')));
        if (mover) {
            QTRY_VERIFY_WITH_TIMEOUT(deskDriveMoved(m_driveA) && deskDriveMoved(m_driveB), 30000);
        } else {
            // Nothing can be waited for when nothing should happen, so the test allows 500 ms for
            // a stray move to arrive before it looks.
            QTest::qWait(500);
            QVERIFY(!deskDriveMoved(m_driveA) && !deskDriveMoved(m_driveB));
        }
        // Every control stays enabled whatever the level.
        QVERIFY(desk->deviceTiles()->isEnabled() && desk->isEnabled());

        // A new mark and empty drives separate the release from the moves before it.
        from = mark();
        clearDrives();
        deskStep({release});
        // One stop per panel, acted on.
        logged = settled(from, user, 3);
        // Exactly three stops are expected, for the operator too and without "BLOCKED": stopping
        // is allowed at a level that may not move.
        QCOMPARE(logged, deskRepeated(3, QStringLiteral("items-stop-all")));
        if (mover)
            QTRY_VERIFY_WITH_TIMEOUT(deskDriveQuickStopped(m_driveA) && deskDriveQuickStopped(m_driveB),
                                     30000);
    }

    // The jog keys: the rigger moves, the operator is refused; the
    // release's stops act for both.
    void jogKeys_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("rigger") << "rigger";
        QTest::newRow("operator") << "operator";
    }
    void jogKeys()
    {
        QFETCH(QString, user);
        logInAs(user);
        auto desk = openDesk();
        clearDrives();
        quint64 from = mark();
        // One key press gives one move per selected tile, so the log must hold exactly two
        // entries, both refused for the operator.
        sendDeskKey(desk->deviceTiles(), QEvent::KeyPress, Qt::Key_F9);
        const bool mover = user == QLatin1String("rigger");
        const QString move = mover ? QStringLiteral("device-move") : QStringLiteral("BLOCKED device-move");
        QCOMPARE(settled(from, user, 2), deskRepeated(2, move));
        if (mover)
            QTRY_VERIFY_WITH_TIMEOUT(deskDriveMoved(m_driveA) && deskDriveMoved(m_driveB), 30000);
        else
            QVERIFY(!deskDriveMoved(m_driveA) && !deskDriveMoved(m_driveB));
        from = mark();
        sendDeskKey(desk->deviceTiles(), QEvent::KeyRelease, Qt::Key_F9);
        // Letting go of the key stops device by device, two "device-stop" for two tiles, where the
        // enable's fall sends "items-stop-all".
        QCOMPARE(settled(from, user, 2), deskRepeated(2, QStringLiteral("device-stop")));
    }

    // A held F9 whose release cannot reach the panel ends in the release's
    // stop: both drives get the quick stop.
    void heldJogEnds_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"another window activated", "modal box", "desk window hidden", "logout"})
            QTest::newRow(how) << QString(how);
    }
    void heldJogEnds()
    {
        QFETCH(QString, how);
        logInAs(QStringLiteral("rigger"));
        auto desk = openDesk();
        ManualControlTiles *tiles = desk->deviceTiles();
        clearDrives();
        sendDeskKey(tiles, QEvent::KeyPress, Qt::Key_F9);
        // The jog has to be really under way on both drives before it is interrupted, or the stop
        // below would prove little.
        QTRY_VERIFY_WITH_TIMEOUT(deskDriveMoved(m_driveA) && deskDriveMoved(m_driveB), 30000);
        QVERIFY(tiles->isJogHeld());
        // Drops the writes of the move, so that a quick stop found later belongs to the end of the
        // jog.
        clearDrives();
        const quint64 from = mark();

        // The pictures are taken before the other window appears and can cover the desk.
        if (how == QLatin1String("another window activated")) {
            // The display with the jog held.
            saveScreenshot(desk.get(), QStringLiteral("joystickjog_desk"));
            if (QScreen *screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(screenshotFolder() + QStringLiteral("/joystickjog_screen.png"));
        }
        // Declared outside the branches so that it stays open until the end of the test and does
        // not hand activation back to the desk during the checks.
        QWidget otherWindow;
        if (how == QLatin1String("another window activated")) {
            otherWindow.show();
            otherWindow.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&otherWindow, 10000));
        } else if (how == QLatin1String("modal box")) {
            QtPrompt qtPrompt;
            // The previous prompt is put back right after the call, because qtPrompt is a local
            // object and must not stay installed once this block ends.
            Prompt *previous = Prompt::install(&qtPrompt);
            bool closed = false;
            // message() does not return while the box is open, so the closing has to be queued
            // beforehand. The timer fires inside the box's own event loop.
            QTimer::singleShot(0, [&closed] {
                QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), 10000);
                QApplication::activeModalWidget()->close();
                closed = true;
            });
            Prompt::instance()->message(nullptr, Prompt::Icon::Information, "Box", "Modal");
            Prompt::install(previous);
            // Shows that the box was really open and was closed by the timer, so the jog was in
            // fact interrupted by a modal window.
            QVERIFY(closed);
        } else if (how == QLatin1String("desk window hidden")) {
            desk->hide();
        } else {
            m_front->access->logIn(QString(), QString());
        }
        // Checked without waiting: the jog has to be over as soon as the interrupting step is
        // done, not when the server answers.
        QVERIFY(!tiles->isJogHeld());
        const QStringList logged = settled(from, QStringLiteral("rigger"), 2);
        // One stop per drive at least, and none refused. For the logout row this means the stops
        // were accepted while the rigger's access still applied.
        QVERIFY2(logged.count(QStringLiteral("device-stop")) >= 2 && !logged.join(' ').contains("BLOCKED"),
                 qPrintable(logged.join(' ')));
        QTRY_VERIFY_WITH_TIMEOUT(deskDriveQuickStopped(m_driveA) && deskDriveQuickStopped(m_driveB), 30000);
        if (how == QLatin1String("logout"))
            QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::NoAccess, 30000);
        // The late release is sent after the log has been read, so it cannot add to the stops
        // counted above.
        sendDeskKey(tiles, QEvent::KeyRelease, Qt::Key_F9);
    }

    // A lost link deselects every tile; one "items-stop-all" follows the
    // reconnection, and the still-held enable moves nothing.
    void lostLinkDeselects()
    {
        logInAs(QStringLiteral("rigger"));
        auto desk = openDesk();
        clearDrives();
        deskStep({"port 8 0", "volts 10 3.6272"});
        QTRY_VERIFY_WITH_TIMEOUT(deskDriveMoved(m_driveA) && deskDriveMoved(m_driveB), 30000);
        ClientBRX *link = m_front->link.get();
        // The spy is set before the link is dropped, so the first status it records is the loss
        // and not the later reconnection.
        QSignalSpy lost(link, &ClientBRX::connectionStatusChanged);
        // Setting the address the link already has serves to drop the connection and make the
        // client connect anew.
        link->setServerAddress(link->serverAddress());
        QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty(), 30000);
        QCOMPARE(lost.first().value(0).toBool(), false);
        // The selection must be empty as soon as the loss is signalled, well before the link is
        // back, so nothing is left for the held enable to move.
        QCOMPARE(desk->deviceTiles()->motionPanel()->selectedTileCount(), 0);
        const quint64 from = mark();
        QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 30000);
        // The test does not log in again here; the client has to regain the rigger level by itself
        // after reconnecting.
        QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::Rigger, 30000);
        clearDrives();
        // The speed goes to another value and back with the enable still held. These changes would
        // move selected tiles, but none is selected any more.
        deskStep({"volts 10 3.1908"});
        deskStep({"volts 10 3.6272"});
        // The rigger's motion commands up to the show the server sends on
        // the new login (whose settings bring the window's own stops); none
        // moves anything afterwards.
        (void)QTest::qWaitFor(
            [&] {
                // Waits for the stop that follows the reconnection. The outcome is judged from the
                // log below.
                return commandsSince(from, QStringLiteral("rigger"))
                    .contains(QStringLiteral("items-stop-all"));
            },
            30000);
        QTest::qWait(500);
        QStringList motion;
        bool showSent = false;
        m_worker->run([&] {
            // Walks the records in turn and switches showSent at the "newshow" record, so it
            // relies on them coming in the order they were logged.
            for (const Logger::CommandLogRecord &record :
                 m_worker->backEnd()->logger()->newestCommandRecords(2000)) {
                if (record.number < from)
                    continue;
                // Commands after this record get the prefix "later ". A stop from the group
                // "items" is noted as "items stop all" before it and as "later items stop all"
                // after it.
                if (record.group == QLatin1String("newshow"))
                    showSent = true;
                else if (record.user == QLatin1String("rigger") &&
                         (record.group == QLatin1String("items") || record.group == QLatin1String("device")))
                    motion << (showSent ? QStringLiteral("later ") : QString()) + record.group +
                                  QLatin1Char(' ') + record.command;
            }
        });
        // The first motion command has no prefix, so the stop came before the new show was sent.
        // Whatever is left after removing it must be stops from after the show.
        QCOMPARE(motion.first(), QStringLiteral("items stop all"));
        motion.removeFirst();
        QVERIFY2(motion.isEmpty() || motion.count(QStringLiteral("later items stop all")) == motion.size(),
                 qPrintable(motion.join(' ')));
        // The drives were cleared after the reconnection, so any move caused by the held enable or
        // the speed changes would show here.
        QVERIFY(!deskDriveMoved(m_driveA) && !deskDriveMoved(m_driveB));
    }

    // The desk window opened through the window manager: its factory row
    // binds it to the front end's items; a jog moves, and a window
    // activation elsewhere on the desktop stops and deselects.
    void openedThroughTheWindowManager()
    {
        logInAs(QStringLiteral("rigger"));
        // Set before the manager is initialised, since the manager is handed these settings in
        // init().
        m_settings.setWindowMode(AppProperties::Desktop);
        // Owns the layout and the manager as its children, so both go with it at the end of the
        // test.
        QWidget skin;
        auto *layout = new QHBoxLayout(&skin);
        auto *manager = new WindowManager(&skin);
        layout->addWidget(manager);
        manager->init(m_front->link.get(), m_front->mirror.get(), &m_settings, m_front->appData.get());
        skin.resize(1400, 900);
        skin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&skin, 10000));
        manager->openJoystickMotionControl();
        // The window is looked up by its type in the manager's list, which also shows that the
        // manager registered it there.
        FloatingWindow *window = FloatingWindow::firstWindowOfType(
            FloatingWindow::WidgetJoystickMotionControl, manager->windows());
        QVERIFY(window);
        auto *desk = qobject_cast<JoystickMotionControl *>(window->content());
        QVERIFY(desk);
        QCOMPARE(desk->windowTitle(), QStringLiteral("Joystick Motion Control"));
        // The tiles may appear some time after the window, so the test waits for both before
        // selecting them.
        QTRY_COMPARE_WITH_TIMEOUT(desk->deviceTiles()->motionPanel()->tiles().size(), 2, 10000);
        for (MotionTile *tile : desk->deviceTiles()->motionPanel()->tiles())
            tile->setSelected(true);
        desk->deviceTiles()->findChild<CustomDial *>("speeddial")->setValue(200);
        clearDrives();
        quint64 from = mark();
        sendDeskKey(desk->deviceTiles(), QEvent::KeyPress, Qt::Key_F9);
        QTRY_VERIFY_WITH_TIMEOUT(deskDriveMoved(m_driveA) && deskDriveMoved(m_driveB), 30000);
        QTest::qWait(300);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(screenshotFolder() + QStringLiteral("/joystickjog_desktop.png"));
        // A new mark leaves the moves of the held key out of the count below.
        from = mark();
        // Emitted by hand in place of a click on another desktop window. The deselection must have
        // happened by the time the signal returns.
        emit m_front->appData->windowSelectionChanged();
        QCOMPARE(desk->deviceTiles()->motionPanel()->selectedTileCount(), 0);
        const QStringList logged = settled(from, QStringLiteral("rigger"), 3);
        // Three "items-stop-all" are expected, the same number as for the enable's fall, and not
        // one stop per device as for a released key.
        QVERIFY2(logged.count(QStringLiteral("items-stop-all")) == 3, qPrintable(logged.join(' ')));
        sendDeskKey(desk->deviceTiles(), QEvent::KeyRelease, Qt::Key_F9);
    }
};

// Starts a full QApplication, which the widgets, windows and key events of these tests need.
QTEST_MAIN(JoystickJogTest)
#include "tst_joystickjog.moc"
