// test-display: xvfb
// test-labels: integration gui slow
// test-timeout: 900
// test-libs: tarvel_app
#include "core/labjack.h"
#include "core/prompt.h"
#include "core/ui/qtprompt.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/ui/cuetree.h"
#include "cues/ui/playbackholder.h"
#include "cues/ui/playbackwidget.h"
#include "cues/ui/timerview.h"
#include "desktop/showstopkey.h"
#include "framework/commandlog.h"
#include "framework/fakedrive.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"
#include "motion/ui/devicetable.h"
#include "motion/ui/manualcontrol.h"
#include "platform/labjack/labjackdriver.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {
// Drive parameters (map 1, port 502) and the command words of the drive's
// command block.
enum { SpaceDrivePosition = 2025, SpaceDriveCommandBlock = 7204 };
enum { SpaceDriveMove = 10, SpaceDriveQuickStop = 11 };

QVector<qint32> commandWords(const FakeDrive &drive)
{
    QVector<qint32> words;
    for (const QVector<qint32> &write :
         drive.writesAt(quint16(FakeDrive::parameterRegister(SpaceDriveCommandBlock) + 4)))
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
void pressSpace(QWidget *window, bool held)
{
    space(window, QEvent::KeyPress);
    for (int i = 0; held && i < 3; ++i) {
        space(window, QEvent::KeyRelease, true);
        space(window, QEvent::KeyPress, true);
    }
    space(window, QEvent::KeyRelease);
}

// The Qt dialogs, as the programs install them, for the length of a test.
class InstalledDialogs final
{
public:
    InstalledDialogs() : m_previous(Prompt::install(&m_dialogs)) {}
    ~InstalledDialogs() { Prompt::install(m_previous); }

private:
    QtPrompt m_dialogs;
    Prompt *m_previous = nullptr;
};
} // namespace

// The program's stop key on the real windows over the show link: a back
// end with its show server on a worker thread drives a fake drive ("Drive
// A"); a designer's front end with the program's filter (ShowStopKey) holds
// the playbacks window and "Device Setup". With the drive moving, a Space
// wherever the focus is (▶ after its click, the cue box, the history, ■; a
// message box of the program) sends one "items-stop-all" and nothing else,
// the drive gets its quick stop and no further move, and no widget takes
// the key. A button pressed with nothing selected says so in the window,
// never in a box.
class ShowStopKeyTest : public QObject
{
    Q_OBJECT

    static constexpr const char *User = "designer";

    const QHostAddress m_address{QStringLiteral("127.0.36.91")};
    FakeDrive m_drive{QStringLiteral("127.0.36.92")};
    QTemporaryDir m_dir;
    AppProperties m_settings;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_front;

    Items *items() const { return m_front->items(); }
    Device *drive() const { return items()->devices()->value(0); }
    Playback *playback() const { return m_front->mirror->pbHolder()->playbacks().at(0); }

