// test-labels: integration gui
// test-timeout: 300
#include <QtTest>

#include "desktop/notes/dbmanager.h"
#include "desktop/notes/notedata.h"
#include "desktop/notes/notemodel.h"
#include "desktop/notes/noteview.h"
#include "framework/filesizelimit.h"
#include "framework/testenv.h"
#include "notewindowworld.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>

// The notes window, offscreen: start-up and close against its INI file,
// editing with autosave, identity of new notes, selection and search,
// backups through the scripted prompt, and the move of the older tool's
// files, each step read back from notes.db with sqlite3.
class TestNoteWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newProfileStartsWithOneTemporaryNote();
    void closeWhileMaximisedKeepsEarlierGeometry();
    void hiddenListStaysHiddenAndComesBackWide();
    void menuFollowsListAndNotes();
    void typingStoresOneRowThenModifiesIt();
    void editingLowerNoteMovesItToTop();
    void leavingANoteSavesItsEdit_data();
    void leavingANoteSavesItsEdit();
    void titleOfTypedText_data();
    void titleOfTypedText();
    void newNotesNeverOverwriteStoredRows();
    void selectingAnotherNoteDropsTemporaryNote();
    void searchFiltersAndReturnsToNoteBefore();
    void deletingLastNoteLeavesNoCurrentNote();
    void exportWritesBackupPythonReads();
    void importAddsNotesWithNewIds();
    void badBackupChangesNothing_data();
    void badBackupChangesNothing();
    void restoreAsksAndNoKeepsEverything();
    void importRefusedByStoreIsReported();
    void failedExportIsReportedAndKeepsOldFile_data();
    void failedExportIsReportedAndKeepsOldFile();
    void oldNoteFilesMoveIntoStore();
    void rawMarkupStaysPlainText();

private:
    // Stores notes (content, modification date) before the window opens.
    void seed(const QList<QPair<QString, QDateTime>> &notes);
    // The widgets are looked up by object name in each call, since every test opens a window of
    // its own and some open a second one. A pointer kept from an earlier window would be stale.
    QTextEdit *editor() const { return m_world.window()->findChild<QTextEdit *>(QStringLiteral("textEdit")); }
    QLineEdit *search() const { return m_world.window()->findChild<QLineEdit *>(QStringLiteral("lineEdit")); }
    NoteView *list() const { return m_world.window()->findChild<NoteView *>(QStringLiteral("listView")); }
    QString dateLabel() const
    {
        return m_world.window()->findChild<QLabel *>(QStringLiteral("editorDateLabel"))->text();
    }
    // Content of the current note as the model has it, which can differ from what the editor
    // shows. Without a current note it is an empty string.
    QString currentContent() const
    {
        return m_world.window()->currentIndex().data(NoteModel::ContentRole).toString();
    }
    QStringList shownContents() const;
    // Runs a menu command that ends in a store job and waits for the job.
    bool runJob(const std::function<void()> &command);
    void invoke(const char *slot);

    // Shared by all tests: set up once, cleared before each test and closed after it.
    NoteWindowWorld m_world;
};

void TestNoteWidget::initTestCase()
{
    QVERIFY(m_world.setUp());
    TestEnv::keepThreadMessagesOutOfTestLog();
}

// When clearing fails, Qt Test skips the test function itself, so no test runs on the files of the
// one before.
void TestNoteWidget::init()
{
    QVERIFY(m_world.clear());
}

void TestNoteWidget::cleanup()
{
    m_world.close();
}

// Writes the notes through the program's own DBManager, so the rows have the form the window
// expects. It must run before the window opens, and the store is closed again when the function
// returns. The tests count on the ids following the order of the list: the first note gets 1, the
// second 2.
void TestNoteWidget::seed(const QList<QPair<QString, QDateTime>> &notes)
{
    // The last argument is true when there is no database file yet, as on the first call in a
    // test.
    DBManager store(nullptr, m_world.databasePath(), !QFile::exists(m_world.databasePath()));
    for (const auto &n : notes) {
        NoteData note;
        note.setContent(n.first);
        // The text up to the first line break: "one\nfirst" gets the title "one".
        note.setFullTitle(n.first.section(QLatin1Char('\n'), 0, 0));
        // A creation date one day before the change keeps the two dates apart, so a mix-up would
        // show.
        note.setCreationDate(n.second.addDays(-1));
        note.setModificationDate(n.second);
        QVERIFY(store.addNote(&note) > 0);
    }
}

// Goes through the window's proxy, so it gives the rows left by a search, from top to bottom.
QStringList TestNoteWidget::shownContents() const
{
    QStringList contents;
    const QAbstractItemModel *proxy = m_world.window()->proxyModel();
    for (int row = 0; row < proxy->rowCount(); ++row)
        contents << proxy->index(row, 0).data(NoteModel::ContentRole).toString();
    return contents;
}

// Calls a slot of the window by its name, which also reaches slots that are not public. The direct
// connection runs it before this function returns. A name that does not exist marks the test as
// failed, but the caller runs on.
void TestNoteWidget::invoke(const char *slot)
{
    QVERIFY(QMetaObject::invokeMethod(m_world.window(), slot, Qt::DirectConnection));
}

