// test-display: xvfb
// test-labels: integration gui slow
// test-timeout: 900
// test-libs: tarvel_app
#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "framework/commandlog.h"
#include "framework/fakedrive.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"
#include "motion/ui/customdial.h"
#include "motion/ui/devicetable.h"
#include "motion/ui/joystickmotioncontrol.h"
#include "motion/ui/manualcontrol.h"
#include "motion/ui/manualcontroltiles.h"
#include "motion/ui/motionpanel.h"
#include "motion/ui/motiontile.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QGroupBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Drive parameters (map 1, port 502) and the command words of the drive's
// command block.
enum { StopKeyDrivePosition = 2025, StopKeyDriveCommandBlock = 7204 };
enum { StopKeyDriveMove = 10, StopKeyDriveQuickStop = 11 };

quint16 stopKeyCommandWord()
{
    return quint16(FakeDrive::parameterRegister(StopKeyDriveCommandBlock) + 4);
}
// The command words the drive was sent since it last cleared its record.
QVector<qint32> commandWords(const FakeDrive &drive)
{
    QVector<qint32> words;
    for (const QVector<qint32> &write : drive.writesAt(stopKeyCommandWord()))
        words.append(write.value(0));
    return words;
}

// A Space as the display delivers it to the window: the shortcut override
// and the key event go to the window's focus widget.
void space(QWidget *window, QEvent::Type type, bool autoRepeat = false)
{
    qt_handleKeyEvent(window->windowHandle(), type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                      autoRepeat);
    QCoreApplication::processEvents();
}
// A Space pressed and released; held: auto-repeated a few times between.
void pressSpace(QWidget *window, bool held)
{
    space(window, QEvent::KeyPress);
    for (int i = 0; held && i < 3; ++i) {
        space(window, QEvent::KeyRelease, true);
        space(window, QEvent::KeyPress, true);
    }
    space(window, QEvent::KeyRelease);
}

void clickName(DeviceTable *table, Device *device)
{
    const int row = table->rowOf(device);
    table->scrollToItem(table->item(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(row, 0)).center());
}
} // namespace

// Space stops wherever the focus is inside a window that moves machinery,
// on a real drive link: a back end with its show server on a worker thread
// drives a fake drive ("Drive A"), a rigger's front end holds the manual
// control window ("Device Setup") or the desk window. With the drive
// moving and the focus on each kind of widget of the window, a Space (held
// or not) sends the window's stop, the drive gets its quick stop, and no
// widget takes the key: no move, step, copy or reset is sent, no field
// gets a blank, no box toggles.
class ManualControlStopKeyTest : public QObject
{
    Q_OBJECT

    static constexpr const char *Rigger = "rigger";

    const QHostAddress m_address{QStringLiteral("127.0.35.91")};
    FakeDrive m_drive{QStringLiteral("127.0.35.92")};
    QTemporaryDir m_dir;
    AppProperties m_settings;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_front;

