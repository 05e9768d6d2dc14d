// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "desktop/notes/dbmanager.h"
#include "desktop/notes/notedata.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// The notes store against Debian's sqlite3 program on the same file: the
// program reads what the store wrote, writes what the store then reads, and
// arms a trigger that makes one insert fail. Each sqlite3 run finishes
// before the next step.
class TestNotesStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newDatabase();
    void unopenedDatabase();
    void addNoteWritesRowAndReturnsSqliteId();
    void textValues_data();
    void textValues();
    void readsRowsWrittenByPeer();
    void removeMovesRowToTrash();
    void removeIntoTakenTrashIdStillLeaves();
    void modifyAndMigrateRefusals();
    void importGivesFreshIds();
    void restoreEmpty();
    void failingInsertRollsBack_data();
    void failingInsertRollsBack();
    void statementsRunOnStoreThreadInOrder();
    void requestCopiesFieldsWhenMade();
    void destructionRunsQueuedRequests();

private:
    // Runs sqlite3 on the test's database; returns its output (rows one a
    // line, columns separated by '|').
    QString peer(const QString &sql);
    // Replaces m_store and returns a borrowed pointer, which is good until m_store is next reset.
    DBManager *openStore(bool create = true);
    NoteData *note(const QString &content, const QDateTime &created, const QDateTime &modified = QDateTime());

    // A new folder for each run, so the database is new too and SQLite hands out ids from 1; the
    // expected ids in the tests rely on it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<DBManager> m_store;
    QObject m_notes; // parent of the test's notes
};

// Opens no store, because the tests differ in how they do so: one points m_path at a folder that
// does not exist first.
void TestNotesStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("notes.db"));
}

void TestNotesStore::cleanup()
{
    // The store goes first: its destruction still runs queued requests, which need the database
    // file, so the folder may only be removed after it.
    m_store.reset();
    qDeleteAll(m_notes.children());
    m_dir.reset();
}

// Failures come back as "<timeout>" or "<error>", texts that no test expects, so the caller's
// comparison fails. An empty result means that the statement succeeded and printed nothing.
// trimmed() takes off the last line end, but also blanks at either end of the data.
QString TestNotesStore::peer(const QString &sql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), m_path, sql});
    // This is also the way out when the program cannot be started at all: waitForFinished() then
    // returns false, and the result reads "<timeout>".
    if (!sqlite.waitForFinished(60000)) {
        sqlite.kill();
        sqlite.waitForFinished();
        qWarning("sqlite3 did not finish");
        return QStringLiteral("<timeout>");
    }
    if (sqlite.exitCode() != 0) {
        qWarning("sqlite3: %s", sqlite.readAllStandardError().constData());
        return QStringLiteral("<error>");
    }
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

DBManager *TestNotesStore::openStore(bool create)
{
    // Besides hiding the message, this makes the test fail if the message never comes, so a store
    // that did not connect is noticed here.
    QTest::ignoreMessage(QtDebugMsg, "Database: connection ok");
    m_store = std::make_unique<DBManager>(nullptr, m_path, create);
    m_store->getLastRowID(); // the connection is open once a request returned
    return m_store.get();
}

// The title is the first line of the content: "first\nbody" gets "first". Without `modified` the
// modification date stays null, which an add is expected to replace with the creation date. The
// note is not stored yet.
NoteData *TestNotesStore::note(const QString &content, const QDateTime &created, const QDateTime &modified)
{
    auto *n = new NoteData(&m_notes);
    n->setContent(content);
    n->setFullTitle(content.section(QLatin1Char('\n'), 0, 0));
    n->setCreationDate(created);
    n->setModificationDate(modified);
    return n;
}

void TestNotesStore::newDatabase()
{
    DBManager *store = openStore();
    // SQLite keeps the text of each CREATE statement as it was given, so this comparison covers
    // column order, defaults and even spacing. The names are listed because AUTOINCREMENT adds a
    // table of SQLite's own, sqlite_sequence.
    QCOMPARE(peer(QStringLiteral("SELECT sql FROM sqlite_master WHERE name IN "
                                 "('active_notes','active_index','deleted_notes') ORDER BY rowid;")),
             QStringLiteral("CREATE TABLE active_notes (id INTEGER PRIMARY KEY AUTOINCREMENT,creation_date "
                            "INTEGER NOT NULL DEFAULT (0),modification_date INTEGER NOT NULL DEFAULT "
                            "(0),deletion_date INTEGER NOT NULL DEFAULT (0),content TEXT, full_title TEXT)\n"
                            "CREATE UNIQUE INDEX active_index on active_notes (id ASC)\n"
                            "CREATE TABLE deleted_notes (id INTEGER PRIMARY KEY AUTOINCREMENT NOT "
                            "NULL,creation_date INTEGER NOT NULL DEFAULT (0),modification_date INTEGER NOT "
                            "NULL DEFAULT (0),deletion_date INTEGER NOT NULL DEFAULT (0),content "
                            "TEXT,full_title TEXT)"));
    QCOMPARE(store->getLastRowID(), 0);
    QSignalSpy received(store, &DBManager::notesReceived);
    QVERIFY(store->getAllNotes().isEmpty());
    // An empty database is still reported, with an empty list, so a listener learns that reading
    // has finished.
    QCOMPARE(received.count(), 1);
    QVERIFY(received.at(0).at(0).value<QList<NoteData *>>().isEmpty());
}