// The spy has to exist before the command runs, because a job may finish while the command is
// still being carried out. For the same reason the count is looked at first: wait() would wait for
// one more signal. Gives false when no job has finished after 60 seconds.
bool TestNoteWidget::runJob(const std::function<void()> &command)
{
    QSignalSpy finished(m_world.window(), &NoteWidget::jobFinished);
    command();
    return finished.count() > 0 || finished.wait(60000);
}

void TestNoteWidget::newProfileStartsWithOneTemporaryNote()
{
    NoteWidget *w = m_world.open();
    QVERIFY(w->currentIndex().isValid());
    QVERIFY(w->isTemporaryNote());
    // The temporary note is a row of the model like the others; it is only missing from the
    // database, as the count after closing shows.
    QCOMPARE(w->noteModel()->rowCount(), 1);
    QCOMPARE(w->currentIndex().data(NoteModel::FullTitleRole).toString(), QStringLiteral("New Note"));
    const QString today =
        QLocale(QStringLiteral("en_US")).toString(QDate::currentDate(), QStringLiteral("MMMM d, yyyy"));
    // Compares the date alone, because the time of day behind it depends on when the test runs.
    QVERIFY2(dateLabel().startsWith(today), qPrintable(dateLabel()));

    // No saved geometry: 733 x 336 centred on the desktop.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QCOMPARE(w->size(), QSize(733, 336));
    // Half the window's size is taken off the centre in whole numbers: 733 / 2 gives 366 and 336 /
    // 2 gives 168.
    QCOMPARE(w->geometry().topLeft(), QPoint((desktop.left() + desktop.right()) / 2 - 366,
                                             (desktop.top() + desktop.bottom()) / 2 - 168));

    m_world.close();
    // Closing the window must not store a temporary note that nobody typed into.
    QCOMPARE(m_world.sql(QStringLiteral("SELECT count(*) FROM active_notes;")), QStringLiteral("0"));
    // Opens the INI file by its organisation and application name, after the window has closed and
    // written its values.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lumenfold"),
                       QStringLiteral("Settings"));
    // Values in an INI file are text, so a stored false reads back as the string "false".
    QCOMPARE(settings.value(QStringLiteral("dontShowUpdateWindow")).toString(), QStringLiteral("false"));
    QVERIFY(!settings.value(QStringLiteral("splitterSizes")).toByteArray().isEmpty());
    QVERIFY(!settings.value(QStringLiteral("windowGeometry")).toByteArray().isEmpty());
}

void TestNoteWidget::closeWhileMaximisedKeepsEarlierGeometry()
{
    NoteWidget *w = m_world.open();
    // A geometry unlike the default, so the size check after reopening shows that the saved one
    // was used.
    w->setGeometry(100, 120, 640, 300);
    m_world.close();
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lumenfold"),
                       QStringLiteral("Settings"));
    const QByteArray earlier = settings.value(QStringLiteral("windowGeometry")).toByteArray();

    w = m_world.open();
    QCOMPARE(w->size(), QSize(640, 300));
    w->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(w->isMaximized(), 30000);
    m_world.close();
    // Reads the file again, so that a value written by the second close would be noticed here.
    settings.sync();
    // The maximised size must not replace the earlier geometry, or the window would have no normal
    // size to return to.
    QCOMPARE(settings.value(QStringLiteral("windowGeometry")).toByteArray(), earlier);
}

void TestNoteWidget::hiddenListStaysHiddenAndComesBackWide()
{
    NoteWidget *w = m_world.open();
    auto *splitter = w->findChild<QSplitter *>(QStringLiteral("splitter"));
    invoke("collapseNoteList");
    QCOMPARE(splitter->sizes().value(0), 0);
    // A splitter shares out new width among its panes; the hidden list must not get a part of it
    // and show up again.
    w->resize(w->width() + 150, w->height() + 40);
    // The splitter takes its new width from the layout, so the check of the pane has to wait for
    // that.
    QTRY_COMPARE_WITH_TIMEOUT(splitter->width(), w->width(), 30000);
    QCOMPARE(splitter->sizes().value(0), 0);
    invoke("expandNoteList");
    // Showing the list again must give it a usable width, not the zero it had while hidden.
    QVERIFY2(splitter->sizes().value(0) >= 185, qPrintable(QString::number(splitter->sizes().value(0))));
}