    quint64 mark() const { return CommandLog::nextMark(*m_worker); }
    // The user's commands logged since the mark.
    QStringList commandsSince(quint64 mark) const
    {
        return CommandLog::since(*m_worker, mark, QLatin1String(User));
    }
    // The commands since the mark once at least n are there, and a little
    // after for any extra one.
    QStringList settled(quint64 mark, int n) const
    {
        return CommandLog::settled(*m_worker, mark, QLatin1String(User), n);
    }
    bool stoppedForGood() const
    {
        const QVector<qint32> words = commandWords(m_drive);
        return words.contains(SpaceDriveQuickStop) && !words.contains(SpaceDriveMove);
    }
    // The back end moves the drive (another station's move).
    void moveDrive()
    {
        m_drive.clearReceived();
        m_worker->run([this] {
            m_worker->backEnd()->show()->items()->devices()->first()->move(QUuid(), 4000, 500, 500, 500, 0,
                                                                           false, false);
        });
        QTRY_VERIFY_WITH_TIMEOUT(commandWords(m_drive).contains(SpaceDriveMove), 30000);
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
        m_drive.setParameter(SpaceDrivePosition, 1000);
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
        m_front.reset(new LoggedInClient(&m_settings, m_address, port, QLatin1String(User)));
        QTRY_VERIFY_WITH_TIMEOUT(items()->devices()->size() == 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(drive()->position() - 1000) < 1 &&
                                     drive()->getSetting(Device::MaxPosition).toInt() == 5000,
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::Designer, 30000);
        // The program's stop key, as the desktop programs install it.
        QVERIFY(ShowStopKey::install(m_front->mirror.get()));
        QCOMPARE(ShowStopKey::install(m_front->mirror.get()), ShowStopKey::install(m_front->mirror.get()));

        // A cue that moves the drive to 4000, loaded into playback 1.
        SimpleCue *cues = m_front->mirror->simpleCue();
        cues->addCue(true, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(cues->topCueCount(), 1, 30000);
        Cue *cue = cues->topCueAt(0);
        cue->setDeviceTargetValue(drive(), Target::Position, 4000, true);
        QTRY_VERIFY_WITH_TIMEOUT(cue->deviceTarget(drive()), 30000);
        cue->setName(QStringLiteral("Fly Out"), true);
        QTRY_COMPARE_WITH_TIMEOUT(cue->name(), QStringLiteral("Fly Out"), 30000);
        playback()->setMasterCue(cue, true);
        QTRY_COMPARE_WITH_TIMEOUT(playback()->masterCue(), cue, 30000);
    }
    void cleanupTestCase()
    {
        m_front.reset();
        m_worker.reset();
        Device::setDriverFactory(nullptr);
    }
    void init()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_front->link->isConnected(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::Designer, 30000);
    }

