// test-display: xvfb
// test-labels: integration gui slow
// test-timeout: 900
// test-libs: tarvel_app
#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/systemconfig.h"
#include "core/utils.h"
#include "framework/commandlog.h"
#include "framework/fakedrive.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/testenv.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/link.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"
#include "motion/ui/devicetable.h"
#include "motion/ui/linktable.h"
#include "motion/ui/manualcontrol.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// Drive parameters (map 1, port 502).
enum { JogDrivePosition = 2025, JogDriveCommandBlock = 7204 };
// Command word values of the drive's command block.
enum { JogDriveMove = 10, JogDriveQuickStop = 11 };

// Selects a row by a real mouse click on its first column. A call with Qt::ControlModifier adds
// the row to the selection made by an earlier plain click, which is how the case picks both
// drives.
void clickJogCell(QTableWidget *table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Scrolling comes first because visualRect is in viewport coordinates: for a row scrolled out
    // of view, the centre would lie outside the viewport and the click would miss.
    table->scrollToItem(table->item(row, 0));
    const QPoint centre = table->visualRect(table->model()->index(row, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, centre);
}

// Hands the event straight to the target, whichever widget has the focus. sendEvent is synchronous
// and does not take ownership, so the event can live on the stack.
void sendJogKey(QWidget *target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(type, key, modifiers);
    QApplication::sendEvent(target, &event);
}

// The offset of 4 counts registers, not parameters, so it is added after parameterRegister has
// converted the parameter number.
quint16 commandWord()
{
    return quint16(FakeDrive::parameterRegister(JogDriveCommandBlock) + 4);
}

// The drive got a move command since it last cleared its record.
bool driveMoved(const FakeDrive &drive)
{
    // Only the newest write to the command word counts, so a move followed by a stop reads as not
    // moved. value(0) gives 0 for an empty write, which matches no command.
    const QVector<QVector<qint32>> words = drive.writesAt(commandWord());
    return !words.isEmpty() && words.last().value(0) == JogDriveMove;
}

// The drive got the quick stop since it last cleared its record: zero
// operands, then the quick stop command word.
bool driveQuickStopped(const FakeDrive &drive)
{
    // Walks the record in order of arrival and remembers once the zero operands were seen. Zeros
    // and then command 11 give true, even with other writes between them; command 11 and then
    // zeros give false.
    const quint16 block = FakeDrive::parameterRegister(JogDriveCommandBlock);
    bool operands = false;
    for (const FakeDrive::Received &r : drive.received()) {
        // Requests that write nothing, such as plain reads, play no part in the sequence.
        if (r.writeQuantity == 0)
            continue;
        if (r.writeAddress == block && r.writeValues() == QVector<qint32>{0, 0, 0, 0})
            operands = true;
        if (operands && r.writeAddress == commandWord() && r.writeValues().value(0) == JogDriveQuickStop)
            return true;
    }
    return false;
}
} // namespace

// Held jogs whose release never reaches the manual control window, on two
// real drive links: a back end with its show server on a worker thread
// drives two fake drives ("Drive A", "Drive B", each linked by the
// construct "Rig"), and a rigger's front end holds the window in a
// sub-window of an MDI area beside another sub-window. Each way the
// keyboard, the window or the link can go while a jog is held must end in
// the release's stop logged for the rigger and a quick stop on both drives.
class ManualControlJogTest : public QObject
{
    Q_OBJECT

    static constexpr const char *Rigger = "rigger";

    // The server and the two drives each have their own loopback address. Both drives are reached
    // on port 502, so the address alone tells them apart.
    const QHostAddress m_address{QStringLiteral("127.0.35.61")};
    FakeDrive m_driveA{QStringLiteral("127.0.35.62")};
    FakeDrive m_driveB{QStringLiteral("127.0.35.63")};
    // Working folder of the back end, with its backups in a subfolder. m_media below serves as the
    // front end's mounted-folder root, where the key drive folder appears and vanishes.
    QTemporaryDir m_dir;
    QTemporaryDir m_media;
    AppProperties m_settings;
    std::unique_ptr<WorkerBackEnd> m_worker;
    // Declared after the worker and the settings it points to, so it is destroyed before them.
    std::unique_ptr<LoggedInClient> m_front;
    // A case logged the rigger out (the server's answer may still be due).
    bool m_loggedOut = false;