void TestNoteWidget::menuFollowsListAndNotes()
{
    seed({{QStringLiteral("only"), QDateTime::currentDateTime().addDays(-1)}});
    NoteWidget *w = m_world.open();
    // The submenus' actions, read from inside the menu's own loop.
    const auto menuTexts = [w] {
        QStringList texts;
        // Has to be queued before the slot below is called: the slot stays in the menu's loop
        // until the menu closes. The timer fires inside that loop, reads the entries and closes
        // the menu, which lets the slot return.
        QTimer::singleShot(0, w, [&texts, w] {
            QMenu *menu = w->openMenu();
            if (!menu)
                return;
            for (QAction *entry : menu->actions()) {
                // Entries without a submenu are skipped; for the others the submenu's title goes
                // in brackets before its actions.
                if (!entry->menu())
                    continue;
                texts << QStringLiteral("[%1]").arg(entry->text());
                // A disabled action gets " (off)" after its text, so one list of strings checks
                // both the wording and the state.
                for (QAction *action : entry->menu()->actions())
                    texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
            }
            menu->close();
        });
        QMetaObject::invokeMethod(w, "onDotsButtonClicked");
        return texts;
    };
    QCOMPARE(menuTexts(), QStringList({"[View]", "Hide notes list", "[Import/Export Notes]", "Export",
                                       "Import", "Restore"}));
    // Deletes the only note. With nothing left to write, Export is disabled, while Import and
    // Restore stay available.
    invoke("deleteSelectedNote");
    invoke("collapseNoteList");
    QCOMPARE(menuTexts(), QStringList({"[View]", "Show notes list", "[Import/Export Notes]", "Export (off)",
                                       "Import", "Restore"}));
}

void TestNoteWidget::typingStoresOneRowThenModifiesIt()
{
    NoteWidget *w = m_world.open();
    QTest::keyClicks(editor(), QStringLiteral("Fly bar 3"));
    // The first key already turns the temporary note into a real one, well before anything is
    // stored.
    QVERIFY(!w->isTemporaryNote());
    // Nothing is stored while typing goes on; the autosave follows ~500 ms.
    QCOMPARE(m_world.sql(QStringLiteral("SELECT count(*) FROM active_notes;")), QStringLiteral("0"));
    // The query has no condition, so a second row in the table would show up as a second line and
    // fail the comparison.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_world.sql(QStringLiteral("SELECT id, content, full_title FROM active_notes;")),
        QStringLiteral("1|Fly bar 3|Fly bar 3"), 30000);
    // The note in the list carries the number of its database row, here row 1.
    QCOMPARE(w->currentIndex().data(NoteModel::IdRole).toString(), QStringLiteral("noteID_1"));
    // Typing on must change the row that exists; an insert would give two lines in the answer.
    QTest::keyClicks(editor(), QStringLiteral(" down"));
    QTRY_COMPARE_WITH_TIMEOUT(m_world.sql(QStringLiteral("SELECT id, content FROM active_notes;")),
                              QStringLiteral("1|Fly bar 3 down"), 30000);
}

void TestNoteWidget::editingLowerNoteMovesItToTop()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The ids follow this order: "oldest" is 1, "middle" 2 and "newest" 3. The list shows them the
    // other way round, by date.
    seed({{QStringLiteral("oldest"), now.addDays(-3)},
          {QStringLiteral("middle"), now.addDays(-2)},
          {QStringLiteral("newest"), now.addDays(-1)}});
    NoteWidget *w = m_world.open();
    QCOMPARE(shownContents(), QStringList({"newest", "middle", "oldest"}));
    QCOMPARE(currentContent(), QStringLiteral("newest"));
    w->setFocus();
    invoke("selectNoteDown");
    invoke("selectNoteDown");
    QCOMPARE(currentContent(), QStringLiteral("oldest"));

    // Puts the cursor at the end, so the key is added after the text.
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), QStringLiteral("!"));
    // Checked without waiting: the note moves to the top with the first key, not with the
    // autosave.
    QCOMPARE(shownContents(), QStringList({"oldest!", "newest", "middle"}));
    QCOMPARE(w->currentIndex().row(), 0);
    // The label showed a date three days old and must now show today's.
    QVERIFY2(dateLabel().startsWith(
                 QLocale(QStringLiteral("en_US")).toString(now.date(), QStringLiteral("MMMM d, yyyy"))),
             qPrintable(dateLabel()));
    // The move changes the order of the list only; each note keeps its id.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_world.sql(QStringLiteral("SELECT id, content FROM active_notes ORDER BY id;")),
        QStringLiteral("1|oldest!\n2|middle\n3|newest"), 30000);
}

void TestNoteWidget::leavingANoteSavesItsEdit_data()
{
    QTest::addColumn<QString>("how");
    // The name of a slot that makes another note current. "click" and "search" are no slots; the
    // test plays them with the mouse and the search field.
    QTest::newRow("down") << QStringLiteral("selectNoteDown");
    QTest::newRow("new note") << QStringLiteral("onNewNoteButtonClicked");
    QTest::newRow("click") << QStringLiteral("click");
    QTest::newRow("search") << QStringLiteral("search");
}