    Items *items() const { return m_front->items(); }
    Device *drive() const { return items()->devices()->value(0); }
    quint64 mark() const { return CommandLog::nextMark(*m_worker); }
    // The rigger's commands logged since the mark.
    QStringList commandsSince(quint64 mark) const
    {
        return CommandLog::since(*m_worker, mark, QLatin1String(Rigger));
    }
    // The commands since the mark once at least n are there, and a little
    // after for any extra one.
    QStringList settled(quint64 mark, int n) const
    {
        return CommandLog::settled(*m_worker, mark, QLatin1String(Rigger), n);
    }
    // Since the drive cleared its record: a quick stop, and no move.
    bool stoppedForGood() const
    {
        const QVector<qint32> words = commandWords(m_drive);
        return words.contains(StopKeyDriveQuickStop) && !words.contains(StopKeyDriveMove);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        MotionModbus::setConnectPauseForTests(50);
        BackEndShow::installSimulatorDrivers();
        const QString fakeIp = m_drive.address();
        Device::setDriverFactory([fakeIp](Device *device) {
            Device::Drivers drivers;
            if (device->getSetting(Device::Ip).toString() == fakeIp && !device->isClientMode())
                drivers.link = new MotionModbus(device, fakeIp, 502, 1, 20);
            drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
        QVERIFY(m_drive.start());
        m_drive.setParameter(StopKeyDrivePosition, 1000);
        const quint16 port = TestEnv::freeTcpPort(m_address);
        m_worker.reset(new WorkerBackEnd(0, m_dir.path(),
                                         loopbackServerOptions(m_address, port, m_dir.filePath("backups"))));
        m_worker->run([this] {
            const QJsonArray devices{QJsonObject{{"name", "Drive A"},
                                                 {"uuid", BackEndShow::deviceUuid(0)},
                                                 {"ip", m_drive.address()},
                                                 {"port", 502},
                                                 {"simulation", false}}};
            m_worker->backEnd()->show()->applyNewShow(
                QJsonObject{{"show", QJsonObject{{"items", QJsonObject{{"devices", devices}}},
                                                 {"show_settings", QJsonObject{{"name", "Space"}}}}}});
            Device *device = m_worker->backEnd()->show()->items()->devices()->first();
            device->setSetting(Device::MaxPosition, 5000, false);
            device->setSetting(Device::MinPosition, -1000, false);
        });
        m_worker->start();
        m_front.reset(new LoggedInClient(&m_settings, m_address, port, QLatin1String(Rigger)));
        QTRY_VERIFY_WITH_TIMEOUT(items()->devices()->size() == 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(drive()->position() - 1000) < 1 &&
                                     drive()->getSetting(Device::MaxPosition).toInt() == 5000,
                                 30000);
    }
    void cleanupTestCase()
    {
        m_front.reset();
        m_worker.reset();
        Device::setDriverFactory(nullptr);
    }
    void init()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::Rigger, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_front->link->isConnected(), 30000);
    }