void TestNotesStore::unopenedDatabase()
{
    // SQLite creates a missing file but not missing folders, so opening has to fail.
    m_path = m_dir->filePath(QStringLiteral("missing/folder/notes.db"));
    QTest::ignoreMessage(QtDebugMsg, "Error: connection with database fail");
    m_store = std::make_unique<DBManager>(nullptr, m_path, true);
    QSignalSpy received(m_store.get(), &DBManager::notesReceived);
    NoteData *n = note(QStringLiteral("text"), QDateTime::currentDateTime());
    QCOMPARE(m_store->getLastRowID(), 0);
    QCOMPARE(m_store->addNote(n), 0);
    QVERIFY(m_store->getAllNotes().isEmpty());
    // The empty list above looks the same as that of an empty database; the absence of the signal
    // is what tells them apart.
    QCOMPARE(received.count(), 0);
    QVERIFY(!m_store->importNotes({n}));
    QVERIFY(!m_store->hasNote(n));
}

void TestNotesStore::addNoteWritesRowAndReturnsSqliteId()
{
    DBManager *store = openStore();
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1700000000123);
    NoteData *first = note(QStringLiteral("first\nbody"), created);
    first->setId(QStringLiteral("noteID_99")); // not used by an add
    QCOMPARE(store->addNote(first), 1);
    // The columns are id, creation, modification, deletion, content and title. The null
    // modification date became the creation date, and -1 marks a note that is not deleted.
    QCOMPARE(peer(QStringLiteral("SELECT * FROM active_notes;")),
             QStringLiteral("1|1700000000123|1700000000123|-1|first\nbody|first"));

    // Ids handed out outside this store (a peer, an import) are never
    // guessed: the next add gets what SQLite gives.
    QCOMPARE(peer(QStringLiteral("INSERT INTO active_notes (id, content) VALUES (40, 'x');")), QString());
    NoteData *second = note(QStringLiteral("second"), created, created.addSecs(60));
    // AUTOINCREMENT goes past the largest id the table has held, here the 40 written by the peer.
    // A counter kept in the store would have given 2.
    QCOMPARE(store->addNote(second), 41);
    QCOMPARE(store->getLastRowID(), 41);
    QCOMPARE(peer(QStringLiteral("SELECT modification_date FROM active_notes WHERE id = 41;")),
             QStringLiteral("1700000060123"));
}

void TestNotesStore::textValues_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("stored");

    QTest::newRow("apostrophe") << "it's"
                                << "it's";
    // Text that would end a statement and start another if it were pasted into the SQL; it has to
    // come back as plain content.
    QTest::newRow("quotes and semicolon") << "a \"b\"; DROP TABLE active_notes; --"
                                          << "a \"b\"; DROP TABLE active_notes; --";
    QTest::newRow("NUL dropped") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0))
                                 << "ab";
    // The second character lies beyond 16 bits, so QString holds it as a surrogate pair, while
    // UTF-8 takes four bytes.
    QTest::newRow("non-ASCII") << QString::fromUtf8("caf\u00e9 \U0001F3AD")
                               << QString::fromUtf8("caf\u00e9 \U0001F3AD");
}

void TestNotesStore::textValues()
{
    QFETCH(QString, content);
    QFETCH(QString, stored);
    DBManager *store = openStore();
    NoteData *n = note(content, QDateTime::currentDateTime());
    const int id = store->addNote(n);
    QVERIFY(id > 0);
    // hex() shows the stored bytes themselves, which neither the program's output nor trimmed()
    // can alter: "ab" must read 6162. Each content is a single line, so the title is the same
    // text.
    QCOMPARE(peer(QStringLiteral("SELECT hex(content), hex(full_title) FROM active_notes;")),
             QStringLiteral("%1|%1").arg(QString::fromLatin1(stored.toUtf8().toHex().toUpper())));
    const QList<NoteData *> read = store->getAllNotes();
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.at(0)->content(), stored);
    QCOMPARE(read.at(0)->id(), QStringLiteral("noteID_%1").arg(id));
}