    // "Playbacks": ▶ clicked, the cue moves the drive; the focus stays on
    // ▶ or goes to another widget of the panel, and Space is pressed.
    void playbacks_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("held");
        for (const char *focus : {"playButton", "cueSelectBox", "cueTextInfo", "stopButton", "panel"}) {
            QTest::newRow(focus) << QString(focus) << false;
            QTest::addRow("%s, held", focus) << QString(focus) << true;
        }
    }
    void playbacks()
    {
        QFETCH(QString, focus);
        QFETCH(bool, held);
        LabJack desk(std::unique_ptr<LabJackDriver>(), nullptr);
        PlaybackHolder holder;
        holder.setPBHolder(m_front->mirror->pbHolder(), m_front->mirror->simpleCue(),
                           m_front->mirror->timeCue(), &desk);
        holder.resize(1000, 700);
        holder.show();
        holder.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&holder, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(holder.visibleCount() >= 1, 10000);
        PlaybackWidget *panel = holder.panels().at(0);
        auto *play = panel->findChild<QPushButton *>(QStringLiteral("playButton"));
        auto *stop = panel->findChild<QPushButton *>(QStringLiteral("stopButton"));
        auto *box = panel->findChild<QComboBox *>(QStringLiteral("cueSelectBox"));
        auto *history = panel->findChild<QTextEdit *>(QStringLiteral("cueTextInfo"));
        QVERIFY(play && stop && box && history);
        QTRY_VERIFY_WITH_TIMEOUT(play->isVisible() && box->count() >= 1, 30000);

        // The operator's play, with the mouse: ▶ keeps the focus.
        m_drive.clearReceived();
        quint64 from = mark();
        QTest::mouseClick(play, Qt::LeftButton);
        QCOMPARE(settled(from, 1), QStringList{"playback-play"});
        QTRY_VERIFY_WITH_TIMEOUT(commandWords(m_drive).contains(SpaceDriveMove), 30000);
        QWidget *target = focus == QLatin1String("panel") ? static_cast<QWidget *>(panel)
                                                          : panel->findChild<QWidget *>(focus);
        QVERIFY(target);
        if (focus == QLatin1String("panel"))
            target->setFocusPolicy(Qt::StrongFocus);
        if (focus != QLatin1String("playButton"))
            target->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), target, 10000);
        const int boxIndex = box->currentIndex();
        const QString historyText = history->toPlainText();

        m_drive.clearReceived();
        from = mark();
        pressSpace(&holder, held);
        // The program's stop and nothing else: no pause, play or stop of
        // the playback; the drive stops and gets no further move.
        QCOMPARE(settled(from, 1), QStringList{"items-stop-all"});
        QTRY_VERIFY_WITH_TIMEOUT(stoppedForGood(), 30000);
        QTest::qWait(500);
        QVERIFY(stoppedForGood());
        QVERIFY(!box->view()->isVisible());
        QCOMPARE(box->currentIndex(), boxIndex);
        // The history gains the reason of the stop and no press of the
        // playback's own buttons (newest first).
        const QString now = history->toPlainText().trimmed();
        QVERIFY2(now.endsWith(historyText.trimmed()), qPrintable(now));
        const QString added = now.left(now.size() - historyText.trimmed().size());
        QVERIFY2(added.contains(QLatin1String("Fly Out interrupted: stop all")), qPrintable(added));
        QVERIFY2(!added.contains(QLatin1String("Pressed")), qPrintable(added));
        QCOMPARE(QApplication::focusWidget(), target);

        // Ready for the next row: the playback stopped.
        stop->click();
        QTRY_COMPARE_WITH_TIMEOUT(playback()->status(), int(Utils::PlaybackStopped), 30000);
    }

    // The timer view (its play button, its reference field) and the cue
    // tree, the drive moved by another station: Space stops the show and
    // plays, types or renames nothing.
    void timerAndCueTree_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("timer play") << "playButton";
        QTest::newRow("timer reference box") << "groupBox";
        QTest::newRow("timer reference") << "newTimeEdit";
        QTest::newRow("cue tree") << "cueTree";
    }
    void timerAndCueTree()
    {
        QFETCH(QString, focus);
        std::unique_ptr<QWidget> window;
        QWidget *target = nullptr;
        if (focus == QLatin1String("cueTree")) {
            auto *tree = new CueTree;
            window.reset(tree);
            tree->setSimpleCue(m_front->mirror->simpleCue(), QUuid());
            QCOMPARE(tree->topLevelItemCount(), 1);
            tree->setCurrentItem(tree->topLevelItem(0));
            target = tree;
        } else {
            window.reset(new TimerView(m_front->mirror->timerEngine()));
            target = window->findChild<QWidget *>(focus);
            // The reference field is open while its box is ticked.
            if (focus == QLatin1String("newTimeEdit"))
                window->findChild<QGroupBox *>(QStringLiteral("groupBox"))->setChecked(true);
        }
        QVERIFY(target);
        window->resize(600, 500);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get(), 10000));
        target->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), target, 10000);
        auto *edit = qobject_cast<QLineEdit *>(target);
        const QString typed = edit ? edit->text() : QString();
        auto *box = qobject_cast<QGroupBox *>(target);
        const bool ticked = box && box->isChecked();
        moveDrive();
        m_drive.clearReceived();
        const quint64 from = mark();
        pressSpace(window.get(), false);
        QCOMPARE(settled(from, 1), QStringList{"items-stop-all"});
        QTRY_VERIFY_WITH_TIMEOUT(stoppedForGood(), 30000);
        if (edit)
            QCOMPARE(edit->text(), typed);
        if (box)
            QCOMPARE(box->isChecked(), ticked);
        QCOMPARE(m_front->mirror->simpleCue()->topCueAt(0)->name(), QStringLiteral("Fly Out"));
    }

    // A cue renamed in place: the name is text, Space types a space there
    // and sends nothing.
    void cueTreeRenameTypesASpace()
    {
        CueTree tree;
        tree.setSimpleCue(m_front->mirror->simpleCue(), QUuid());
        tree.resize(400, 300);
        tree.show();
        tree.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tree, 10000));
        QTreeWidgetItem *row = tree.topLevelItem(0);
        QVERIFY(row);
        tree.setCurrentItem(row);
        tree.editItem(row, 0);
        QLineEdit *editor = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(editor = tree.findChild<QLineEdit *>(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(editor), 10000);
        editor->end(false);
        const quint64 from = mark();
        pressSpace(&tree, false);
        QCOMPARE(editor->text(), QStringLiteral("Fly Out "));
        QTest::qWait(700);
        QCOMPARE(commandsSince(from), QStringList());
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    // "Device Setup" with nothing selected, the drive moved by another
    // station: Move says "No device selected" in the window and opens no
    // box, so the next Space is the stop. With the drive selected, the
    // removal question is a box of the program: Space there stops too and
    // answers nothing.
    void deviceSetupNotices_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Move, nothing selected") << "moveToPositionButton";
        QTest::newRow("Copy, nothing selected") << "CopyDevice";
        QTest::newRow("Remove question") << "removeDevice";
    }
    void deviceSetupNotices()
    {
        QFETCH(QString, button);
        InstalledDialogs dialogs;
        ManualControl control(ManualControl::Devices, nullptr, false, nullptr, items());
        control.resize(1700, 700);
        control.show();
        control.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&control, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(control.deviceTable()->rowCount(), 1, 10000);
        auto *pushButton = control.findChild<QPushButton *>(button);
        QVERIFY(pushButton);
        const bool question = button == QLatin1String("removeDevice");
        if (question) {
            DeviceTable *table = control.deviceTable();
            const int row = table->rowOf(drive());
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                              table->visualRect(table->model()->index(row, 0)).center());
            QCOMPARE(table->selectedCellCount(), 1);
        }
        if (button == QLatin1String("moveToPositionButton")) {
            control.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
            control.findChild<QLineEdit *>(QStringLiteral("positionEdit"))->setText(QStringLiteral("2000"));
        } else {
            control.findChild<QTabWidget *>(QStringLiteral("globalTabWidget"))->setCurrentIndex(1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(pushButton->isVisible(), 10000);
        moveDrive();
        m_drive.clearReceived();
        const quint64 from = mark();

        // Whatever box opens gets the Space, then is closed with Escape.
        QStringList boxes;
        QStringList sentInBox;
        QTimer watch;
        watch.setInterval(100);
        connect(&watch, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            watch.stop();
            auto *messageBox = qobject_cast<QMessageBox *>(modal);
            boxes << (messageBox ? messageBox->text() : modal->objectName());
            pressSpace(modal, false);
            sentInBox = settled(from, 1);
            boxes << QString::fromLatin1(modal->isVisible() ? "still open" : "closed");
            if (modal->isVisible())
                QTest::keyClick(modal, Qt::Key_Escape);
        });
        watch.start();
        pushButton->click();
        watch.stop();

        if (question) {
            // The question took the Space as the stop and stayed open; Escape
            // answered it: nothing removed.
            QCOMPARE(boxes.size(), 2);
            QCOMPARE(boxes.last(), QStringLiteral("still open"));
            QCOMPARE(sentInBox, QStringList{"items-stop-all"});
            QTRY_VERIFY_WITH_TIMEOUT(stoppedForGood(), 30000);
            QCOMPARE(settled(from, 1), QStringList{"items-stop-all"});
            QCOMPARE(items()->devices()->size(), 1);
            return;
        }
        // No box: the notice is a line of the window, and Space stops.
        QCOMPARE(boxes, QStringList());
        QCOMPARE(control.notice(), QStringLiteral("No device selected"));
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&control));
        pushButton->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(pushButton), 10000);
        pressSpace(&control, false);
        QCOMPARE(settled(from, 1), QStringList{"items-stop-all"});
        QTRY_VERIFY_WITH_TIMEOUT(stoppedForGood(), 30000);
        QCOMPARE(items()->devices()->size(), 1);
    }
};

QTEST_MAIN(ShowStopKeyTest)
#include "tst_showstopkey.moc"
