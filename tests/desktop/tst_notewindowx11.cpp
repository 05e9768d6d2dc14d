// test-display: xvfb
// test-labels: gui integration
// test-timeout: 300
#include <QtTest>

#include "desktop/floatingapp.h"
#include "desktop/notes/dbmanager.h"
#include "desktop/notes/notedata.h"
#include "desktop/notes/notemodel.h"
#include "desktop/notes/notewidget.h"
#include "desktopworld.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "notewindowworld.h"

#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTextEdit>

// The notes window opened by the window manager (kind 63) on a real X
// display: its shortcuts and focus act on a real active window, the
// frameless move moves the window that holds it, and screenshots show it
// with notes, while searching and with its menu open.
class TestNoteWindowX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensAsKind63WithShortcuts();
    void framelessMoveMovesHoldingWindow();
    void screenshots();

private:
    void open();
    QString shownContent(int row) const
    {
        return m_notes->proxyModel()->index(row, 0).data(NoteModel::ContentRole).toString();
    }

    NoteWindowWorld m_world;
    std::unique_ptr<DesktopWorld> m_desktop;
    NoteWidget *m_notes = nullptr;
    QWidget *m_host = nullptr;
};

void TestNoteWindowX11::initTestCase()
{
    QVERIFY(m_world.setUp());
    TestEnv::keepThreadMessagesOutOfTestLog();
}

void TestNoteWindowX11::init()
{
    QVERIFY(m_world.clear());
    const QDateTime now = QDateTime::currentDateTime();
    DBManager store(nullptr, m_world.databasePath(), true);
    const QStringList contents = {
        QStringLiteral("Fly bar 12 - check the brake\nMotor 3 squeals when lowering past 4.2 m."),
        QStringLiteral("Rehearsal Tuesday\nStage left wagon needs new castors."),
        QStringLiteral("ABC truss\nRig the ABC truss to pipe 7 before the focus call."),
        QStringLiteral("Shopping\nGaffer tape, glow tape, spare fuses."),
    };
    for (int i = 0; i < contents.size(); ++i) {
        NoteData note;
        note.setContent(contents.at(i));
        note.setFullTitle(contents.at(i).section(QLatin1Char('\n'), 0, 0));
        note.setCreationDate(now.addDays(-10));
        note.setModificationDate(now.addSecs(-3600 * 30 * i));
        QVERIFY(store.addNote(&note) > 0);
    }
}

void TestNoteWindowX11::cleanup()
{
    m_desktop.reset();
    m_notes = nullptr;
    m_host = nullptr;
}

void TestNoteWindowX11::open()
{
    m_desktop = std::make_unique<DesktopWorld>(AppProperties::Floating);
    m_desktop->skin->resize(800, 600);
    m_desktop->skin->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_desktop->skin.data()));
    m_desktop->init();
    m_desktop->manager->openUuid(FloatingWindow::WidgetNote, QUuid());
    FloatingWindow *window = m_desktop->first(FloatingWindow::WidgetNote);
    QVERIFY(window);
    m_notes = qobject_cast<NoteWidget *>(window->content());
    QVERIFY(m_notes);
    QVERIFY(window->floatingApp());
    m_host = window->floatingApp();
    QTRY_COMPARE_WITH_TIMEOUT(m_host->windowTitle(), QStringLiteral("Notes"), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    m_host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_host));
    QTRY_COMPARE_WITH_TIMEOUT(m_notes->noteModel()->rowCount(), 4, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_notes->currentIndex().isValid(), 30000);
}

