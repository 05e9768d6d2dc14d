// test-display: xvfb
// test-labels: integration gui slow
// test-timeout: 600
// test-libs: tarvel_app
#include "statustableworld.h"

#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "motion/ui/constructtable.h"
#include "motion/ui/devicetable.h"
#include "motion/ui/grouptable.h"
#include "motion/ui/linktable.h"
#include "motion/ui/manualcontrol.h"
#include "motion/ui/motionpanel.h"
#include "motion/ui/motiontile.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {
// Drives the manual control window with simulated mouse and key events against one running server
// and checks which commands are logged there. The server and its hoists are shared by all tests,
// so a test takes a mark before it acts, reads only what was logged after it, and ends a move it
// started with a release or a stop. A window is opened and made active, hoists are selected by
// clicks on their rows, and keys go straight to the window. A click is aimed at the cell's visible
// rectangle, so the cell is scrolled into view first.
void clickManualCell(QTableWidget *table, int row, int column,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    table->scrollToItem(table->item(row, column));
    const QPoint centre = table->visualRect(table->model()->index(row, column)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, centre);
}

// Delivers the event synchronously to the given widget, whatever has the focus, so the handler has
// run when this returns. The modifiers are only what the event reports: to hold Control, a test
// must send a press of the Control key as well.
void sendKey(QWidget *target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             bool autoRepeat = false)
{
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
}

// Every widget of the window by object name (the form's names are the
// interface of its handlers and style sheets).
template <class T> T *part(QWidget *window, const char *name)
{
    // Searches all descendants and gives null when none has both this name and this type.
    return window->findChild<T *>(QLatin1String(name));
}
} // namespace

// The manual control window on its real widgets, driven by key and mouse
// events, against a real show server: every move and stop is asserted as
// the commands the back end logged from the window's front end.
class ManualControlTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<StatusTableWorld> m_world;

    // Gives a fresh window on the world's items, owned by the caller. Size and activation matter:
    // rows are clicked by position, and a held jog ends when another window becomes active.
    std::unique_ptr<ManualControl> openWindow(int kind)
    {
        auto window = std::make_unique<ManualControl>(kind, nullptr, false, nullptr, m_world->items());
        window->resize(1400, 700);
        window->show();
        window->activateWindow();
        // A window that does not become active within ten seconds only leaves a warning in the
        // output; the test goes on and its own checks decide.
        if (!QTest::qWaitForWindowActive(window.get(), 10000))
            qWarning("manual control window not active");
        return window;
    }
    // The command names logged since the mark once at least n are there,
    // and a little after for any extra one.
    QStringList settled(quint64 mark, int n)
    {
        // With n = 0 the condition holds at once and only the pause below remains, which is how
        // tests check that nothing was sent. After a timeout the shorter list is returned, so the
        // caller's comparison shows what was missing.
        if (!QTest::qWaitFor([&] { return m_world->commandNamesSince(mark).size() >= n; }, 30000))
            qWarning("fewer than %d commands logged", n);
        QTest::qWait(400);
        return m_world->commandNamesSince(mark);
    }
    // Selects Hoist 1 (and Hoist 2) in the device window.
    void selectHoists(ManualControl *window, bool both)
    {
        DeviceTable *table = window->deviceTable();
        clickManualCell(table, table->rowOf(m_world->device("Hoist 1")), 0);
        // The Control modifier adds the second row to the selection; a plain click would replace
        // the first.
        if (both)
            clickManualCell(table, table->rowOf(m_world->device("Hoist 2")), 0, Qt::ControlModifier);
        QCOMPARE(table->selectedCellCount(), both ? 2 : 1);
        // Takes the focus off the table the clicks went to, so a test starts with it on the window
        // itself.
        window->setFocus();
    }