void TestNotesStore::readsRowsWrittenByPeer()
{
    DBManager *store = openStore();
    // The higher id is inserted first and the notes are looked up by id below, so the test does
    // not depend on the order in which they are read.
    QCOMPARE(peer(QStringLiteral(
                 "INSERT INTO active_notes VALUES (7, 1600000000000, 1600000360000, -1, "
                 "'peer''s text', 'peer title');"
                 "INSERT INTO active_notes VALUES (3, 1500000000000, 1500000000000, -1, 'b', 'b');")),
             QString());
    const QList<NoteData *> read = store->getAllNotes();
    QCOMPARE(read.size(), 2);
    QMap<QString, NoteData *> byId;
    for (NoteData *n : read) {
        // Notes that were read belong to the store and are deleted with it, so they must not be
        // used after m_store is reset.
        QVERIFY(n->parent() == store);
        byId.insert(n->id(), n);
    }
    QVERIFY(byId.contains(QStringLiteral("noteID_3")));
    NoteData *n = byId.value(QStringLiteral("noteID_7"));
    QVERIFY(n);
    QCOMPARE(n->content(), QStringLiteral("peer's text"));
    QCOMPARE(n->fullTitle(), QStringLiteral("peer title"));
    QCOMPARE(n->creationDate(), QDateTime::fromMSecsSinceEpoch(1600000000000));
    QCOMPARE(n->modificationDate(), QDateTime::fromMSecsSinceEpoch(1600000360000));
    QCOMPARE(n->creationDate().timeSpec(), Qt::LocalTime);
    // The stored -1 must come back as no date, not as a moment just before 1970.
    QVERIFY(n->deletionDate().isNull());
    QVERIFY(store->hasNote(n));
}

void TestNotesStore::removeMovesRowToTrash()
{
    DBManager *store = openStore();
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1700000000000);
    NoteData *keep = note(QStringLiteral("keep"), created);
    NoteData *gone = note(QStringLiteral("gone"), created, created.addSecs(5));
    // removeNote() finds the row by the note's id, so the id returned by the add is put on the
    // note in the form "noteID_1".
    keep->setId(QStringLiteral("noteID_%1").arg(store->addNote(keep)));
    gone->setId(QStringLiteral("noteID_%1").arg(store->addNote(gone)));
    gone->setDeletionDate(QDateTime::fromMSecsSinceEpoch(1700000099999));
    QVERIFY(store->removeNote(gone));
    QVERIFY(!store->hasNote(gone));
    QCOMPARE(peer(QStringLiteral("SELECT id, deletion_date, content FROM active_notes;")),
             QStringLiteral("1|-1|keep"));
    // The row moves with its id and dates: five seconds after creation is 1700000005000, and the
    // deletion date is the one set on the note.
    QCOMPARE(peer(QStringLiteral("SELECT * FROM deleted_notes;")),
             QStringLiteral("2|1700000000000|1700000005000|1700000099999|gone|gone"));
}

void TestNotesStore::removeIntoTakenTrashIdStillLeaves()
{
    DBManager *store = openStore();
    NoteData *n = note(QStringLiteral("deleted twice"), QDateTime::currentDateTime());
    n->setId(QStringLiteral("noteID_5"));
    QVERIFY(store->migrateNote(n));
    QVERIFY(store->migrateTrash(n)); // migrated trash already holds id 5
    // Migrating into the trash insists on the note's own id and refuses when it is taken.
    // Removing, below, must not be stopped by that: the note gets the next free id, 6.
    QVERIFY(!store->migrateTrash(n));
    n->setDeletionDate(QDateTime::currentDateTime());
    QVERIFY(store->removeNote(n));
    QCOMPARE(peer(QStringLiteral("SELECT count(*) FROM active_notes;")), QStringLiteral("0"));
    QCOMPARE(peer(QStringLiteral("SELECT id, content FROM deleted_notes ORDER BY id;")),
             QStringLiteral("5|deleted twice\n6|deleted twice"));
    // Nothing comes back at the next start.
    m_store.reset();
    QVERIFY(openStore(false)->getAllNotes().isEmpty());
}