void TestNoteWidget::leavingANoteSavesItsEdit()
{
    QFETCH(QString, how);
    const QDateTime now = QDateTime::currentDateTime();
    // "lower" gets id 1 and "upper" id 2; the newer "upper" is on top and current when the window
    // opens.
    seed({{QStringLiteral("lower"), now.addDays(-2)}, {QStringLiteral("upper"), now.addDays(-1)}});
    // The whole row and not just its text, so that a changed date would be noticed too.
    const QString lowerBefore = m_world.sql(QStringLiteral("SELECT * FROM active_notes WHERE id = 1;"));
    NoteWidget *w = m_world.open();
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), QStringLiteral(" edited"));
    // Another note becomes current before the autosave's 500 ms are up.
    if (how == QLatin1String("click")) {
        // Row 1 of the list is "lower", the note that is not being edited.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualRect(w->proxyModel()->index(1, 0)).center());
    } else if (how == QLatin1String("search")) {
        // Searching for "lower" filters out the edited note, which takes it out of the list while
        // its save is still due.
        QTest::keyClicks(search(), QStringLiteral("lower"));
    } else {
        invoke(how.toLatin1().constData());
    }
    QVERIFY(currentContent() != QStringLiteral("upper edited"));
    QTRY_COMPARE_WITH_TIMEOUT(m_world.sql(QStringLiteral("SELECT content FROM active_notes WHERE id = 2;")),
                              QStringLiteral("upper edited"), 30000);
    // Past the autosave: the note that became current is not touched.
    QTest::qWait(800);
    // A late autosave must write to the note that was edited. If it used the current note, the
    // text or date of row 1 would change here.
    QCOMPARE(m_world.sql(QStringLiteral("SELECT * FROM active_notes WHERE id = 1;")), lowerBefore);
}

void TestNoteWidget::titleOfTypedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("blank") << QStringLiteral("   \n\n  ") << QStringLiteral("New Note");
    QTest::newRow("long first line") << QString(100, QLatin1Char('x')) + QStringLiteral("\nrest")
                                     << QString(80, QLatin1Char('x'));
    // Empty lines are skipped and the blanks around the first line with text are cut off.
    QTest::newRow("leading empty lines")
        << QStringLiteral("\n\n  Cue 12 check  \nmore") << QStringLiteral("Cue 12 check");
}

void TestNoteWidget::titleOfTypedText()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    m_world.open();
    // Types one key first, so the note is no longer temporary when setPlainText() replaces the
    // whole text.
    QTest::keyClicks(editor(), QStringLiteral("a"));
    editor()->setPlainText(text);
    QTRY_COMPARE_WITH_TIMEOUT(m_world.sql(QStringLiteral("SELECT full_title FROM active_notes;")), title,
                              30000);
    // The list and the database must have the same title.
    QCOMPARE(m_world.window()->currentIndex().data(NoteModel::FullTitleRole).toString(), title);
}