    // "Device Setup": Hoist selected, a position typed and Move clicked;
    // then the focus goes to a widget of the window and Space is pressed.
    void manualControl_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("held");
        const char *const widgets[] = {"moveToPositionButton",
                                       "positionEdit",
                                       "stepEdit",
                                       "stepUpMoveButton",
                                       "upManualButton",
                                       "resetButton",
                                       "stopButton",
                                       "speedEdit",
                                       "groupBoxCustomParameters",
                                       "toggleViewButton",
                                       "CopyDevice",
                                       "deviceTable",
                                       "tile"};
        for (const char *widget : widgets)
            QTest::newRow(widget) << QString::fromLatin1(widget) << false;
        for (const char *widget : {"moveToPositionButton", "positionEdit", "deviceTable", "tile"})
            QTest::addRow("%s, held", widget) << QString::fromLatin1(widget) << true;
    }
    void manualControl()
    {
        QFETCH(QString, focus);
        QFETCH(bool, held);
        ManualControl control(ManualControl::Devices, nullptr, false, nullptr, items());
        control.resize(1700, 700);
        control.show();
        control.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&control, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(control.deviceTable()->rowCount(), 1, 10000);
        auto *move = control.findChild<QPushButton *>(QStringLiteral("moveToPositionButton"));
        auto *position = control.findChild<QLineEdit *>(QStringLiteral("positionEdit"));
        auto *tabs = control.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        auto *box = control.findChild<QGroupBox *>(QStringLiteral("groupBoxCustomParameters"));
        QVERIFY(move && position && tabs && box);

        const bool tile = focus == QLatin1String("tile");
        QWidget *target = nullptr;
        if (tile) {
            QTest::mouseClick(control.findChild<QPushButton *>(QStringLiteral("toggleViewButton")),
                              Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(control.motionPanel()->tiles().size(), 1, 10000);
            MotionTile *hoist = control.motionPanel()->tiles().first();
            QTRY_VERIFY_WITH_TIMEOUT(hoist->isVisible(), 10000);
            QTest::mousePress(hoist, Qt::LeftButton);
            QTest::mouseRelease(hoist, Qt::LeftButton);
            QCOMPARE(control.motionPanel()->selectedTileCount(), 1);
            target = hoist;
        } else {
            clickName(control.deviceTable(), drive());
            QCOMPARE(control.deviceTable()->selectedCellCount(), 1);
        }
        // The operator's move: "Position" page, 4000, "Move".
        tabs->setCurrentIndex(1);
        position->setFocus();
        QTest::keyClicks(position, QStringLiteral("4000"));
        m_drive.clearReceived();
        quint64 from = mark();
        QTest::mouseClick(move, Qt::LeftButton);
        QCOMPARE(settled(from, 1), QStringList{"device-move"});
        QTRY_VERIFY_WITH_TIMEOUT(commandWords(m_drive).contains(StopKeyDriveMove), 30000);

        if (focus == QLatin1String("speedEdit"))
            box->setChecked(true);
        if (focus == QLatin1String("stepEdit") || focus == QLatin1String("stepUpMoveButton"))
            tabs->setCurrentIndex(2);
        if (focus == QLatin1String("upManualButton"))
            tabs->setCurrentIndex(0);
        if (focus == QLatin1String("CopyDevice"))
            control.findChild<QTabWidget *>(QStringLiteral("globalTabWidget"))->setCurrentIndex(1);
        if (!target)
            target = control.findChild<QWidget *>(focus);
        QVERIFY(target);
        if (focus != QLatin1String("moveToPositionButton"))
            target->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), target, 10000);
        const QString typed = position->text();
        const bool checked = box->isChecked();

        m_drive.clearReceived();
        from = mark();
        pressSpace(&control, held);
        // The window's stop and nothing else; the drive stops and gets no
        // further move.
        QCOMPARE(settled(from, 1), QStringList{"items-stop-all"});
        QTRY_VERIFY_WITH_TIMEOUT(stoppedForGood(), 30000);
        QTest::qWait(500);
        QVERIFY(stoppedForGood());
        QCOMPARE(position->text(), typed);
        QCOMPARE(box->isChecked(), checked);
        QCOMPARE(items()->devices()->size(), 1);
        QCOMPARE(QApplication::focusWidget(), target);
        QCOMPARE(control.heldJog(), ManualControl::HeldJog::None);
    }

    // The desk window's device panel, the drive moved by another station:
    // Space with the focus on the panel's dial, a tile or the window's tab
    // bar stops the panel's tiles.
    void desk_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("dial") << "speeddial";
        QTest::newRow("tile") << "tile";
        QTest::newRow("tab bar") << "tab bar";
    }
    void desk()
    {
        QFETCH(QString, focus);
        JoystickMotionControl desk(items(), m_front->mirror->showSettings(), nullptr, false);
        desk.resize(1100, 700);
        desk.show();
        desk.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&desk, 10000));
        MotionPanel *panel = desk.deviceTiles()->motionPanel();
        QTRY_COMPARE_WITH_TIMEOUT(panel->tiles().size(), 1, 10000);
        // A selected tile shows the dials.
        panel->tiles().first()->setSelected(true);
        QWidget *target = nullptr;
        if (focus == QLatin1String("tile"))
            target = panel->tiles().first();
        else if (focus == QLatin1String("tab bar"))
            target = desk.findChild<QTabBar *>();
        else
            target = desk.deviceTiles()->findChild<CustomDial *>(focus);
        QVERIFY(target);
        target->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), target, 10000);

        m_drive.clearReceived();
        m_worker->run([this] {
            m_worker->backEnd()->show()->items()->devices()->first()->move(QUuid(), 4000, 500, 500, 500, 0,
                                                                           false, false);
        });
        QTRY_VERIFY_WITH_TIMEOUT(commandWords(m_drive).contains(StopKeyDriveMove), 30000);
        m_drive.clearReceived();
        const quint64 from = mark();
        pressSpace(&desk, false);
        QCOMPARE(settled(from, 1), QStringList{"device-stop"});
        QTRY_VERIFY_WITH_TIMEOUT(commandWords(m_drive).contains(StopKeyDriveQuickStop), 30000);
        QVERIFY(!commandWords(m_drive).contains(StopKeyDriveMove));
        QCOMPARE(QApplication::focusWidget(), target);
    }
};

QTEST_MAIN(ManualControlStopKeyTest)
#include "tst_manualcontrolstopkey.moc"