void TestNotesStore::modifyAndMigrateRefusals()
{
    DBManager *store = openStore();
    NoteData *n = note(QStringLiteral("x"), QDateTime::currentDateTime());
    n->setId(QStringLiteral("noteID_12"));
    // Changing a note that has no row must report failure and not insert one, hence the count of
    // 0.
    QVERIFY(!store->modifyNote(n));
    QCOMPARE(peer(QStringLiteral("SELECT count(*) FROM active_notes;")), QStringLiteral("0"));
    // An id without a number names no row, so each of the three calls has to refuse it.
    n->setId(QStringLiteral("garbage"));
    QVERIFY(!store->modifyNote(n));
    QVERIFY(!store->hasNote(n));
    QVERIFY(!store->migrateNote(n));

    n->setId(QStringLiteral("noteID_12"));
    // Unlike an add, migrating keeps the id the note brings, so 12 is used in an empty table and a
    // second try with it fails.
    QVERIFY(store->migrateNote(n));
    QVERIFY(!store->migrateNote(n)); // id taken
    n->setContent(QStringLiteral("y"));
    n->setModificationDate(QDateTime::fromMSecsSinceEpoch(1800000000000));
    QVERIFY(store->modifyNote(n));
    QCOMPARE(peer(QStringLiteral("SELECT id, modification_date, content FROM active_notes;")),
             QStringLiteral("12|1800000000000|y"));
    QCOMPARE(store->getLastRowID(), 12);
}

void TestNotesStore::importGivesFreshIds()
{
    DBManager *store = openStore();
    const QDateTime created = QDateTime::currentDateTime();
    NoteData *existing = note(QStringLiteral("existing"), created);
    QCOMPARE(store->addNote(existing), 1);
    QList<NoteData *> backup;
    for (int i = 0; i < 3; ++i) {
        backup << note(QStringLiteral("backup %1").arg(i), created);
        // All three carry the id of the note already stored. Were the ids used, the import would
        // clash at once; instead the rows become 2, 3 and 4 in list order.
        backup.last()->setId(QStringLiteral("noteID_1"));
    }
    QVERIFY(store->importNotes(backup));
    QCOMPARE(peer(QStringLiteral("SELECT id, content FROM active_notes ORDER BY id;")),
             QStringLiteral("1|existing\n2|backup 0\n3|backup 1\n4|backup 2"));
    // The next new note takes the id SQLite gives, past the imported rows.
    QCOMPARE(store->addNote(note(QStringLiteral("new"), created)), 5);
}

void TestNotesStore::restoreEmpty()
{
    DBManager *store = openStore();
    QVERIFY(store->addNote(note(QStringLiteral("a"), QDateTime::currentDateTime())) > 0);
    // Restoring replaces what is stored, so an empty list is a valid request that empties the
    // table, not one to refuse or skip.
    QVERIFY(store->restoreNotes({}));
    QCOMPARE(peer(QStringLiteral("SELECT count(*) FROM active_notes;")), QStringLiteral("0"));
}

void TestNotesStore::failingInsertRollsBack_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("import") << false;
    QTest::newRow("restore") << true;
}

void TestNotesStore::failingInsertRollsBack()
{
    QFETCH(bool, restore);
    DBManager *store = openStore();
    const QDateTime created = QDateTime::currentDateTime();
    QVERIFY(store->addNote(note(QStringLiteral("old one"), created)) > 0);
    QVERIFY(store->addNote(note(QStringLiteral("old two"), created)) > 0);
    const QString before = peer(QStringLiteral("SELECT * FROM active_notes ORDER BY id;"));
    // The trigger refuses only the text MARKER, the third of five notes, so two inserts have
    // already succeeded when the failure comes. RAISE(ABORT) undoes just the failing statement;
    // taking back the earlier ones is left to the store's rollback.
    QCOMPARE(peer(QStringLiteral("CREATE TRIGGER refuse_marker BEFORE INSERT ON active_notes "
                                 "WHEN NEW.content = 'MARKER' BEGIN "
                                 "SELECT RAISE(ABORT, 'marker refused'); END;")),
             QString());
    QList<NoteData *> backup;
    for (int i = 0; i < 5; ++i)
        backup << note(i == 2 ? QStringLiteral("MARKER") : QStringLiteral("new %1").arg(i), created);
    QSignalSpy done(store, restore ? &DBManager::restoreNotesDone : &DBManager::importNotesDone);
    QVERIFY(!(restore ? store->restoreNotes(backup) : store->importNotes(backup)));
    // For an import this shows that the first two new rows are gone again; for a restore also that
    // the old rows, which it replaces, are back.
    QCOMPARE(peer(QStringLiteral("SELECT * FROM active_notes ORDER BY id;")), before);

    // The same through the request that the window does not wait for.
    restore ? store->requestRestoreNotes(backup) : store->requestImportNotes(backup);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000); // emitted on the store thread
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(peer(QStringLiteral("SELECT * FROM active_notes ORDER BY id;")), before);

    // Disarmed, the same list commits.
    QCOMPARE(peer(QStringLiteral("DROP TRIGGER refuse_marker;")), QString());
    QVERIFY(restore ? store->restoreNotes(backup) : store->importNotes(backup));
    // Two old notes plus five imported make 7, while a restore leaves only its own 5.
    QCOMPARE(peer(QStringLiteral("SELECT count(*) FROM active_notes;")), QString::number(restore ? 5 : 7));
}