void TestNoteWidget::newNotesNeverOverwriteStoredRows()
{
    // Imported rows move the store's sequence past what it was at start-up.
    const QString backup = m_world.folder() + QStringLiteral("/three.nbk");
    QVERIFY(NoteWindowWorld::writeBackup(backup, {{"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}}));
    // Answers the window's dialogs in place of a user: answers are queued before a command runs,
    // and each dialog it opens is recorded in calls.
    ScriptedPrompt prompt;
    NoteWidget *w = m_world.open();
    prompt.openFileAnswers << backup;
    QVERIFY(runJob([this] { invoke("importNotesFile"); }));
    const QString imported = m_world.sql(QStringLiteral("SELECT id, content FROM active_notes ORDER BY id;"));
    // The import takes ids 1 to 3, numbers a window that had counted at start-up would still
    // believe free.
    QCOMPARE(imported, QStringLiteral("1|alpha\n2|beta\n3|gamma"));

    invoke("onNewNoteButtonClicked");
    QVERIFY(w->isTemporaryNote());
    QTest::keyClicks(editor(), QStringLiteral("mine"));
    // Waits until the note is stored before typing on, so that " too" is saved as a change to row
    // 4 and not together with the first text.
    QTRY_COMPARE_WITH_TIMEOUT(m_world.sql(QStringLiteral("SELECT count(*) FROM active_notes;")),
                              QStringLiteral("4"), 30000);
    QTest::keyClicks(editor(), QStringLiteral(" too"));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_world.sql(QStringLiteral("SELECT id, content FROM active_notes WHERE id > 3;")),
        QStringLiteral("4|mine too"), 30000);
    // The imported rows must read as they did before the new note was written.
    QCOMPARE(m_world.sql(QStringLiteral("SELECT id, content FROM active_notes WHERE id <= 3 ORDER BY id;")),
             imported);

    // A note made and dropped reserves nothing; the next one gets its own row.
    invoke("onNewNoteButtonClicked");
    QVERIFY(w->isTemporaryNote());
    // Leaving the untouched temporary note drops it.
    invoke("selectNoteDown");
    QVERIFY(!w->isTemporaryNote());
    invoke("onNewNoteButtonClicked");
    QTest::keyClicks(editor(), QStringLiteral("second"));
    // The second note gets 5, directly after 4: the note dropped in between used up no number.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_world.sql(QStringLiteral("SELECT id, content FROM active_notes WHERE id > 3 ORDER BY id;")),
        QStringLiteral("4|mine too\n5|second"), 30000);
}

void TestNoteWidget::selectingAnotherNoteDropsTemporaryNote()
{
    const QDateTime now = QDateTime::currentDateTime();
    seed({{QStringLiteral("two"), now.addDays(-2)}, {QStringLiteral("one"), now.addDays(-1)}});
    NoteWidget *w = m_world.open();
    invoke("onNewNoteButtonClicked");
    // The temporary note stands at the top with empty content.
    QCOMPARE(shownContents(), QStringList({"", "one", "two"}));
    // The new row is animated, so the lowest row has to be laid out before its centre is a place
    // that can be clicked.
    QTRY_VERIFY_WITH_TIMEOUT(list()->visualRect(w->proxyModel()->index(2, 0)).height() > 10, 30000);
    // Clicks "two" in row 2. The click drops the temporary note above it, and "two" moves up to
    // row 1 while the click is being handled, so the selection has to follow the note and not the
    // row number.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      list()->visualRect(w->proxyModel()->index(2, 0)).center());
    QVERIFY(!w->isTemporaryNote());
    QCOMPARE(shownContents(), QStringList({"one", "two"}));
    QCOMPARE(currentContent(), QStringLiteral("two"));
    // The window, the view and the editor must agree on the current note.
    QCOMPARE(list()->currentIndex().data(NoteModel::ContentRole).toString(), QStringLiteral("two"));
    QCOMPARE(editor()->toPlainText(), QStringLiteral("two"));
    QCOMPARE(m_world.sql(QStringLiteral("SELECT count(*) FROM active_notes;")), QStringLiteral("2"));
}

void TestNoteWidget::searchFiltersAndReturnsToNoteBefore()
{
    const QDateTime now = QDateTime::currentDateTime();
    // By date the list reads "above", "xABCx first", "current one", "rig abc truss", so two steps
    // down from the top reach "current one".
    seed({{QStringLiteral("rig abc truss"), now.addDays(-4)},
          {QStringLiteral("current one"), now.addDays(-3)},
          {QStringLiteral("xABCx first"), now.addDays(-2)},
          {QStringLiteral("above"), now.addDays(-1)}});
    NoteWidget *w = m_world.open();
    invoke("selectNoteDown");
    invoke("selectNoteDown");
    QCOMPARE(currentContent(), QStringLiteral("current one"));

    QTest::keyClicks(search(), QStringLiteral("ABC"));
    // The search ignores case and finds text inside a word: "ABC" matches both "xABCx" and "abc".
    QCOMPARE(shownContents(), QStringList({"xABCx first", "rig abc truss"}));
    // The note current before does not match, so the first match becomes current.
    QCOMPARE(currentContent(), QStringLiteral("xABCx first"));
    QCOMPARE(editor()->toPlainText(), QStringLiteral("xABCx first"));
    QVERIFY(list()->isSearching());
    QVERIFY(w->findChild<QToolButton *>(QStringLiteral("clearButton"))->isVisibleTo(w));

    // Deleting a note above the one current before the search.
    invoke("deleteSelectedNote");
    QCOMPARE(shownContents(), QStringList({"rig abc truss"}));
    // A deleted note is not lost: it moves into the table deleted_notes.
    QTRY_COMPARE_WITH_TIMEOUT(m_world.sql(QStringLiteral("SELECT content FROM deleted_notes;")),
                              QStringLiteral("xABCx first"), 30000);

    search()->clear();
    QCOMPARE(shownContents(), QStringList({"above", "current one", "rig abc truss"}));
    // The deletion moved "current one" from row 2 to row 1. Returning to a remembered row number
    // would end at "rig abc truss"; the note itself has to be remembered.
    QCOMPARE(currentContent(), QStringLiteral("current one"));
    QCOMPARE(editor()->toPlainText(), QStringLiteral("current one"));
    QVERIFY(!list()->isSearching());

    // The clear button ends a search the same way.
    QTest::keyClicks(search(), QStringLiteral("truss"));
    QCOMPARE(currentContent(), QStringLiteral("rig abc truss"));
    QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("clearButton")), Qt::LeftButton);
    QCOMPARE(shownContents().size(), 3);
    QCOMPARE(currentContent(), QStringLiteral("current one"));
}

void TestNoteWidget::deletingLastNoteLeavesNoCurrentNote()
{
    seed({{QStringLiteral("only"), QDateTime::currentDateTime().addDays(-1)}});
    NoteWidget *w = m_world.open();
    invoke("deleteSelectedNote");
    // With the list empty there must be no current note, and the editor and the date label must be
    // blank.
    QVERIFY(!w->currentIndex().isValid());
    QCOMPARE(w->noteModel()->rowCount(), 0);
    QCOMPARE(editor()->toPlainText(), QString());
    QCOMPARE(dateLabel(), QString());
    // One query answers for both tables: no active note is left, and the deleted one has the text
    // "only".
    QTRY_COMPARE_WITH_TIMEOUT(
        m_world.sql(QStringLiteral("SELECT (SELECT count(*) FROM active_notes), content "
                                   "FROM deleted_notes;")),
        QStringLiteral("0|only"), 30000);

    // The editor taking the focus makes a new note.
    w->activateWindow();
    editor()->setFocus();
    // The focus may arrive later through the event loop, so the new note is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(w->currentIndex().isValid(), 30000);
    QVERIFY(w->isTemporaryNote());
    QCOMPARE(w->noteModel()->rowCount(), 1);
}