void TestNoteWindowX11::opensAsKind63WithShortcuts()
{
    open();
    auto *editor = m_notes->findChild<QTextEdit *>(QStringLiteral("textEdit"));
    auto *search = m_notes->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    QCOMPARE(m_notes->currentIndex().row(), 0);

    // Ctrl+L puts the focus on the list; Down and Up walk it.
    QTest::keyClick(m_host, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(m_notes->findChild<QWidget *>(QStringLiteral("listView"))->hasFocus(), 30000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(m_notes->currentIndex().row(), 2);
    QCOMPARE(editor->toPlainText(), shownContent(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(m_notes->currentIndex().row(), 1);

    // Return gives the editor the focus; typing there edits the note and
    // brings it to the top, and Down inside the editor moves the cursor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(editor->hasFocus(), 30000);
    QTest::keyClick(editor, Qt::Key_Down);
    QCOMPARE(m_notes->currentIndex().row(), 1);
    QTest::keyClicks(editor, QStringLiteral("x"));
    QCOMPARE(m_notes->currentIndex().row(), 0);
    QVERIFY(shownContent(0).contains(QLatin1Char('x')));

    // Ctrl+F to the search field, Ctrl+E empties it.
    QTest::keyClick(m_host, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(search->hasFocus(), 30000);
    QTest::keyClicks(search, QStringLiteral("abc"));
    QCOMPARE(m_notes->proxyModel()->rowCount(), 1);
    QTest::keyClick(m_host, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(search->text(), QString());
    QCOMPARE(m_notes->proxyModel()->rowCount(), 4);

    // Ctrl+N makes a temporary note at the top and gives the editor the
    // focus; from the list, Ctrl+Delete drops it (in the editor the key
    // deletes a word).
    QTest::keyClick(m_host, Qt::Key_N, Qt::ControlModifier);
    QVERIFY(m_notes->isTemporaryNote());
    QCOMPARE(m_notes->noteModel()->rowCount(), 5);
    QTRY_VERIFY_WITH_TIMEOUT(editor->hasFocus(), 30000);
    QTest::keyClick(m_host, Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(m_host, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_notes->noteModel()->rowCount(), 4);
    QVERIFY(!m_notes->isTemporaryNote());

    // Ctrl+Q closes the window; the close writes the settings.
    QTest::keyClick(m_host, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!m_host->isVisible(), 30000);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lumenfold"),
                       QStringLiteral("Settings"));
    QCOMPARE(settings.value(QStringLiteral("dontShowUpdateWindow")).toString(), QStringLiteral("false"));
}

void TestNoteWindowX11::framelessMoveMovesHoldingWindow()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QFAIL("xdotool is missing (scripts/install-deps.sh installs it)");
    open();
    const QPoint before = m_host->pos();
    // (7, 7) lies in the window's shadow band, outside every child. Real X
    // pointer events (XTEST): the press grabs the pointer for the window,
    // so the motion over its children still reaches it.
    const QPoint press(7, 7);
    QVERIFY(m_notes->childAt(press) == nullptr);
    const QPoint from = m_notes->mapToGlobal(press);
    const QPoint to = from + QPoint(60, 40);
    QProcess xdotool;
    xdotool.start(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(from.x()),      QString::number(from.y()),
         QStringLiteral("sleep"),     QStringLiteral("0.3"),          QStringLiteral("mousedown"),
         QStringLiteral("1"),         QStringLiteral("sleep"),        QStringLiteral("0.3"),
         QStringLiteral("mousemove"), QString::number(from.x() + 30), QString::number(from.y() + 20),
         QStringLiteral("sleep"),     QStringLiteral("0.3"),          QStringLiteral("mousemove"),
         QString::number(to.x()),     QString::number(to.y()),        QStringLiteral("sleep"),
         QStringLiteral("0.3"),       QStringLiteral("mouseup"),      QStringLiteral("1")});
    QVERIFY(xdotool.waitForStarted(30000));
    QTRY_COMPARE_WITH_TIMEOUT(xdotool.state(), QProcess::NotRunning, 60000);
    QCOMPARE(xdotool.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->pos(), before + QPoint(60, 40), 30000);
    // The release ended the drag: the pointer moving on leaves the window.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove_relative"), QStringLiteral("25"), QStringLiteral("25")});
    QTest::qWait(300);
    QCOMPARE(m_host->pos(), before + QPoint(60, 40));
}

void TestNoteWindowX11::screenshots()
{
    open();
    m_host->resize(901, 474);
    QTest::qWait(400); // the row animations of the first load end
    QVERIFY(saveScreenshot(m_host, QStringLiteral("notes_window")));

    auto *search = m_notes->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("truss"));
    QTest::qWait(400);
    QVERIFY(saveScreenshot(m_host, QStringLiteral("notes_window_search")));
    search->clear();

    // The menu runs its own loop: the screen is grabbed from inside it.
    bool grabbed = false;
    QTimer::singleShot(600, this, [this, &grabbed] {
        QMenu *menu = m_notes->openMenu();
        if (!menu)
            return;
        if (!menu->actions().isEmpty() && menu->actions().at(1)->menu()) {
            menu->setActiveAction(menu->actions().at(1));
            QTest::qWait(400);
        }
        const QRect area = m_host->frameGeometry().united(menu->geometry()).adjusted(-4, -4, 240, 4);
        const QPixmap screen =
            QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        grabbed = screen.save(screenshotFolder() + QStringLiteral("/notes_window_menu.png"));
        menu->close();
    });
    QVERIFY(QMetaObject::invokeMethod(m_notes, "onDotsButtonClicked"));
    QVERIFY(grabbed);
}

QTEST_MAIN(TestNoteWindowX11)
#include "tst_notewindowx11.moc"