void TestNotesStore::statementsRunOnStoreThreadInOrder()
{
    DBManager *store = openStore();
    // Opening the store has logged statements already; only those after this point are compared.
    const int logged = store->statementLog().size();
    NoteData *n = note(QStringLiteral("a"), QDateTime::currentDateTime());
    n->setId(QStringLiteral("noteID_%1").arg(store->addNote(n)));
    store->requestModifyNote(n);
    store->requestRemoveNote(n);
    // This call waits for its answer, and requests run in the order they were made, so the change
    // and the removal queued before it have finished by the time it returns.
    QVERIFY(!store->hasNote(n));
    // The table is empty again by now, yet the answer is 1: it is the last id given out, not the
    // highest one present.
    QCOMPARE(store->getLastRowID(), 1);

    const auto log = store->statementLog().mid(logged);
    QStringList statements;
    for (const auto &entry : log) {
        QCOMPARE(entry.thread, QStringLiteral("notes-store"));
        statements << entry.statement.section(QLatin1Char(' '), 0, 0);
    }
    // In order: the add, the change, the removal as one transaction that deletes from one table
    // and inserts into the other, then one SELECT each for hasNote() and getLastRowID().
    QCOMPARE(statements,
             QStringList({"INSERT", "UPDATE", "BEGIN", "DELETE", "INSERT", "COMMIT", "SELECT", "SELECT"}));
    // Makes the thread check above mean something: it would prove nothing if the test's own thread
    // bore the same name.
    QVERIFY(QThread::currentThread()->objectName() != QStringLiteral("notes-store"));
}

void TestNotesStore::requestCopiesFieldsWhenMade()
{
    DBManager *store = openStore();
    NoteData *n = note(QStringLiteral("old"), QDateTime::currentDateTime());
    n->setId(QStringLiteral("noteID_%1").arg(store->addNote(n)));
    QSignalSpy done(store, &DBManager::modifyNoteDone);
    n->setContent(QStringLiteral("requested"));
    store->requestModifyNote(n);
    // The note is changed at once, while the request may still be waiting. Reading the note only
    // when the request runs could store this text, and would also touch the note from another
    // thread.
    n->setContent(QStringLiteral("changed after the request"));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000); // emitted on the store thread
    QCOMPARE(done.at(0).at(0).toString(), n->id());
    QCOMPARE(done.at(0).at(1).toBool(), true);
    QCOMPARE(peer(QStringLiteral("SELECT content FROM active_notes;")), QStringLiteral("requested"));
}

void TestNotesStore::destructionRunsQueuedRequests()
{
    DBManager *store = openStore();
    QList<NoteData *> notes;
    for (int i = 0; i < 100; ++i)
        notes << note(QStringLiteral("note %1").arg(i), QDateTime::currentDateTime());
    QVERIFY(store->importNotes(notes));
    for (int i = 0; i < 100; ++i) {
        // The import into a new database gave ids 1 to 100 in list order, so the note at index i
        // has the row i + 1.
        notes[i]->setId(QStringLiteral("noteID_%1").arg(i + 1));
        notes[i]->setContent(QStringLiteral("changed %1").arg(i));
        store->requestModifyNote(notes[i]);
    }
    // Nothing waits for the requests before this, so the destructor has to finish those still
    // queued before it returns. If it dropped any, fewer than 100 rows would match.
    m_store.reset();
    // The query rebuilds the expected text from the id: row 1 must hold "changed 0" and row 100
    // "changed 99", so changes written to the wrong row are caught as well.
    QCOMPARE(peer(QStringLiteral("SELECT count(*) FROM active_notes WHERE content = 'changed ' || "
                                 "(id - 1);")),
             QStringLiteral("100"));
}

QTEST_GUILESS_MAIN(TestNotesStore)
#include "tst_notesstore.moc"