private slots:
    void initTestCase()
    {
        m_world = std::make_unique<StatusTableWorld>("127.0.35.42", "127.0.35.41");
        m_world->start();
    }
    void cleanupTestCase() { m_world.reset(); }

    // Captions as the operator reads them, misspellings included.
    void captions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        const QList<QPair<const char *, const char *>> rows = {
            {"upManualButton", "Up"},
            {"downManualButton", "Down"},
            {"moveToPositionButton", "Move"},
            {"positionLabel", "Position Value"},
            {"stepUpMoveButton", "Step Up"},
            {"stepDownMoveButton", "Step Down"},
            {"alignButton", "Move to Virtual Position"},
            {"resetButton", "Reset"},
            {"stopButton", "Stop"},
            {"speedUnitLabel", "mm/s"},
            {"accelUnitLabel", "mm/s\u00b2"},
            {"decelUnitLabel", "mm/s\u00b2"},
            {"toggleViewButton", "Toggle View"},
            {"groupBoxCustomParameters", "Motion Parameters"},
            {"groupBoxAdvanceMode", "Advance Mode (selected)"},
            {"groupBoxReference", "New Position"},
            {"receviceSettingsDevice", "Upload Selected"},
            {"sendSettingsDevice", "Download Selected"},
            {"enableSimulationButton", "Enable Simuation"},
            {"disableSimulationButton", "Disable Simulation"},
            {"bypassCollisionDetection", "Bypass Collision Detection"},
            {"label_3", "Server Info: "},
            {"WagonServerRestartPushButton", "Restart Server"},
            {"CopyConstruct", "Copy Object"},
            {"activateGroup", "Activate"},
        };
        // The unit captions contain a superscript two, which is not ASCII, so captions are read as
        // UTF-8; the object names are plain ASCII.
        for (const auto &row : rows)
            QTest::newRow(row.first) << QString::fromLatin1(row.first) << QString::fromUtf8(row.second);
    }
    void captions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        ManualControl window(ManualControl::Constructs, nullptr, false, nullptr, m_world->items());
        QWidget *widget = window.findChild<QWidget *>(name);
        QVERIFY2(widget, qPrintable(name));
        // Buttons and labels call their caption text, group boxes call it title. A widget of
        // another class leaves the string empty and fails the comparison.
        QString shown;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            shown = button->text();
        else if (auto *label = qobject_cast<QLabel *>(widget))
            shown = label->text();
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            shown = box->title();
        QCOMPARE(shown, caption);
    }

    // The form as built: name, size, font, current pages, the checkable
    // boxes unchecked with their fields disabled until ticked.
    void initialState()
    {
        ManualControl window(ManualControl::Devices, nullptr, false, nullptr, m_world->items());
        QCOMPARE(window.objectName(), QStringLiteral("ManualControl"));
        QCOMPARE(window.size(), QSize(1768, 689));
        QCOMPARE(window.font().pointSize(), 10);
        auto *global = part<QTabWidget>(&window, "globalTabWidget");
        QCOMPARE(global->tabPosition(), QTabWidget::East);
        QCOMPARE(global->currentWidget()->objectName(), QStringLiteral("moveTab"));
        QCOMPARE(global->tabText(1), QStringLiteral("Setup"));
        auto *moves = part<QTabWidget>(&window, "tabWidget");
        QCOMPARE(moves->currentWidget()->objectName(), QStringLiteral("softLimitsTab"));
        QCOMPARE(moves->tabText(0), QStringLiteral("Soft Limits"));
        QCOMPARE(part<QPushButton>(&window, "alignButton")->maximumSize(), QSize(150, 150));
        QCOMPARE(part<QPushButton>(&window, "stopButton")->minimumSize(), QSize(150, 75));
        auto *custom = part<QGroupBox>(&window, "groupBoxCustomParameters");
        // Qt disables the children of a checkable group box while it is unchecked. That is why the
        // three edits below start disabled and become usable through setChecked(true) alone.
        for (const char *box : {"groupBoxCustomParameters", "groupBoxReference", "groupBoxAdvanceMode"}) {
            QVERIFY2(part<QGroupBox>(&window, box)->isCheckable(), box);
            QVERIFY2(!part<QGroupBox>(&window, box)->isChecked(), box);
        }
        for (const char *edit : {"speedEdit", "accelEdit", "decelEdit"})
            QVERIFY2(!part<QLineEdit>(&window, edit)->isEnabled(), edit);
        QVERIFY(!part<QPushButton>(&window, "receviceSettingsDevice")->isEnabled());
        custom->setChecked(true);
        for (const char *edit : {"speedEdit", "accelEdit", "decelEdit"})
            QVERIFY2(part<QLineEdit>(&window, edit)->isEnabled(), edit);
        // A long caption stays inside its fixed size.
        auto *reset = part<QPushButton>(&window, "resetButton");
        // 200 wide letters ask for far more than 150 pixels. The size hint shows that the text
        // really is too long, the maximum width that the button still may not grow.
        reset->setText(QString(200, QLatin1Char('W')));
        QVERIFY(reset->sizeHint().width() > 150);
        QCOMPARE(reset->maximumWidth(), 150);
    }

    // Titles and hidden widgets per kind.
    void kinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("shown");
        // Appended to the hidden list of all five kinds, kind 1 included.
        const QStringList wagon{"groupBoxWagon", "groupBoxWagonServer"};
        QTest::newRow("device") << 0 << "Device Setup"
                                << (QStringList{"constructTable", "groupTable", "linkTable", "motionTile",
                                                "alignButton", "groupBoxGroup", "groupBoxConstruct",
                                                "bypassCollisionDetection"} +
                                    wagon)
                                << QStringList{"deviceTable", "groupBoxDevice", "groupBoxAdvanceMode",
                                               "receviceSettingsDevice", "viewBox"};
        QTest::newRow("wagon") << 1 << "MainWindow" << (QStringList{"bypassCollisionDetection"} + wagon)
                               << QStringList{"deviceTable", "constructTable", "groupTable",    "linkTable",
                                              "motionTile",  "alignButton",    "groupBoxDevice"};
        QTest::newRow("group") << 2 << "Group Setup"
                               << (QStringList{"deviceTable", "constructTable", "linkTable", "motionTile",
                                               "alignButton", "groupBoxDevice", "groupBoxConstruct",
                                               "groupBoxReference", "groupBoxAdvanceMode",
                                               "receviceSettingsDevice", "sendSettingsDevice",
                                               "bypassCollisionDetection"} +
                                   wagon)
                               << QStringList{"groupTable", "groupBoxGroup", "viewBox"};
        QTest::newRow("construct") << 3 << "Object Setup"
                                   << (QStringList{"deviceTable", "groupTable", "linkTable", "motionTile",
                                                   "alignButton", "groupBoxDevice", "groupBoxGroup",
                                                   "receviceSettingsDevice", "sendSettingsDevice",
                                                   "enableSoftLimitsButton", "bypassSoftLimitsButton",
                                                   "enableSimulationButton", "disableSimulationButton"} +
                                       wagon)
                                   << QStringList{"constructTable", "groupBoxConstruct",
                                                  "bypassCollisionDetection", "groupBoxReference"};
        QTest::newRow("link") << 4 << "Link Setup"
                              << (QStringList{"deviceTable", "constructTable", "groupTable", "motionTile",
                                              "viewBox", "groupBoxDevice", "groupBoxGroup",
                                              "groupBoxConstruct", "bypassCollisionDetection"} +
                                  wagon)
                              << QStringList{"linkTable", "alignButton", "groupBoxAdvanceMode"};
    }
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, shown);
        ManualControl window(kind, nullptr, false, nullptr, m_world->items());
        QCOMPARE(window.windowTitle(), title);
        // The window is not shown in this test, so isVisible() would be false for every widget.
        // isHidden() reads the widget's own flag and tells the two lists apart without showing
        // anything.
        for (const QString &name : hidden)
            QVERIFY2(window.findChild<QWidget *>(name)->isHidden(), qPrintable(name));
        for (const QString &name : shown)
            QVERIFY2(!window.findChild<QWidget *>(name)->isHidden(), qPrintable(name));
        // Only the link window wraps the align caption into a label.
        auto *align = part<QPushButton>(&window, "alignButton");
        // A push button does not wrap its text, so the wrapped caption is a child label. The
        // button's own text must then be empty, or the caption would be drawn twice.
        auto *caption = align->findChild<QLabel *>();
        QCOMPARE(caption != nullptr, kind == ManualControl::Links);
        if (caption) {
            QVERIFY(align->text().isEmpty());
            QCOMPARE(caption->text(), QStringLiteral("Move to Virtual Position"));
            QVERIFY(caption->wordWrap());
        }
    }

    // F9 held: one move; auto-repeated presses and releases change nothing;
    // the release stops.
    void heldJogKey()
    {
        ScriptedPrompt prompt;
        auto window = openWindow(ManualControl::Devices);
        selectHoists(window.get(), false);
        quint64 mark = m_world->mark();
        sendKey(window.get(), QEvent::KeyPress, Qt::Key_F9);
        // Keyboard auto-repeat can arrive as pairs of release and press, both flagged as repeats.
        // If a flagged release were taken as real, the jog would stop and start again with each
        // pair.
        for (int i = 0; i < 3; ++i) {
            sendKey(window.get(), QEvent::KeyRelease, Qt::Key_F9, Qt::NoModifier, true);
            sendKey(window.get(), QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier, true);
        }
        // Seven key events have gone in and one move may come out; the pause in settled() gives a
        // second one time to show.
        QCOMPARE(settled(mark, 1), QStringList{"device-move"});
        QCOMPARE(window->heldJog(), ManualControl::HeldJog::Key);
        // A new mark separates the release from the press, so the stop must be the only command
        // after it.
        mark = m_world->mark();
        sendKey(window.get(), QEvent::KeyRelease, Qt::Key_F9);
        QCOMPARE(settled(mark, 1), QStringList{"items-stop-all"});
        QCOMPARE(window->heldJog(), ManualControl::HeldJog::None);
        QVERIFY(prompt.calls.isEmpty());
    }

    // A jog key's release stops the whole show even when its press did
    // nothing; Up and Down count without Shift.
    void releaseStops_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Up") << int(Qt::Key_Up);
        QTest::newRow("Down") << int(Qt::Key_Down);
        QTest::newRow("F10") << int(Qt::Key_F10);
    }
    void releaseStops()
    {
        QFETCH(int, key);
        auto window = openWindow(ManualControl::Devices);
        const quint64 mark = m_world->mark();
        // Nothing is selected and no press came before, so the stop cannot depend on a remembered
        // jog.
        sendKey(window.get(), QEvent::KeyRelease, key);
        QCOMPARE(settled(mark, 1), QStringList{"items-stop-all"});
    }

    // With the group key held the release is the controlled stop of every
    // device of the show, not "items-stop-all": with the typed deceleration
    // when "Motion Parameters" is ticked and filled, else each device's own.
    void groupKeyControlledStop_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("own deceleration") << false;
        QTest::newRow("typed deceleration") << true;
    }
    void groupKeyControlledStop()
    {
        QFETCH(bool, typed);
        auto window = openWindow(ManualControl::Devices);
        // All three fields are filled with different numbers, so a stop that took speed or
        // acceleration by mistake would show 120 or 80 and not 37.
        if (typed) {
            part<QGroupBox>(window.get(), "groupBoxCustomParameters")->setChecked(true);
            part<QLineEdit>(window.get(), "speedEdit")->setText(QStringLiteral("120"));
            part<QLineEdit>(window.get(), "accelEdit")->setText(QStringLiteral("80"));
            part<QLineEdit>(window.get(), "decelEdit")->setText(QStringLiteral("37"));
        }
        selectHoists(window.get(), false);
        quint64 mark = m_world->mark();
        // The press of Control makes the window note the group key as held; the modifier on the F9
        // events alone is not what this test relies on.
        sendKey(window.get(), QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        sendKey(window.get(), QEvent::KeyPress, Qt::Key_F9, Qt::ControlModifier);
        QCOMPARE(settled(mark, 1), QStringList{"device-move"});
        mark = m_world->mark();
        sendKey(window.get(), QEvent::KeyRelease, Qt::Key_F9, Qt::ControlModifier);
        // One hoist was moved, but a stop is expected for each device of the show, so the count
        // comes from the whole list.
        const int devices = m_world->items()->devices()->size();
        // Used only for its wait. The names alone are not enough here, so the full lines are read
        // below.
        settled(mark, devices);
        QStringList names;
        QSet<QString> stopped;
        for (const QString &line : m_world->commandsSince(mark)) {
            // A logged line starts with the command name, followed by a space and its data. Names
            // of all lines are collected, so that a plain stop among them is found after the loop.
            names << line.section(QLatin1Char(' '), 0, 0);
            if (!line.startsWith(QLatin1String("device-controlledstop ")))
                continue;
            const QJsonObject data = StatusTableWorld::dataOf(line);
            Device *device = nullptr;
            // The command carries the uuid as text, so the device is found by comparing texts; a
            // uuid that matches no device fails the test.
            for (Device *candidate : *m_world->items()->devices())
                if (Utils::uuidToText(candidate->uuid()) == data.value("uuid").toString())
                    device = candidate;
            QVERIFY2(device, qPrintable(line));
            stopped << data.value("uuid").toString();
            // With typed fields the value is 37 for all devices. Otherwise it is read from the
            // device the line names, so devices with different settings are each checked against
            // their own.
            const double decel = typed ? 37.0 : device->getSetting(17).toDouble();
            QCOMPARE(data.value("decel").toDouble(), decel);
        }
        QVERIFY2(!names.contains("items-stop-all"), qPrintable(names.join(' ')));
        // The set holds a uuid once however often it was logged, so equal sizes mean that no
        // device was left out.
        QCOMPARE(stopped.size(), devices);
        // Control released first: the next release is the plain stop.
        sendKey(window.get(), QEvent::KeyRelease, Qt::Key_Control);
        // Letting go of Control clears the state at once, although the F9 release has not come
        // yet.
        QVERIFY(!window->isGroupKeyHeld());
        mark = m_world->mark();
        sendKey(window.get(), QEvent::KeyRelease, Qt::Key_F9);
        QCOMPARE(settled(mark, 1), QStringList{"items-stop-all"});
    }

    // The jog keys' notices: nothing selected, several without Alt; Alt
    // moves several.
    void selectionRules_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("moves");
        // Each row gives the number of hoists selected, the modifiers, the notice and the number
        // of moves. Where a notice is expected no move is, and the other way round.
        QTest::newRow("nothing selected") << 0 << 0 << "No device selected" << 0;
        QTest::newRow("two without Alt")
            << 2 << 0 << "Use group Key or ALT+F9 or ALT+F10 or SHIFT+ALT+UP or SHIFT+ALT+DOWN" << 0;
        QTest::newRow("two with Alt") << 2 << int(Qt::AltModifier) << QString() << 2;
        QTest::newRow("one") << 1 << 0 << QString() << 1;
    }
    void selectionRules()
    {
        QFETCH(int, selected);
        QFETCH(int, modifiers);
        QFETCH(QString, message);
        QFETCH(int, moves);
        ScriptedPrompt prompt;
        auto window = openWindow(ManualControl::Devices);
        if (selected > 0)
            selectHoists(window.get(), selected == 2);
        const quint64 mark = m_world->mark();
        // The same modifiers go with press and release, as they would with the keys held together.
        sendKey(window.get(), QEvent::KeyPress, Qt::Key_F9, Qt::KeyboardModifiers(modifiers));
        // In the window's notice line: no box takes the stop key.
        QCOMPARE(prompt.texts(), QStringList());
        QCOMPARE(window->notice(), message);
        QStringList expected;
        for (int i = 0; i < moves; ++i)
            expected << QStringLiteral("device-move");
        // With no moves expected this waits only the short pause and compares with an empty list.
        QCOMPARE(settled(mark, moves), expected);
        sendKey(window.get(), QEvent::KeyRelease, Qt::Key_F9, Qt::KeyboardModifiers(modifiers));
        // The mark is still the one from before the press, so the moves are in the list too; the
        // stop is therefore searched for and not compared alone. It also ends the move before the
        // next data row uses the hoists.
        QTRY_VERIFY_WITH_TIMEOUT(m_world->commandNamesSince(mark).contains("items-stop-all"), 30000);
    }

    // A click on any cell of a device's row selects the device for the
    // jog keys.
    void anyCellSelects_data()
    {
        QTest::addColumn<int>("column");
        for (int column : {0, 1, 2, 3, 4, 5, 6})
            QTest::addRow("column %d", column) << column;
    }
    void anyCellSelects()
    {
        QFETCH(int, column);
        ScriptedPrompt prompt;
        auto window = openWindow(ManualControl::Devices);
        DeviceTable *table = window->deviceTable();
        clickManualCell(table, table->rowOf(m_world->device("Hoist 1")), column);
        // The count must be 1 whichever column was clicked, not just for the first.
        QCOMPARE(table->selectedCellCount(), 1);
        window->setFocus();
        const quint64 mark = m_world->mark();
        // The move must go out without a prompt, which shows that the click really selected the
        // hoist for the jog keys.
        sendKey(window.get(), QEvent::KeyPress, Qt::Key_F10);
        QCOMPARE(prompt.texts(), QStringList());
        QCOMPARE(settled(mark, 1), QStringList{"device-move"});
        sendKey(window.get(), QEvent::KeyRelease, Qt::Key_F10);
        QTRY_VERIFY_WITH_TIMEOUT(m_world->commandNamesSince(mark).contains("items-stop-all"), 30000);
    }

    // Every button that acts on the selection says in the window when there
    // is none, and sends nothing but the stops it always sends.
    void buttonsWithoutSelection_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("commands");
        // Expected even without a selection: releasing Up or Down sends it although the press was
        // refused, and both Reset buttons send it when clicked.
        const QStringList stop{"items-stop-all"};
        QTest::newRow("Up") << "upManualButton" << stop;
        QTest::newRow("Down") << "downManualButton" << stop;
        for (const char *button :
             {"moveToPositionButton", "stepUpMoveButton", "stepDownMoveButton", "changePositionButton",
              "receviceSettingsDevice", "sendSettingsDevice", "bypassSoftLimitsButton",
              "enableSoftLimitsButton", "enableSimulationButton", "disableSimulationButton", "CopyDevice",
              "removeDevice"})
            QTest::newRow(button) << button << QStringList();
        QTest::newRow("Reset") << "resetButton" << stop;
        QTest::newRow("Setup Reset") << "resetButtonSetup" << stop;
    }
    void buttonsWithoutSelection()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, commands);
        ScriptedPrompt prompt;
        auto window = openWindow(ManualControl::Devices);
        // Ticks the checkable boxes, since click() does nothing on a button that an unchecked box
        // has disabled. Boxes that are not checkable ignore the call.
        for (QGroupBox *box : window->findChildren<QGroupBox *>())
            box->setChecked(true);
        // Readable numbers in all three fields, so the missing selection is the only reason left
        // for a button to refuse.
        for (const char *edit : {"positionEdit", "stepEdit", "newPositionEdit"})
            window->findChild<QLineEdit *>(edit)->setText(QStringLiteral("100"));
        auto *pushButton = window->findChild<QPushButton *>(button);
        QVERIFY(pushButton);
        const quint64 mark = m_world->mark();
        // The two jog buttons are driven as a press and a separate release, the way a held jog
        // reaches them; the others get a plain click.
        if (button.endsWith(QLatin1String("ManualButton"))) {
            QTest::mousePress(pushButton, Qt::LeftButton);
            QTest::mouseRelease(pushButton, Qt::LeftButton);
        } else {
            pushButton->click();
        }
        // In the window's notice line, never in a box.
        QCOMPARE(prompt.texts(), QStringList());
        QCOMPARE(window->notice(), QStringLiteral("No device selected"));
        auto *line = window->findChild<QLabel *>(QStringLiteral("noticeLabel"));
        QVERIFY(line && line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("No device selected"));
        // The expected count is passed on, so rows without commands wait only the short pause and
        // rows with a stop wait for it to be logged.
        QCOMPARE(settled(mark, commands.size()), commands);
    }

    // Space stops and clears the group key; both Reset buttons stop.
    void stopsAndResets_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Space") << "Space";
        QTest::newRow("Stop") << "stopButton";
        QTest::newRow("Reset") << "resetButton";
        QTest::newRow("Setup Reset") << "resetButtonSetup";
    }
    void stopsAndResets()
    {
        QFETCH(QString, how);
        auto window = openWindow(ManualControl::Devices);
        // Control is pressed and not released in this test, so only the stop or reset can clear
        // the group key.
        sendKey(window.get(), QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(window->isGroupKeyHeld());
        const quint64 mark = m_world->mark();
        if (how == QLatin1String("Space"))
            sendKey(window.get(), QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
        else
            window->findChild<QPushButton *>(how)->click();
        QVERIFY(!window->isGroupKeyHeld());
        QVERIFY(settled(mark, 1).contains("items-stop-all"));
    }

    // A target beyond a travel limit is taken (the limit holds: the hoist
    // stops there), and the window's notice line and the back end's log say
    // where the move ends; a target within the limits says nothing. Hoist 1
    // keeps the default limits -30000 ... 30000.
    void moveBeyondATravelLimit_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("notice"); // empty: none
        QTest::newRow("above the up limit")
            << "40000"
            << "the target 40000 is beyond the up limit 30000; the move ends at 30000";
        QTest::newRow("below the down limit")
            << "-30500"
            << "the target -30500 is beyond the down limit -30000; the move ends at -30000";
        QTest::newRow("within the limits") << "1000"
                                           << "";
    }
    void moveBeyondATravelLimit()
    {
        QFETCH(QString, target);
        QFETCH(QString, notice);
        ScriptedPrompt prompt;
        auto window = openWindow(ManualControl::Devices);
        selectHoists(window.get(), false);
        window->findChild<QLineEdit *>("positionEdit")->setText(target);
        // Beyond a limit the full text is searched for. Within the limits only the beginning
        // "Move: the target " is, so that a line about any target would be counted.
        const QString logged =
            QStringLiteral("Move: ") + (notice.isEmpty() ? QStringLiteral("the target ") : notice);
        // Earlier data rows leave their lines in the same log, so the test compares counts: one
        // more than before when a limit is passed, the same number when none is.
        const int before = m_world->internalLines(QStringLiteral("Device: Hoist 1"), logged).size();
        const quint64 mark = m_world->mark();
        window->findChild<QPushButton *>("moveToPositionButton")->click();
        // The window puts the device's name in front of the text and shows it as soon as the click
        // is handled, so no wait is needed here.
        QCOMPARE(window->notice(), notice.isEmpty() ? QString() : QStringLiteral("Hoist 1: ") + notice);
        // The notice does not hold the move back: exactly one move leaves in all three cases.
        QCOMPARE(settled(mark, 1), QStringList{"device-move"});
        // The back end writes its line on its own time, so it is awaited. The check for no line
        // comes after settled(), which has already seen the move logged.
        if (!notice.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(
                m_world->internalLines(QStringLiteral("Device: Hoist 1"), logged).size(), before + 1, 30000);
        else
            QCOMPARE(m_world->internalLines(QStringLiteral("Device: Hoist 1"), logged).size(), before);
        QCOMPARE(prompt.calls.size(), 0);
        // Ends the move, so the hoist does not travel on during later tests. The mark is
        // unchanged, hence two commands: the move and this stop.
        window->findChild<QPushButton *>("stopButton")->click();
        QVERIFY(settled(mark, 2).contains("items-stop-all"));
    }

    // Typed numbers that do not read move nothing and say which field.
    void fieldNotANumber_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("move") << "positionEdit"
                              << "moveToPositionButton"
                              << "Field move position is not a number";
        QTest::newRow("step up") << "stepEdit"
                                 << "stepUpMoveButton"
                                 << "Field step position is not a number";
        QTest::newRow("new position") << "newPositionEdit"
                                      << "changePositionButton"
                                      << "Field New position is not a number";
    }
    void fieldNotANumber()
    {
        QFETCH(QString, edit);
        QFETCH(QString, button);
        QFETCH(QString, message);
        ScriptedPrompt prompt;
        auto window = openWindow(ManualControl::Devices);
        selectHoists(window.get(), false);
        // The edit and button of the new position are used here as well; ticking the boxes makes
        // sure that none of them is disabled.
        for (QGroupBox *box : window->findChildren<QGroupBox *>())
            box->setChecked(true);
        // The text begins with a valid number, so a reader that stopped at the first odd character
        // would move to 12. The whole text has to read as a number.
        window->findChild<QLineEdit *>(edit)->setText(QStringLiteral("12x"));
        const quint64 mark = m_world->mark();
        window->findChild<QPushButton *>(button)->click();
        // Unlike a missing selection, which shows in the notice line, an unreadable field is
        // reported through the prompt.
        QCOMPARE(prompt.texts(), QStringList{message});
        QCOMPARE(settled(mark, 0), QStringList());
    }

    // Only Yes removes; No and Cancel leave the show alone.
    void removalAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(Prompt::No);
        QTest::newRow("Cancel") << int(Prompt::Cancel);
    }
    void removalAnswers()
    {
        QFETCH(int, answer);
        ScriptedPrompt prompt;
        // The answer is queued before the click, because the question is asked while the click is
        // being handled.
        prompt.buttonAnswers.enqueue(Prompt::Button(answer));
        auto window = openWindow(ManualControl::Devices);
        selectHoists(window.get(), false);
        const quint64 mark = m_world->mark();
        window->findChild<QPushButton *>("removeDevice")->click();
        QCOMPARE(prompt.titles(), QStringList{"You are about to remove one or more than one Device"});
        QCOMPARE(prompt.calls.first().defaultButton, Prompt::Yes);
        // All three buttons have to be offered with Yes as the default, so a bare Enter would
        // confirm the removal.
        QCOMPARE(prompt.calls.first().buttons, Prompt::Yes | Prompt::No | Prompt::Cancel);
        // No command may leave after either answer, and the hoist must still be found in the show.
        QCOMPARE(settled(mark, 0), QStringList());
        QVERIFY(m_world->device("Hoist 1"));
    }

    // "Toggle View" swaps table and panel, hides the tab bar and stops what
    // the panel moved.
    void toggleView()
    {
        auto window = openWindow(ManualControl::Devices);
        QTabBar *tabs = part<QTabWidget>(window.get(), "globalTabWidget")->tabBar();
        auto *toggle = part<QPushButton>(window.get(), "toggleViewButton");
        toggle->click();
        QVERIFY(window->motionPanel()->isVisible());
        QVERIFY(!window->deviceTable()->isVisible());
        QVERIFY(!tabs->isVisible());
        // value(0) gives null when the panel has no tiles, so the check below fails in an orderly
        // way where an index access would not.
        MotionTile *tile = window->motionPanel()->tiles().value(0);
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        // A tile is selected so that there is something to lose: switching back to the table must
        // bring this count to 0.
        QTRY_COMPARE_WITH_TIMEOUT(window->motionPanel()->selectedTileCount(), 1, 10000);
        // The swapped layout settles before the grab.
        QTRY_VERIFY_WITH_TIMEOUT(window->motionPanel()->y() < tabs->parentWidget()->geometry().bottom() + 20,
                                 10000);
        QVERIFY(saveScreenshot(window.get(), QStringLiteral("manualcontrol_device_tiles")));
        toggle->click();
        QVERIFY(!window->motionPanel()->isVisible());
        QVERIFY(window->deviceTable()->isVisible());
        QVERIFY(tabs->isVisible());
        QCOMPARE(window->motionPanel()->selectedTileCount(), 0);
    }

    // What ends a held jog before its release reaches the window: each
    // sends the release's stop at once; the release later sends its own.
    void heldJogEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("another window activated") << "activate";
        QTest::newRow("modal box") << "modal";
        QTest::newRow("window hidden") << "hide";
        QTest::newRow("window closed") << "close";
        QTest::newRow("login about to change") << "login";
        QTest::newRow("link lost") << "link";
    }
    void heldJogEnds()
    {
        QFETCH(QString, how);
        auto window = openWindow(ManualControl::Devices);
        // Two hoists with Alt give two moves, yet each way of ending the jog must send a single
        // stop for both.
        selectHoists(window.get(), true);
        quint64 mark = m_world->mark();
        sendKey(window.get(), QEvent::KeyPress, Qt::Key_F9, Qt::AltModifier);
        QCOMPARE(settled(mark, 2), (QStringList{"device-move", "device-move"}));
        mark = m_world->mark();
        // Declared outside the branches, so that it stays open and active while the stop is
        // counted.
        QWidget other;
        if (how == QLatin1String("activate")) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other, 10000));
        } else if (how == QLatin1String("modal")) {
            QMessageBox *box = new QMessageBox(QMessageBox::Information, "Box", "Modal", QMessageBox::Ok);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // exec() blocks in its own event loop. The timer fires inside that loop, waits until
            // the box is up and closes it; without it the test would hang there.
            QTimer::singleShot(0, [] {
                QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), 10000);
                QApplication::activeModalWidget()->close();
            });
            box->exec();
        } else if (how == QLatin1String("hide")) {
            window->hide();
        } else if (how == QLatin1String("close")) {
            window->close();
        } else if (how == QLatin1String("login")) {
            // Stands for a coming change of login by calling the window's method for it directly;
            // nobody logs in or out here.
            window->endHeldJog();
        } else {
            window->setLinkConnected(false);
        }
        // The F9 key has not been released yet, so this stop can come only from the event just
        // caused.
        QCOMPARE(settled(mark, 1), QStringList{"items-stop-all"});
        QCOMPARE(window->heldJog(), ManualControl::HeldJog::None);
        mark = m_world->mark();
        if (how == QLatin1String("link")) {
            // The return of the link sends one more stop of its own. A new mark follows it, so
            // that the release below is counted separately.
            window->setLinkConnected(true);
            QCOMPARE(settled(mark, 1), QStringList{"items-stop-all"});
            mark = m_world->mark();
        }
        // The window object outlives hide and close, being held by the unique_ptr, so the late
        // release can still be delivered. It sends its stop although no jog is held any more.
        sendKey(window.get(), QEvent::KeyRelease, Qt::Key_F9, Qt::AltModifier);
        QCOMPARE(settled(mark, 1), QStringList{"items-stop-all"});
    }

    // A focus change inside the window stops nothing while a jog key is
    // held; hiding the window then stops.
    void focusInsideStopsNothing()
    {
        auto window = openWindow(ManualControl::Devices);
        selectHoists(window.get(), false);
        quint64 mark = m_world->mark();
        sendKey(window.get(), QEvent::KeyPress, Qt::Key_F9);
        QCOMPARE(settled(mark, 1), QStringList{"device-move"});
        mark = m_world->mark();
        for (const char *name : {"resetButton", "stopButton", "toggleViewButton"}) {
            part<QPushButton>(window.get(), name)->setFocus();
            // Makes sure that the focus really moved; without a focus change the check for no
            // commands would prove nothing.
            QCOMPARE(QApplication::focusWidget(), part<QPushButton>(window.get(), name));
        }
        const QStringList inside = settled(mark, 0);
        QVERIFY2(inside.isEmpty(), qPrintable(inside.join(' ')));
        QCOMPARE(window->heldJog(), ManualControl::HeldJog::Key);
        window->hide();
        // The mark from before the focus changes still serves, because the list since then was
        // just found to be empty.
        QCOMPARE(settled(mark, 1), QStringList{"items-stop-all"});
        sendKey(window.get(), QEvent::KeyRelease, Qt::Key_F9);
    }

    // Over the real link the level disables no control; the server's filter
    // refuses an operator's moves (logged as blocked) and lets the stops
    // through; a rigger's moves act.
    void accessLevels_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("move");
        QTest::newRow("operator") << "operator"
                                  << "BLOCKED device-move";
        QTest::newRow("rigger") << "rigger"
                                << "device-move";
    }
    void accessLevels()
    {
        QFETCH(QString, user);
        QFETCH(QString, move);
        // A second front end logged in as the user under test. The window works on its items, so
        // its commands pass the server's filter with that user's level.
        std::unique_ptr<LoggedInClient> front = m_world->frontEnd(user);
        // Devices and access level arrive separately after login, and both must be there before
        // the window is built.
        QTRY_VERIFY_WITH_TIMEOUT(front->items()->devices()->size() == 4, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(front->access->accessType() == Access::accessTypeFromName(user), 30000);
        ManualControl window(ManualControl::Devices, nullptr, false, nullptr, front->items());
        window.resize(1400, 700);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, 10000));
        // Buttons directly inside a checkable group box are left out: an unticked box disables
        // them for any user, which says nothing about the level.
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (!button->parentWidget()->inherits("QGroupBox") ||
                static_cast<QGroupBox *>(button->parentWidget())->isCheckable() == false)
                QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
        }
        DeviceTable *table = window.deviceTable();
        Device *hoist = nullptr;
        // Searched by name in this front end's own items, because the window's table holds the
        // devices of that list.
        for (Device *device : *front->items()->devices())
            if (device->getSetting(Device::Name).toString() == QLatin1String("Hoist 1"))
                hoist = device;
        QVERIFY(hoist);
        clickManualCell(table, table->rowOf(hoist), 0);
        window.setFocus();
        // The same wait and pause as settled(), but restricted to the commands of this user.
        auto namesSince = [&](quint64 mark, int n) {
            (void)QTest::qWaitFor([&] { return m_world->commandNamesSince(mark, user).size() >= n; }, 30000);
            QTest::qWait(400);
            return m_world->commandNamesSince(mark, user);
        };
        quint64 mark = m_world->mark();
        sendKey(&window, QEvent::KeyPress, Qt::Key_F9);
        sendKey(&window, QEvent::KeyRelease, Qt::Key_F9);
        // A refused move is still logged, with the prefix BLOCKED, so operator and rigger give the
        // same number of entries. The stop of the release passes for both.
        QCOMPARE(namesSince(mark, 2), (QStringList{move, "items-stop-all"}));
        mark = m_world->mark();
        auto *up = part<QPushButton>(&window, "upManualButton");
        QTest::mousePress(up, Qt::LeftButton);
        QTest::mouseRelease(up, Qt::LeftButton);
        part<QPushButton>(&window, "stopButton")->click();
        sendKey(&window, QEvent::KeyPress, Qt::Key_Space);
        // Three ways to stop follow one move: the release of the Up button, a click on Stop and
        // the Space key. Each must log its own stop, and in this order.
        QCOMPARE(namesSince(mark, 4),
                 (QStringList{move, "items-stop-all", "items-stop-all", "items-stop-all"}));
    }

    // Screenshots of the window of each kind in table view.
    void screenshots()
    {
        // The window of one kind is destroyed at the end of its turn, before the next is opened,
        // so each grab is made with a single active window.
        for (int kind = 0; kind <= 4; ++kind) {
            auto window = openWindow(kind);
            QVERIFY(saveScreenshot(window.get(), QStringLiteral("manualcontrol_kind%1").arg(kind)));
        }
    }
};

QTEST_MAIN(ManualControlTest)
#include "tst_manualcontrol.moc"