    Items *items() const { return m_front->items(); }
    // Looks in the front end's copy of the show and returns null for an unknown name. Callers
    // dereference the result at once, so the devices must have arrived, which initTestCase waits
    // for.
    Device *device(const QString &name) const
    {
        for (Device *device : *items()->devices())
            if (device->getSetting(Device::Name).toString() == name)
                return device;
        return nullptr;
    }

    // Touches the back end's show, so it is called through m_worker->run and not directly from the
    // test's thread.
    void buildShow(ShowData *show)
    {
        QJsonArray devices;
        int index = 0;
        // The index ties name, uuid and address together: index 0 is "Drive A" at m_driveA's
        // address, index 1 is "Drive B" at m_driveB's.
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
                                             {"show_settings", QJsonObject{{"name", "Jog"}}}}}});
        Items *items = show->items();
        Construct *rig = items->addConstruct(false);
        rig->setSetting(0, "Rig", false);
        // Each pass adds an empty link and then binds the last one, so the links stand in the same
        // order as the devices. Binding before adding would hit the previous device's link.
        for (Device *device : *items->devices()) {
            rig->addNewLink(false);
            rig->setLinkMotion(rig->links().last(), device, false);
        }
    }

    quint64 mark() const { return CommandLog::nextMark(*m_worker); }
    // The rigger's commands logged since the mark.
    QStringList riggerCommandsSince(quint64 mark) const
    {
        return CommandLog::since(*m_worker, mark, QLatin1String(Rigger));
    }
    // The rigger's commands since the mark once at least n are there, and a
    // little after for any extra one.
    QStringList settled(quint64 mark, int n) const
    {
        // Surplus commands stay in the returned list, so a caller that compares the whole list
        // also fails on a stop sent twice.
        return CommandLog::settled(*m_worker, mark, QLatin1String(Rigger), n, 500);
    }
    // The rigger's USB user key text, from the back end's user list.
    QString riggerKey() const
    {
        // The user list belongs to the back end, so it is read inside run. The lambda fills this
        // local by reference, so run has to finish before the return. The text stays empty if no
        // user matches.
        QString key;
        m_worker->run([&] {
            for (const Access::UserAccess *user : m_worker->backEnd()->access()->users())
                if (user->username == QLatin1String(Rigger))
                    key = user->key;
        });
        return key;
    }
    // A key drive folder for the rigger under the mounted-folder root.
    void insertRiggerKey()
    {
        // A failed QVERIFY in a helper leaves only the helper, not the case calling it. The case
        // therefore checks keyDrive() itself afterwards.
        QVERIFY(QDir(m_media.path()).mkpath(QStringLiteral("rigkey")));
        const QJsonObject entry{{"server-id", Utils::uuidToText(m_front->access->serverUuid())},
                                {"server-name", QString()},
                                {"user-key", riggerKey()}};
        const QByteArray text =
            QJsonDocument(QJsonObject{{"keys", QJsonArray{entry}}}).toJson(QJsonDocument::Indented);
        QFile file(m_media.filePath(QStringLiteral("rigkey/")) + Access::keyFileName());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The signature is made over these exact bytes, indentation included, so the text must not
        // be changed after signing. The file is closed before the folder check so that the
        // buffered data is on disk when it is read.
        file.write(Utils::signMessage(text, SystemConfig::global().secretKeyHex()).toBase64());
        file.close();
        m_front->access->checkMountedFolder();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid() && m_media.isValid());
        MotionModbus::setConnectPauseForTests(50);
        BackEndShow::installSimulatorDrivers();
        const QStringList fakeIps{m_driveA.address(), m_driveB.address()};
        // Front and back end share this process and this factory. The client mode test gives a
        // Modbus link only to the back end's devices, so the front end never talks to a drive
        // itself. fakeIps is captured by value because the factory outlives this function.
        Device::setDriverFactory([fakeIps](Device *device) {
            Device::Drivers drivers;
            if (fakeIps.contains(device->getSetting(Device::Ip).toString()) && !device->isClientMode())
                drivers.link =
                    new MotionModbus(device, device->getSetting(Device::Ip).toString(), 502, 1, 20);
            drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
        // Position 1000 is set before the back end connects, so seeing it later in the front end
        // proves the whole path from drive through back end to front end.
        for (FakeDrive *drive : {&m_driveA, &m_driveB}) {
            QVERIFY(drive->start());
            drive->setParameter(JogDrivePosition, 1000);
        }
        const quint16 port = TestEnv::freeTcpPort(m_address);
        m_worker.reset(new WorkerBackEnd(0, m_dir.path(),
                                         loopbackServerOptions(m_address, port, m_dir.filePath("backups"))));
        // The show is built before start(), so a client that logs in finds the devices and the
        // construct already there.
        m_worker->run([this] { buildShow(m_worker->backEnd()->show()); });
        m_worker->start();
        m_front.reset(new LoggedInClient(&m_settings, m_address, port, QLatin1String(Rigger)));
        m_front->access->setMountedFolderRoot(m_media.path());
        QTRY_VERIFY_WITH_TIMEOUT(items()->devices()->size() == 2 && items()->constructs()->size() == 1,
                                 60000);
        // Runs only after the wait for two devices, since device() would otherwise return null
        // here. A reading of 1000.4 passes, 1001 does not.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(device("Drive A")->position() - 1000) < 1 &&
                                     qAbs(device("Drive B")->position() - 1000) < 1,
                                 30000);
    }
    void cleanupTestCase()
    {
        // The front end goes before the server it is connected to, and both go before the driver
        // factory is taken away.
        m_front.reset();
        m_worker.reset();
        Device::setDriverFactory(nullptr);
    }
    // Every case starts logged in as the rigger by password (a case that
    // logs out waits until the server confirmed it).
    void init()
    {
        // Logging in with empty name and password logs out. Without this wait, the check below
        // could still see the old Rigger access, skip the login and lose the access in the middle
        // of the next case.
        if (m_loggedOut) {
            m_front->access->logIn(QString(), QString());
            QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::NoAccess, 30000);
            m_loggedOut = false;
        }
        if (m_front->access->accessType() == Access::NoAccess)
            m_front->logIn(QLatin1String(Rigger));
        QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::Rigger, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_front->link->isConnected(), 30000);
    }

    // A failed case may leave the key drive in.
    void cleanup()
    {
        // Removing the folder and checking again logs the rigger out, so the wait for NoAccess
        // keeps that logout from reaching into the next case.
        QDir key(m_media.filePath(QStringLiteral("rigkey")));
        if (!key.exists())
            return;
        key.removeRecursively();
        m_front->access->checkMountedFolder();
        QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::NoAccess, 30000);
    }

    void heldJogEnds_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("how");
        const QStringList hows{"another window activated",
                               "modal box",
                               "other sub-window focused",
                               "window closed",
                               "link dropped",
                               "typed logout",
                               "USB key pulled"};
        // Crosses 3 held jogs with 7 endings into 21 rows, named like "Up, modal box". The texts
        // are compared literally in heldJogEnds, so a change here must be made there too.
        for (const char *held : {"Alt+F9", "Up", "align"}) {
            for (const QString &how : hows)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(held), how)))
                    << QString::fromLatin1(held) << how;
        }
    }
    void heldJogEnds()
    {
        QFETCH(QString, held);
        QFETCH(QString, how);
        const bool usb = how == QLatin1String("USB key pulled");
        // Set before the first check that can fail, so init() waits for the logout even if this
        // case stops early.
        if (usb || how == QLatin1String("typed logout"))
            m_loggedOut = true;
        if (usb) {
            // The password login is ended first, so that the Rigger access seen afterwards can
            // only come from the key.
            m_front->access->logIn(QString(), QString());
            QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::NoAccess, 30000);
            insertRiggerKey();
            QVERIFY(!m_front->access->keyDrive().isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::Rigger, 30000);
        }
        ClientBRX *link = m_front->link.get();
        const bool align = held == QLatin1String("align");
        auto *control = new ManualControl(align ? ManualControl::Links : ManualControl::Devices, nullptr,
                                          false, nullptr, items());
        // Becomes null if closing the sub-window destroys the control. Code after the ending must
        // go through this pointer, not through control.
        QPointer<ManualControl> window(control);
        // As the window's factory row wires it.
        connect(link, &ClientBRX::connectionStatusChanged, control, &ManualControl::setLinkConnected);
        // The direct connection runs endHeldJog inside the signal, before the login changes. The
        // stop then still goes out as the rigger; a queued call could come after the access is
        // gone.
        connect(m_front->access.get(), &Access::loginAboutToChange, control, &ManualControl::endHeldJog,
                Qt::DirectConnection);
        QMdiArea area;
        QMdiSubWindow *own = area.addSubWindow(control);
        auto *otherEdit = new QLineEdit;
        QMdiSubWindow *other = area.addSubWindow(otherEdit);
        area.resize(1600, 900);
        area.show();
        own->resize(1400, 700);
        area.setActiveSubWindow(own);
        // The window must really be active before the jog starts, as losing activation is one of
        // the endings under test.
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&area, 10000));

        if (align) {
            LinkTable *table = control->linkTable();
            const QList<Link *> links = items()->constructs()->first()->links();
            QCOMPARE(links.size(), 2);
            clickJogCell(table, table->rowOf(links.at(0)));
            clickJogCell(table, table->rowOf(links.at(1)), Qt::ControlModifier);
        } else {
            DeviceTable *table = control->deviceTable();
            clickJogCell(table, table->rowOf(device("Drive A")));
            clickJogCell(table, table->rowOf(device("Drive B")), Qt::ControlModifier);
            QCOMPARE(table->selectedCellCount(), 2);
        }
        // The clicks may have left the focus in the table. It is moved now, before the jog, so
        // that this focus change cannot disturb a held one.
        control->setFocus();
        for (FakeDrive *drive : {&m_driveA, &m_driveB})
            drive->clearReceived();
        // Stays null for the keyboard jog. The checks and the release at the end use it to tell a
        // held button from a held key.
        QPushButton *button = nullptr;
        if (held == QLatin1String("Alt+F9")) {
            sendJogKey(control, QEvent::KeyPress, Qt::Key_F9, Qt::AltModifier);
        } else {
            // Pressed without a release, which leaves the button held down through the ending.
            button = control->findChild<QPushButton *>(align ? "alignButton" : "upManualButton");
            QTest::mousePress(button, Qt::LeftButton);
        }
        // Both drives must have their move before the ending is tried, or a later quick stop would
        // prove nothing. The records are then cleared and the mark taken, so that what follows
        // counts only the ending.
        QTRY_VERIFY_WITH_TIMEOUT(driveMoved(m_driveA) && driveMoved(m_driveB), 30000);
        QVERIFY(control->heldJog() != ManualControl::HeldJog::None);
        for (FakeDrive *drive : {&m_driveA, &m_driveB})
            drive->clearReceived();
        quint64 from = mark();

        // Declared outside the branches so that it stays open and active until the case ends,
        // through the checks below.
        QWidget otherWindow;
        if (how == QLatin1String("another window activated")) {
            otherWindow.show();
            otherWindow.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&otherWindow, 10000));
        } else if (how == QLatin1String("modal box")) {
            auto *box = new QMessageBox(QMessageBox::Information, "Box", "Modal", QMessageBox::Ok);
            box->setAttribute(Qt::WA_DeleteOnClose);
            bool closed = false;
            // Queued before exec(), which blocks until the box closes. The timer fires in the
            // box's own event loop, waits until the box is modal and closes it; the flag shows
            // that the lambda got that far. The box deletes itself, so it is not used after
            // exec().
            QTimer::singleShot(0, [&closed] {
                QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), 10000);
                QApplication::activeModalWidget()->close();
                closed = true;
            });
            box->exec();
            QVERIFY(closed);
        } else if (how == QLatin1String("other sub-window focused")) {
            area.setActiveSubWindow(other);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(otherEdit), 10000);
        } else if (how == QLatin1String("window closed")) {
            own->close();
        } else if (how == QLatin1String("link dropped")) {
            // The spy is set up before the address, so that a loss signalled at once is not
            // missed. Setting the same address again is what drops the connection and makes it
            // anew.
            QSignalSpy lost(link, &ClientBRX::connectionStatusChanged);
            link->setServerAddress(link->serverAddress());
            QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty(), 30000);
            QCOMPARE(lost.first().value(0).toBool(), false);
            QCOMPARE(control->heldJog(), ManualControl::HeldJog::None);
            // The back end stops both by its own rule as the front end goes.
            QTRY_VERIFY_WITH_TIMEOUT(driveQuickStopped(m_driveA) && driveQuickStopped(m_driveB), 30000);
            // Here a single items-stop-all is expected whichever jog was held, unlike the other
            // endings, where align gives one device-stop per drive.
            QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 30000);
            // One stop of the window follows the reconnection (the one it
            // sent at the loss never arrived).
            QCOMPARE(settled(from, 1), QStringList{"items-stop-all"});
        } else if (how == QLatin1String("typed logout")) {
            m_front->access->logIn(QString(), QString());
        } else {
            QVERIFY(QDir(m_media.filePath(QStringLiteral("rigkey"))).removeRecursively());
            m_front->access->checkMountedFolder();
            QVERIFY(m_front->access->keyDrive().isEmpty());
        }
        if (window)
            QCOMPARE(window->heldJog(), ManualControl::HeldJog::None);
        if (how != QLatin1String("link dropped")) {
            // The release's stop, logged for the rigger (not refused); a held
            // button's own release, when it comes, sends the same stop again.
            const QStringList stop =
                align ? QStringList{"device-stop", "device-stop"} : QStringList{"items-stop-all"};
            const QStringList commands = settled(from, stop.size());
            // With a button held, the stop may come once or twice: one or two items-stop-all for
            // "Up", two to four device-stop for "align", and nothing else. With a key held, or
            // after a logout, the list must match exactly.
            if (button && !how.contains(QLatin1String("logout")) && !usb) {
                QVERIFY2(commands.mid(0, stop.size()) == stop && commands.size() <= 2 * stop.size() &&
                             commands.count(stop.first()) == commands.size(),
                         qPrintable(commands.join(' ')));
            } else {
                QCOMPARE(commands, stop);
            }
            QTRY_VERIFY_WITH_TIMEOUT(driveQuickStopped(m_driveA) && driveQuickStopped(m_driveB), 30000);
        }
        if (how.contains(QLatin1String("logout")) || usb)
            QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::NoAccess, 30000);
        // Lets go of what is still held, so no pressed button or key carries over to the next
        // case. The button is a child of the window, so it may be touched only while the window
        // exists.
        if (window) {
            if (button)
                QTest::mouseRelease(button, Qt::LeftButton);
            else
                sendJogKey(window, QEvent::KeyRelease, Qt::Key_F9, Qt::AltModifier);
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(ManualControlJogTest)
#include "tst_manualcontroljog.moc"
