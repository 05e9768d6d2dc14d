// test-display: xvfb
// test-labels: integration gui slow
// test-timeout: 900
// test-libs: tarvel_app tarvel_motion_ui
#include "core/appproperties.h"
#include "core/labjack.h"
#include "core/utils.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/ui/playbackholder.h"
#include "cues/ui/playbackwidget.h"
#include "framework/commandlog.h"
#include "framework/fakedrive.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/testenv.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"
#include "motion/ui/constructtable.h"
#include "motion/ui/devicetable.h"
#include "motion/ui/manualcontrol.h"
#include "platform/labjack/labjackdriver.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
constexpr int kWait = 30000; // ms; generous bound on a loaded machine
constexpr int kHoists = 4;
// Drive parameters (map 1, port 502) and the command words of the drive's
// command block.
enum { DrivePosition = 2025, DriveCommandBlock = 7204 };
enum { DriveMove = 10, DriveQuickStop = 11 };

// The command words the drive was sent since it last cleared its record.
QVector<qint32> commandWords(const FakeDrive &drive)
{
    QVector<qint32> words;
    const quint16 word = quint16(FakeDrive::parameterRegister(DriveCommandBlock) + 4);
    for (const QVector<qint32> &write : drive.writesAt(word))
        words.append(write.value(0));
    return words;
}
// Whether the drive was sent a move to that position since it last cleared
// its record (the block's values: decel, accel, speed, position).
bool movedTo(const FakeDrive &drive, int position)
{
    for (const QVector<qint32> &write : drive.writesAt(FakeDrive::parameterRegister(DriveCommandBlock))) {
        if (!write.isEmpty() && write.last() == position)
            return true;
    }
    return false;
}

// A key as the display delivers it to the window's focus widget.
void key(QWidget *window, QEvent::Type type, int code, const QString &text = QString())
{
    qt_handleKeyEvent(window->windowHandle(), type, code, Qt::NoModifier, text, false);
    QCoreApplication::processEvents();
}

void clickCell(QTableWidget *table, int row, int column)
{
    table->scrollToItem(table->item(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(row, column)).center());
}

bool shows(const QPushButton *button, const char *iconPath)
{
    return button->icon().pixmap(16).toImage() == QIcon(QLatin1String(iconPath)).pixmap(16).toImage();
}
} // namespace

// The 3D demo show on a back end with its show server on a worker thread,
// every hoist on a fake drive ("Hoist 1" .. "Hoist 4", 127.0.58.11 ..
// .14, each at 0 mm until the test reports another position), and a
// rigger's front end with the real windows over the show link: the
// playbacks, "Device Setup" and "Object Setup".
//
// - A stop that interrupts a playing cue ends the play: the stop reaches
//   the drives and nothing else goes out, the playback shows stopped (title,
//   play icon), its log says why, and the next play starts the cue again.
// - A cue that ends gives its hoists back at once: the first jog moves.
//   A jog of a hoist a cue drives is refused and the window says why.
// - "Object Setup" names the hoist of each object, moves an object by its
//   axis cell and says why a move of another cell does nothing.
class DemoStopsTest : public QObject
{
    Q_OBJECT

    static constexpr const char *Rigger = "rigger";

    const QHostAddress m_address{QStringLiteral("127.0.58.10")};
    std::vector<std::unique_ptr<FakeDrive>> m_drives;
    QTemporaryDir m_dir;
    AppProperties m_settings;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_front;
    std::unique_ptr<LabJack> m_desk;
    std::unique_ptr<PlaybackHolder> m_playbacks;