void TestNoteWidget::exportWritesBackupPythonReads()
{
    // The odd 120 milliseconds show whether the backup keeps the date in full.
    const QDateTime base(QDate(2024, 3, 5), QTime(21, 7, 9, 120));
    seed({{QStringLiteral("one\nfirst"), base},
          {QStringLiteral("two"), base.addDays(1)},
          {QStringLiteral("three"), base.addDays(2)}});
    ScriptedPrompt prompt;
    m_world.open();
    // The edit still waiting for its autosave is in the backup.
    editor()->moveCursor(QTextCursor::End);
    // "three" is the newest note and therefore current, so it becomes "three+".
    QTest::keyClicks(editor(), QStringLiteral("+"));
    const QString path = m_world.folder() + QStringLiteral("/out.nbk");
    prompt.saveFileAnswers << path;
    // Called without runJob(): the file is checked as soon as the slot returns.
    invoke("exportNotesFile");
    QCOMPARE(prompt.calls.size(), 1);
    QCOMPARE(prompt.calls.at(0).title, QStringLiteral("Save Notes"));
    QCOMPARE(prompt.calls.at(0).startPath, QStringLiteral("notes.nbk"));
    QCOMPARE(prompt.calls.at(0).filter, QStringLiteral("Notes Backup File (*.nbk)"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file begins with the number of notes, four bytes with the highest first: 3 is 00 00 00
    // 03.
    QCOMPARE(file.read(4).toHex(), QByteArray("00000003"));
    const QJsonArray notes = NoteWindowWorld::readBackup(path);
    QCOMPARE(notes.size(), 3);
    QStringList contents;
    for (const QJsonValue &note : notes)
        contents << note.toArray().at(4).toString();
    // Sorted, because the order of the notes in the file is not under test.
    contents.sort();
    QCOMPARE(contents, QStringList({"one\nfirst", "three+", "two"}));
    for (const QJsonValue &note : notes) {
        // In each note's array, element 1 is the title, 3 the date of the last change and 4 the
        // content. "one\nfirst" was not edited, so its date must come back exactly as seeded, down
        // to the milliseconds.
        if (note.toArray().at(4).toString() == QStringLiteral("one\nfirst")) {
            QCOMPARE(note.toArray().at(1).toString(), QStringLiteral("one"));
            QCOMPARE(note.toArray().at(3).toArray(), QJsonArray({2024, 3, 5, 21, 7, 9, 120, 0}));
        }
    }
}

void TestNoteWidget::importAddsNotesWithNewIds()
{
    const QString backup = m_world.folder() + QStringLiteral("/three.nbk");
    QVERIFY(NoteWindowWorld::writeBackup(backup, {{"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}}));
    ScriptedPrompt prompt;
    NoteWidget *w = m_world.open();
    // One answer for each of the two imports below.
    prompt.openFileAnswers << backup << backup;
    QVERIFY(runJob([this] { invoke("importNotesFile"); }));
    QCOMPARE(prompt.calls.at(0).title, QStringLiteral("Open Notes Backup File"));
    QCOMPARE(prompt.calls.at(0).filter, QStringLiteral("Notes Backup File (*.nbk)"));
    // The dates are stored in milliseconds: dividing by 1000 gives the seconds that SQLite's
    // datetime() expects, and the remainder, 250, shows that the fraction survived. The time is
    // read in the machine's own zone.
    QCOMPARE(m_world.sql(QStringLiteral("SELECT id, full_title, content, datetime(creation_date / 1000, "
                                        "'unixepoch', 'localtime'), modification_date % 1000 "
                                        "FROM active_notes ORDER BY id;")),
             QStringLiteral("1|A|alpha|2023-04-01 10:00:00|250\n2|B|beta|2023-04-02 10:00:00|250\n"
                            "3|C|gamma|2023-04-03 10:00:00|250"));
    // The temporary note is gone; the list shows the stored notes only.
    QVERIFY(!w->isTemporaryNote());
    // "gamma" has the latest date and comes first.
    QCOMPARE(shownContents(), QStringList({"gamma", "beta", "alpha"}));
    QVERIFY(w->findChild<QTextEdit *>(QStringLiteral("textEdit"))->isEnabled());

    // Importing the same file again adds every note a second time: equal notes are not merged, and
    // none is written over.
    QVERIFY(runJob([this] { invoke("importNotesFile"); }));
    QCOMPARE(m_world.sql(QStringLiteral(
                 "SELECT content, count(*) FROM active_notes GROUP BY content ORDER BY content;")),
             QStringLiteral("alpha|2\nbeta|2\ngamma|2"));
    QCOMPARE(w->noteModel()->rowCount(), 6);
}

void TestNoteWidget::badBackupChangesNothing_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("cut");
    QTest::newRow("truncated") << -1 << 7;
    QTest::newRow("negative count") << -5 << 0;
    // The file holds two notes, so the count promises far more than follows it.
    QTest::newRow("count past the file") << 100000 << 0;
}

void TestNoteWidget::badBackupChangesNothing()
{
    QFETCH(int, count);
    QFETCH(int, cut);
    seed({{QStringLiteral("kept"), QDateTime::currentDateTime().addDays(-1)}});
    const QString backup = m_world.folder() + QStringLiteral("/bad.nbk");
    QVERIFY(NoteWindowWorld::writeBackup(backup, {{"A", "alpha"}, {"B", "beta"}}, count, cut));
    ScriptedPrompt prompt;
    NoteWidget *w = m_world.open();
    prompt.openFileAnswers << backup;
    // No job is waited for: the file has to be refused, and the message given, before the slot
    // returns.
    invoke("importNotesFile");
    QCOMPARE(prompt.titles(), QStringList({"Open Notes Backup File", "Invalid file"}));
    QCOMPARE(prompt.calls.at(1).text, QStringLiteral("Please select a valid notes export file"));
    // A progress dialog left open would stay in front of a window with nothing to do.
    QVERIFY(!w->progressDialog());
    QCOMPARE(shownContents(), QStringList({"kept"}));
    QCOMPARE(m_world.sql(QStringLiteral("SELECT content FROM active_notes;")), QStringLiteral("kept"));
}

void TestNoteWidget::restoreAsksAndNoKeepsEverything()
{
    seed({{QStringLiteral("kept"), QDateTime::currentDateTime().addDays(-1)}});
    const QString backup = m_world.folder() + QStringLiteral("/one.nbk");
    QVERIFY(NoteWindowWorld::writeBackup(backup, {{"R", "restored"}}));
    ScriptedPrompt prompt;
    m_world.open();
    prompt.buttonAnswers << Prompt::No;
    invoke("restoreNotesFile");
    // The question is the only dialog: after No, no file is asked for.
    QCOMPARE(prompt.calls.size(), 1);
    QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Question);
    QVERIFY(prompt.calls.at(0).text.startsWith(QStringLiteral(
        "Warning: All current notes will be lost. Make sure to create a backup copy before proceeding.")));
    QVERIFY(prompt.calls.at(0).text.endsWith(QStringLiteral("Would you like to continue?")));
    QCOMPARE(prompt.calls.at(0).buttons, Prompt::Yes | Prompt::No);
    // No is the default, so pressing Enter without reading loses nothing.
    QCOMPARE(prompt.calls.at(0).defaultButton, Prompt::No);
    QCOMPARE(shownContents(), QStringList({"kept"}));

    prompt.buttonAnswers << Prompt::Yes;
    prompt.openFileAnswers << backup;
    QVERIFY(runJob([this] { invoke("restoreNotesFile"); }));
    // Unlike an import, a restore replaces the notes: "kept" is gone from the list and from the
    // database.
    QCOMPARE(shownContents(), QStringList({"restored"}));
    QCOMPARE(m_world.sql(QStringLiteral("SELECT content FROM active_notes;")), QStringLiteral("restored"));
}

void TestNoteWidget::importRefusedByStoreIsReported()
{
    seed({{QStringLiteral("kept"), QDateTime::currentDateTime().addDays(-1)}});
    // The trigger makes the database refuse "beta" while "alpha" is acceptable. The whole job must
    // then be undone, since a store that kept "alpha" would hold half a backup.
    QCOMPARE(
        m_world.sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON active_notes WHEN NEW.content = "
                                   "'beta' BEGIN SELECT RAISE(ABORT, 'refused'); END;")),
        QString());
    const QString backup = m_world.folder() + QStringLiteral("/two.nbk");
    QVERIFY(NoteWindowWorld::writeBackup(backup, {{"A", "alpha"}, {"B", "beta"}}));
    ScriptedPrompt prompt;
    m_world.open();
    // The restore is the harder case: it replaces the notes, so after the refusal "kept" has to be
    // there again.
    for (const char *command : {"importNotesFile", "restoreNotesFile"}) {
        // Starts each round with an empty record, so that the last call belongs to the command
        // being tested.
        prompt.calls.clear();
        // Only the restore asks for confirmation before it asks for the file.
        if (QByteArray(command) == "restoreNotesFile")
            prompt.buttonAnswers << Prompt::Yes;
        prompt.openFileAnswers << backup;
        QVERIFY(runJob([this, command] { invoke(command); }));
        // The failure must be the last thing shown, as a warning message.
        QCOMPARE(prompt.calls.last().kind, ScriptedPrompt::Kind::Message);
        QCOMPARE(prompt.calls.last().icon, Prompt::Icon::Warning);
        QCOMPARE(shownContents(), QStringList({"kept"}));
        QCOMPARE(m_world.sql(QStringLiteral("SELECT content FROM active_notes;")), QStringLiteral("kept"));
    }
    QCOMPARE(prompt.titles().last(), QStringLiteral("Restore failed"));
}

void TestNoteWidget::failedExportIsReportedAndKeepsOldFile_data()
{
    QTest::addColumn<bool>("missingFolder");
    QTest::addColumn<QString>("title");
    QTest::newRow("folder missing") << true << QStringLiteral("Unable to open file");
    QTest::newRow("disk full") << false << QStringLiteral("Unable to write file");
}

void TestNoteWidget::failedExportIsReportedAndKeepsOldFile()
{
    QFETCH(bool, missingFolder);
    QFETCH(QString, title);
    // 400 characters make the backup longer than the 100 bytes that may be written below.
    seed({{QString(400, QLatin1Char('n')), QDateTime::currentDateTime().addDays(-1)}});
    // In the first case the folder "none" does not exist, so the file cannot even be opened; in
    // the second an older backup is already at the path.
    const QString path = missingFolder ? m_world.folder() + QStringLiteral("/none/out.nbk")
                                       : m_world.folder() + QStringLiteral("/out.nbk");
    const QByteArray old("an older backup that must stay");
    if (!missingFolder) {
        // The block closes the file, and with it writes the bytes out, before the export starts.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    ScriptedPrompt prompt;
    m_world.open();
    prompt.saveFileAnswers << path;
    {
        // Writes past 100 bytes fail, as on a full disk.
        FileSizeLimit limit(100);
        QVERIFY(limit.ok());
        invoke("exportNotesFile");
    }
    QCOMPARE(prompt.titles(), QStringList({"Save Notes", title}));
    QVERIFY(!prompt.calls.last().text.isEmpty());
    if (missingFolder) {
        // A failed export must not leave a file behind.
        QVERIFY(!QFile::exists(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The older backup must be the same byte for byte, so the export may not empty or
        // overwrite it before the new one is complete.
        QCOMPARE(file.readAll(), old);
    }
}

void TestNoteWidget::oldNoteFilesMoveIntoStore()
{
    // Writes an INI file as the older tool left it. Each note is a list that starts with the
    // group's name, followed by keys and values in turn; a counter below 0 writes no counter. The
    // file is complete when the function returns and its QSettings goes out of scope.
    const auto write = [](const QString &app, const QList<QStringList> &notes, int counter) {
        QSettings old(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lumenfold"), app);
        for (const QStringList &note : notes) {
            old.beginGroup(note.at(0));
            // Takes the entries in pairs, 1 and 2, then 3 and 4; a key without a value at the end
            // would be left out.
            for (int i = 1; i + 1 < note.size(); i += 2)
                old.setValue(note.at(i), note.at(i + 1));
            old.endGroup();
        }
        if (counter >= 0)
            old.setValue(QStringLiteral("notesCounter"), counter);
    };
    // The second note has no dateEdited, so the move has to cope with a missing date.
    write(QStringLiteral("Notes"),
          {{"noteID_3", "dateCreated", "2021-02-03T04:05:06", "dateEdited", "2021-02-04T04:05:06", "content",
            "Third\nbody"},
           {"noteID_7", "dateCreated", "2021-03-03T04:05:06", "content", "Seventh"}},
          12);
    write(QStringLiteral("Trash"),
          {{"noteID_2", "dateCreated", "2020-02-03T04:05:06", "dateEdited", "2020-02-04T04:05:06", "content",
            "Binned"}},
          -1);
    NoteWidget *w = m_world.open();
    // The move runs after the window has opened. The renamed file is waited for first, and then
    // the two notes in the list.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_world.folder() + QStringLiteral("/oldNotes.ini")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(w->noteModel()->rowCount(), 2, 30000);
    QVERIFY(!QFile::exists(m_world.folder() + QStringLiteral("/Notes.ini")));
    QVERIFY(QFile::exists(m_world.folder() + QStringLiteral("/oldTrash.ini")));
    // The notes keep the numbers from their old group names, 3 and 7, and each title is the first
    // line of the content. The value -1 marks a note that has not been deleted.
    QCOMPARE(m_world.sql(QStringLiteral(
                 "SELECT id, full_title, content, deletion_date FROM active_notes ORDER BY id;")),
             QStringLiteral("3|Third|Third\nbody|-1\n7|Seventh|Seventh|-1"));
    QCOMPARE(m_world.sql(QStringLiteral("SELECT content FROM deleted_notes;")), QStringLiteral("Binned"));
    // The window must be usable again: no progress dialog left, and the search field enabled.
    QVERIFY(!w->progressDialog());
    QVERIFY(w->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->isEnabled());

    // A new note after the move takes a row of its own.
    invoke("onNewNoteButtonClicked");
    QTest::keyClicks(editor(), QStringLiteral("new"));
    // Asks for an id above 7 and not for a certain one: the new note must not take the row of a
    // moved note.
    QTRY_COMPARE_WITH_TIMEOUT(m_world.sql(QStringLiteral("SELECT count(*), max(id) > 7 FROM active_notes;")),
                              QStringLiteral("3|1"), 30000);
}

void TestNoteWidget::rawMarkupStaysPlainText()
{
    const QString markup = QStringLiteral("<b>bold</b> <img src=\"file:///etc/hostname\">");
    seed({{markup, QDateTime::currentDateTime().addDays(-1)}});
    m_world.open();
    // Had the editor read the text as HTML, the tags would be missing here and only the word
    // "bold" would be left of the first part.
    QCOMPARE(editor()->toPlainText(), markup);
}

QTEST_MAIN(TestNoteWidget)
#include "tst_notewidget.moc"