    Items *items() const { return m_front->items(); }
    FakeDrive &drive(int hoist) const { return *m_drives.at(size_t(hoist)); }
    Playback *backEndPlayback(int number) const
    {
        return m_worker->backEnd()->show()->pbHolder()->playbacks().at(number - 1);
    }
    QStringList history(int number) const
    {
        QStringList lines;
        m_worker->run([&] { lines = backEndPlayback(number)->history(); });
        return lines;
    }
    int backEndStatus(int number) const
    {
        int status = -1;
        m_worker->run([&] { status = backEndPlayback(number)->status(); });
        return status;
    }
    Playback *mirrorPlayback(int number) const
    {
        return m_front->mirror->pbHolder()->playbacks().at(number - 1);
    }
    PlaybackWidget *panel(int number) const { return m_playbacks->panels().at(number - 1); }
    QPushButton *playButton(int number) const
    {
        return panel(number)->findChild<QPushButton *>(QStringLiteral("playButton"));
    }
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
    void clearDrives()
    {
        for (auto &fake : m_drives)
            fake->clearReceived();
    }
    // Every hoist reports positions towards the given one, in steps of at
    // most 100 mm that the front end shows before the next (the group of
    // Hoist 1 and Hoist 2 stops both when they are more than 300 mm apart).
    bool placeHoists(int position)
    {
        int at = m_drives.front()->parameter(DrivePosition);
        do {
            at += qBound(-100, position - at, 100);
            for (auto &fake : m_drives)
                fake->setParameter(DrivePosition, at);
            const bool shown = QTest::qWaitFor(
                [&] {
                    for (int i = 0; i < kHoists; ++i) {
                        if (qAbs(items()->devices()->at(i)->position() - at) > 1)
                            return false;
                    }
                    return true;
                },
                kWait);
            if (!shown)
                return false;
        } while (at != position);
        return true;
    }
    // The status texts of the device table (column 1 of each row).
    bool anyControlled(DeviceTable *table) const
    {
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column) {
                const QTableWidgetItem *cell = table->item(row, column);
                if (cell && cell->text().contains(QLatin1String("Controlled by")))
                    return true;
            }
        }
        return false;
    }
    void showWindow(QWidget *window)
    {
        window->resize(1700, 700);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window, 10000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        MotionModbus::setConnectPauseForTests(50);
        BackEndShow::installSimulatorDrivers();
        QStringList fakeIps;
        for (int i = 0; i < kHoists; ++i) {
            m_drives.push_back(std::make_unique<FakeDrive>(QStringLiteral("127.0.58.%1").arg(11 + i)));
            QVERIFY(m_drives.back()->start());
            m_drives.back()->setParameter(DrivePosition, 0);
            fakeIps << m_drives.back()->address();
        }
        Device::setDriverFactory([fakeIps](Device *device) {
            Device::Drivers drivers;
            const QString ip = device->getSetting(Device::Ip).toString();
            if (fakeIps.contains(ip) && !device->isClientMode())
                drivers.link = new MotionModbus(device, ip, 502, 1, 20);
            drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });

        // The demo as shipped, its hoists on the fake drives.
        QFile file(qEnvironmentVariable("TARVEL_SOURCE_DIR") + QStringLiteral("/resources/demo/demo3d.kx"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject show = QJsonDocument::fromJson(file.readAll()).object();
        QJsonObject showItems = show.value("items").toObject();
        QJsonArray devices = showItems.value("devices").toArray();
        QCOMPARE(devices.size(), kHoists);
        for (int i = 0; i < kHoists; ++i) {
            QJsonObject device = devices.at(i).toObject();
            device.insert("ip", fakeIps.at(i));
            device.insert("simulation", false);
            devices.replace(i, device);
        }
        showItems.insert("devices", devices);
        show.insert("items", showItems);

        const quint16 port = TestEnv::freeTcpPort(m_address);
        m_worker.reset(new WorkerBackEnd(0, m_dir.path(),
                                         loopbackServerOptions(m_address, port, m_dir.filePath("backups"))));
        m_worker->run([&] { m_worker->backEnd()->show()->applyNewShow(QJsonObject{{"show", show}}); });
        m_worker->start();
        m_front.reset(new LoggedInClient(&m_settings, m_address, port, QLatin1String(Rigger)));
        QTRY_VERIFY_WITH_TIMEOUT(items()->devices()->size() == kHoists && items()->constructs()->size() == 4,
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(mirrorPlayback(1)->masterCue() && mirrorPlayback(2)->masterCue(), kWait);
        QVERIFY(placeHoists(0));

        m_desk.reset(new LabJack(std::unique_ptr<LabJackDriver>(), nullptr));
        m_playbacks.reset(new PlaybackHolder);
        m_playbacks->setPBHolder(m_front->mirror->pbHolder(), m_front->mirror->simpleCue(),
                                 m_front->mirror->timeCue(), m_desk.get());
        m_playbacks->resize(1000, 700);
        m_playbacks->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_playbacks->visibleCount() >= 2, kWait);
    }
    void cleanupTestCase()
    {
        m_playbacks.reset();
        m_desk.reset();
        m_front.reset();
        m_worker.reset();
        Device::setDriverFactory(nullptr);
    }
    void init()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::Rigger, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_front->link->isConnected(), kWait);
        // Whatever an earlier test left playing is stopped (STOP).
        for (int number : {1, 2}) {
            if (backEndStatus(number) != Utils::PlaybackStopped)
                panel(number)->stop();
            QTRY_COMPARE_WITH_TIMEOUT(backEndStatus(number), int(Utils::PlaybackStopped), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(mirrorPlayback(number)->status(), int(Utils::PlaybackStopped), kWait);
        }
        QVERIFY(placeHoists(0));
    }

    // The act runs (its first cue moves Hoist 1 and Hoist 2); a stop from
    // "Device Setup" (Space, its stop button) or of one hoist ends the play.
    void stopEndsThePlay_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("why");
        QTest::newRow("Space") << "space"
                               << "items-stop-all"
                               << "stop all";
        QTest::newRow("stop button") << "button"
                                     << "items-stop-all"
                                     << "stop all";
        QTest::newRow("one hoist") << "device"
                                   << "device-stop"
                                   << "Hoist 2 stopped";
    }
    void stopEndsThePlay()
    {
        QFETCH(QString, stop);
        QFETCH(QString, command);
        QFETCH(QString, why);
        ManualControl setup(ManualControl::Devices, nullptr, false, nullptr, items());
        showWindow(&setup);
        QTRY_COMPARE_WITH_TIMEOUT(setup.deviceTable()->rowCount(), kHoists, 10000);
        const QString act = mirrorPlayback(1)->masterCue()->name();

        clearDrives();
        quint64 from = mark();
        QTest::mouseClick(playButton(1), Qt::LeftButton);
        QCOMPARE(settled(from, 1), QStringList{"playback-play"});
        QTRY_VERIFY_WITH_TIMEOUT(
            commandWords(drive(0)).contains(DriveMove) && commandWords(drive(1)).contains(DriveMove), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(mirrorPlayback(1)->status(), int(Utils::PlaybackPlaying), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shows(playButton(1), ":/images/pause.png"), kWait);

        setup.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&setup, 10000));
        clearDrives();
        from = mark();
        if (stop == QLatin1String("space")) {
            key(&setup, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
            key(&setup, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
        } else if (stop == QLatin1String("button")) {
            QTest::mouseClick(setup.findChild<QPushButton *>(QStringLiteral("stopButton")), Qt::LeftButton);
        } else {
            items()->devices()->at(1)->stop(QUuid(), true);
        }
        // The stop and nothing else: the hoists get their quick stops and
        // no move.
        QCOMPARE(settled(from, 1), QStringList{command});
        QTRY_VERIFY_WITH_TIMEOUT(commandWords(drive(0)).contains(DriveQuickStop) &&
                                     commandWords(drive(1)).contains(DriveQuickStop),
                                 kWait);
        QTest::qWait(500);
        for (int i = 0; i < kHoists; ++i)
            QVERIFY2(!commandWords(drive(i)).contains(DriveMove), qPrintable(QString::number(i)));

        // The playback shows stopped, and its log says why.
        QTRY_COMPARE_WITH_TIMEOUT(backEndStatus(1), int(Utils::PlaybackStopped), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(history(1).contains(act + QStringLiteral(" interrupted: ") + why), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(mirrorPlayback(1)->status(), int(Utils::PlaybackStopped), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            mirrorPlayback(1)->history().contains(act + QStringLiteral(" interrupted: ") + why), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shows(playButton(1), ":/images/play.png"), kWait);
        const auto *title = panel(1)->findChild<QLabel *>(QStringLiteral("playbackLabel"));
        QVERIFY(!title->styleSheet().contains(QLatin1String("green")));

        // The next play plays the act again.
        clearDrives();
        from = mark();
        QTest::mouseClick(playButton(1), Qt::LeftButton);
        QCOMPARE(settled(from, 1), QStringList{"playback-play"});
        QCOMPARE(history(1).count(QStringLiteral("Pressed PAUSE")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(movedTo(drive(0), 9000) && movedTo(drive(1), 9000), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(backEndStatus(1), int(Utils::PlaybackPlaying), kWait);

        // Stopped for the next row.
        panel(1)->stop();
        QTRY_COMPARE_WITH_TIMEOUT(backEndStatus(1), int(Utils::PlaybackStopped), kWait);
    }

    // "Reset" (playback 2) brings every hoist from 500 to 0; once the
    // drives report 0 it is done, and no hoist stays controlled: F9 on
    // Hoist 3 moves it at the first try. While the act drives Hoist 1, its
    // jog is refused and the window says why.
    void firstJogAfterACue()
    {
        ManualControl setup(ManualControl::Devices, nullptr, false, nullptr, items());
        showWindow(&setup);
        DeviceTable *table = setup.deviceTable();
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), kHoists, 10000);
        QVERIFY(placeHoists(500));
        clearDrives();
        QTest::mouseClick(playButton(2), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(movedTo(drive(2), 0), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(anyControlled(table), kWait);
        QVERIFY(placeHoists(0));
        const QString reset = mirrorPlayback(2)->masterCue()->name();
        QTRY_VERIFY2_WITH_TIMEOUT(history(2).join('\n').contains(reset + QStringLiteral(" is Done")),
                                  qPrintable(history(2).join('\n')), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!anyControlled(table), kWait);

        clickCell(table, table->rowOf(items()->devices()->at(2)), 0);
        QCOMPARE(table->selectedCellCount(), 1);
        clearDrives();
        quint64 from = mark();
        key(&setup, QEvent::KeyPress, Qt::Key_F9);
        QTRY_VERIFY_WITH_TIMEOUT(commandWords(drive(2)).contains(DriveMove), kWait);
        key(&setup, QEvent::KeyRelease, Qt::Key_F9);
        QCOMPARE(settled(from, 2), (QStringList{"device-move", "items-stop-all"}));
        QTRY_VERIFY_WITH_TIMEOUT(commandWords(drive(2)).contains(DriveQuickStop), kWait);
        QVERIFY(setup.notice().isEmpty());

        // The act drives Hoist 1 (through the truss): its jog is refused.
        QTest::mouseClick(playButton(1), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(movedTo(drive(0), 9000), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(anyControlled(table), kWait);
        clickCell(table, table->rowOf(items()->devices()->at(0)), 0);
        clearDrives();
        from = mark();
        key(&setup, QEvent::KeyPress, Qt::Key_F9);
        QCOMPARE(setup.notice(),
                 QStringLiteral("Hoist 1 is controlled by Truss: the move is refused until it is stopped"));
        QVERIFY(setup.findChild<QLabel *>(QStringLiteral("noticeLabel"))->isVisible());
        key(&setup, QEvent::KeyRelease, Qt::Key_F9);
        QCOMPARE(settled(from, 1), QStringList{"items-stop-all"});
        QTRY_VERIFY_WITH_TIMEOUT(commandWords(drive(0)).contains(DriveQuickStop), kWait);
        QVERIFY(!commandWords(drive(0)).contains(DriveMove));
        QTRY_COMPARE_WITH_TIMEOUT(backEndStatus(1), int(Utils::PlaybackStopped), kWait);
    }

    // "Object Setup": "Box Load" names its hoist; Move with its name cell
    // selected says what to select and sends nothing; with its Z cell it
    // moves Hoist 3, and F9 jogs it.
    void objectSetup()
    {
        ManualControl setup(ManualControl::Constructs, nullptr, false, nullptr, items());
        showWindow(&setup);
        ConstructTable *table = setup.constructTable();
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 4, 10000);
        Construct *box = nullptr;
        for (Construct *construct : *items()->constructs()) {
            if (construct->getSetting(0).toString() == QLatin1String("Box Load"))
                box = construct;
        }
        QVERIFY(box);
        const int row = table->rowOf(box);
        constexpr int NameColumn = 0, ZColumn = 3, DevicesColumn = 9;
        QTRY_COMPARE_WITH_TIMEOUT(table->item(row, DevicesColumn)->text(), QStringLiteral("Hoist 3"), kWait);

        auto *tabs = setup.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        auto *position = setup.findChild<QLineEdit *>(QStringLiteral("positionEdit"));
        auto *move = setup.findChild<QPushButton *>(QStringLiteral("moveToPositionButton"));
        QVERIFY(tabs && position && move);
        tabs->setCurrentIndex(1);
        position->setText(QStringLiteral("1000"));

        clickCell(table, row, NameColumn);
        clearDrives();
        quint64 from = mark();
        QTest::mouseClick(move, Qt::LeftButton);
        QCOMPARE(setup.notice(),
                 QStringLiteral("Box Load does not move: select the cell of the axis to move (Z)"));
        QTest::qWait(700);
        QCOMPARE(commandsSince(from), QStringList());

        clickCell(table, row, ZColumn);
        from = mark();
        QTest::mouseClick(move, Qt::LeftButton);
        QCOMPARE(settled(from, 1), QStringList{"construct-axis-move"});
        QTRY_VERIFY_WITH_TIMEOUT(movedTo(drive(2), 1000), kWait);
        QVERIFY(setup.notice().isEmpty());
        clearDrives();
        from = mark();
        key(&setup, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
        key(&setup, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(settled(from, 1), QStringList{"items-stop-all"});
        QTRY_VERIFY_WITH_TIMEOUT(commandWords(drive(2)).contains(DriveQuickStop), kWait);

        clearDrives();
        from = mark();
        key(&setup, QEvent::KeyPress, Qt::Key_F9);
        QTRY_VERIFY_WITH_TIMEOUT(movedTo(drive(2), 16000), kWait);
        key(&setup, QEvent::KeyRelease, Qt::Key_F9);
        QCOMPARE(settled(from, 2), (QStringList{"construct-axis-move", "items-stop-all"}));
        QTRY_VERIFY_WITH_TIMEOUT(commandWords(drive(2)).contains(DriveQuickStop), kWait);
        QVERIFY(setup.notice().isEmpty());
    }
};

QTEST_MAIN(DemoStopsTest)
#include "tst_demostops.moc"
