/*
 * Runs the SQL of the notes store on one SQLite connection. Callers pass notes as NoteFields,
 * whose identifier is parsed into a row id where an existing or old id matters; inserts into
 * either table all go through insertRow(). Statements pass through exec() or prepare(), which log
 * them first, and operations of several steps open their own transaction. Qt ties a connection to
 * the thread that made it, so open(), the operations and close() belong on one thread; only the
 * log is guarded by a mutex.
 */
#include "desktop/notes/notestoreconnection.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace {

// Milliseconds of `date`; a date that is not valid takes `other` when that
// is valid, else the time of writing.
qint64 notesStoreMs(const QDateTime &date, const QDateTime &other)
{
    if (date.isValid())
        return date.toMSecsSinceEpoch();
    if (other.isValid())
        return other.toMSecsSinceEpoch();
    return QDateTime::currentMSecsSinceEpoch();
}

// SQLite text functions such as length() stop at a NUL character, so it is removed before binding:
// a, NUL, b is stored as "ab".
QString notesStoreText(QString text)
{
    return text.remove(QChar(0));
}

// allNotes() reads columns by position, so their order here must not change. AUTOINCREMENT keeps
// SQLite from reusing ids and provides the sequence row that lastRowId() reads.
const char *const kNotesSchema[] = {
    "CREATE TABLE active_notes (id INTEGER PRIMARY KEY AUTOINCREMENT,creation_date INTEGER NOT "
    "NULL DEFAULT (0),modification_date INTEGER NOT NULL DEFAULT (0),deletion_date INTEGER NOT "
    "NULL DEFAULT (0),content TEXT, full_title TEXT);",
    "CREATE UNIQUE INDEX active_index on active_notes (id ASC);",
    "CREATE TABLE deleted_notes (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,creation_date "
    "INTEGER NOT NULL DEFAULT (0),modification_date INTEGER NOT NULL DEFAULT (0),deletion_date "
    "INTEGER NOT NULL DEFAULT (0),content TEXT,full_title TEXT)",
};

} // namespace

void NoteStoreConnection::open(const QString &path, bool create)
{
    // No name is given, so this is Qt's default connection; opening another one this way would
    // replace it.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    m_db.setDatabaseName(path);
    if (m_db.open())
        qCDebug(lcDesktop) << "Database: connection ok";
    else
        qCDebug(lcDesktop) << "Error: connection with database fail";
    // There is no IF NOT EXISTS, so on a file that already has these tables the statements fail
    // and its rows stay untouched.
    if (create) {
        for (const char *statement : kNotesSchema) {
            QSqlQuery query(m_db);
            exec(query, QString::fromLatin1(statement));
        }
    }
}

void NoteStoreConnection::close()
{
    // Read before the handle is emptied below. The name is empty when open() never ran.
    const QString name = m_db.connectionName();
    m_db.close();
    // removeDatabase() expects no handle or query still using the connection, so the member lets
    // go of it first.
    m_db = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

QVector<NoteStoreConnection::StoredNote> NoteStoreConnection::allNotes(bool *ok)
{
    QVector<StoredNote> notes;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    *ok = prepare(query, QStringLiteral("SELECT * FROM active_notes")) && query.exec();
    if (!*ok)
        return notes;
    while (query.next()) {
        StoredNote note;
        // Column 3, the deletion date, is skipped: active rows hold no meaningful one.
        note.rowId = query.value(0).toLongLong();
        note.creationMs = query.value(1).toLongLong();
        note.modificationMs = query.value(2).toLongLong();
        note.content = query.value(4).toString();
        note.fullTitle = query.value(5).toString();
        notes.append(note);
    }
    return notes;
}

int NoteStoreConnection::addOne(const NoteFields &note)
{
    qint64 rowId = 0;
    // Active rows carry -1 as their deletion date. Ids given by SQLite start at 1 here, which
    // leaves 0 free to mean failure.
    if (insertRow(QStringLiteral("active_notes"), note, false, 0, -1, &rowId) != 1)
        return 0;
    return int(rowId);
}

int NoteStoreConnection::addNote(const NoteFields &note)
{
    return addOne(note);
}

bool NoteStoreConnection::modifyNote(const NoteFields &note)
{
    int rowId = 0;
    if (!rowIdOf(note.id, &rowId))
        return false;
    QSqlQuery query(m_db);
    if (!prepare(query, QStringLiteral("UPDATE active_notes SET modification_date = ?, content = "
                                       "?, full_title = ? WHERE id = ?")))
        return false;
    query.addBindValue(notesStoreMs(note.modificationDate, note.creationDate));
    query.addBindValue(notesStoreText(note.content));
    query.addBindValue(notesStoreText(note.fullTitle));
    query.addBindValue(qint64(rowId));
    // An UPDATE for an id that is not there runs without error but touches no row, hence the
    // count.
    return query.exec() && query.numRowsAffected() == 1;
}

// Deletes the active row and writes the note to the trash in one transaction. The trash row is
// built from the caller's fields, not from the stored row, so it holds the text as it was when the
// request was made.
bool NoteStoreConnection::removeNote(const NoteFields &note)
{
    int rowId = 0;
    if (!rowIdOf(note.id, &rowId))
        return false;
    log(QStringLiteral("BEGIN"));
    if (!m_db.transaction())
        return false;
    QSqlQuery query(m_db);
    bool deleted = false;
    if (prepare(query, QStringLiteral("DELETE FROM active_notes WHERE id = ?"))) {
        query.addBindValue(qint64(rowId));
        deleted = query.exec() && query.numRowsAffected() == 1;
    }
    const qint64 deletionMs = notesStoreMs(note.deletionDate, QDateTime());
    const QString table = QStringLiteral("deleted_notes");
    // A trash row with this id already there (migrated trash): the row takes
    // a fresh trash id, so the deleted note does not come back.
    const bool moved = insertRow(table, note, true, rowId, deletionMs) == 1 ||
                       insertRow(table, note, false, 0, deletionMs) == 1;
    // A taken id undoes only that one INSERT in SQLite, and the transaction stays open for the
    // second try. When both fail, the rollback brings the active row back.
    if (!moved) {
        log(QStringLiteral("ROLLBACK"));
        m_db.rollback();
        return false;
    }
    log(QStringLiteral("COMMIT"));
    // Without a matching active row the trash row is still committed, and the result is false.
    return m_db.commit() && deleted;
}

bool NoteStoreConnection::migrateNote(const NoteFields &note)
{
    int rowId = 0;
    if (!rowIdOf(note.id, &rowId))
        return false;
    // A taken id breaks the primary key, so the insert fails and the existing row is kept. A
    // higher explicit id also lifts the sequence: after noteID_40 the next new note gets at least
    // 41.
    return insertRow(QStringLiteral("active_notes"), note, true, rowId, -1) == 1;
}

bool NoteStoreConnection::migrateTrash(const NoteFields &note)
{
    int rowId = 0;
    if (!rowIdOf(note.id, &rowId))
        return false;
    return insertRow(QStringLiteral("deleted_notes"), note, true, rowId,
                     notesStoreMs(note.deletionDate, QDateTime())) == 1;
}

bool NoteStoreConnection::addTrash(const NoteFields &note)
{
    return insertRow(QStringLiteral("deleted_notes"), note, false, 0,
                     notesStoreMs(note.deletionDate, QDateTime())) == 1;
}

int NoteStoreConnection::lastRowId()
{
    QSqlQuery query(m_db);
    // The sequence holds the highest id ever used, not the highest present: after adding 1 to 3
    // and clearing the table it is still 3. Before the first insert there is no row, which gives
    // 0.
    if (!exec(query, QStringLiteral("SELECT seq from SQLITE_SEQUENCE WHERE name='active_notes';")) ||
        !query.next())
        return 0;
    return query.value(0).toInt();
}

bool NoteStoreConnection::hasNote(const NoteFields &note)
{
    int rowId = 0;
    if (!rowIdOf(note.id, &rowId))
        return false;
    QSqlQuery query(m_db);
    if (!prepare(query, QStringLiteral("SELECT EXISTS(SELECT 1 FROM active_notes WHERE id = ? LIMIT 1)")))
        return false;
    query.addBindValue(qint64(rowId));
    // EXISTS gives one row holding 0 or 1, so the value has to be checked and not just next().
    return query.exec() && query.next() && query.value(0).toInt() == 1;
}

bool NoteStoreConnection::clearNotes()
{
    QSqlQuery query(m_db);
    return exec(query, QStringLiteral("DELETE FROM active_notes"));
}

bool NoteStoreConnection::importNotes(const QVector<NoteFields> &notes)
{
    log(QStringLiteral("BEGIN"));
    if (!m_db.transaction())
        return false;
    for (const NoteFields &note : notes) {
        // addOne() opens no transaction, so each insert joins this one. An empty list goes
        // straight to the commit and succeeds.
        if (addOne(note) == 0) {
            log(QStringLiteral("ROLLBACK"));
            m_db.rollback();
            return false;
        }
    }
    log(QStringLiteral("COMMIT"));
    if (m_db.commit())
        return true;
    // A commit that fails, for instance on a locked file, can leave the transaction open; it has
    // to end before the next one can begin.
    m_db.rollback();
    return false;
}

bool NoteStoreConnection::restoreNotes(const QVector<NoteFields> &notes)
{
    log(QStringLiteral("BEGIN"));
    if (!m_db.transaction())
        return false;
    // Cleared inside the transaction, so a failing add brings the former notes back. An empty list
    // leaves the table empty.
    bool ok = clearNotes();
    for (int i = 0; ok && i < notes.size(); ++i)
        ok = addOne(notes.at(i)) != 0;
    if (!ok) {
        log(QStringLiteral("ROLLBACK"));
        m_db.rollback();
        return false;
    }
    log(QStringLiteral("COMMIT"));
    if (m_db.commit())
        return true;
    m_db.rollback();
    return false;
}

QVector<NoteStoreConnection::LogEntry> NoteStoreConnection::statementLog() const
{
    QMutexLocker lock(&m_logMutex);
    // Between trims the log may hold nearly twice the limit, so only the newest kLogLimit entries
    // are returned.
    return m_log.size() > kLogLimit ? m_log.mid(m_log.size() - kLogLimit) : m_log;
}

bool NoteStoreConnection::rowIdOf(const QString &identifier, int *rowId)
{
    // "noteID_12" splits into "noteID" and "12" and gives 12. The prefix is not checked, and a
    // second part that is no number gives 0 with a true result; without an underscore rowId is
    // left unset.
    const QStringList parts = identifier.split(QLatin1Char('_'));
    if (parts.size() < 2)
        return false;
    *rowId = parts.at(1).toInt(nullptr, 10);
    return true;
}

QString NoteStoreConnection::identifierOf(qint64 rowId)
{
    return QStringLiteral("noteID_%1").arg(rowId);
}

bool NoteStoreConnection::exec(QSqlQuery &query, const QString &statement)
{
    log(statement);
    return query.exec(statement);
}

bool NoteStoreConnection::prepare(QSqlQuery &query, const QString &statement)
{
    // Only the text with its placeholders is logged, so note contents do not reach the log.
    log(statement);
    return query.prepare(statement);
}

void NoteStoreConnection::log(const QString &statement)
{
    QMutexLocker lock(&m_logMutex);
    // Trimmed in blocks: one shift per kLogLimit statements, not one each.
    if (m_log.size() >= 2 * kLogLimit)
        m_log.remove(0, m_log.size() - kLogLimit);
    m_log.append({QThread::currentThread()->objectName(), statement});
}

int NoteStoreConnection::insertRow(const QString &table, const NoteFields &note, bool withId, qint64 rowId,
                                   qint64 deletionMs, qint64 *newRowId)
{
    QSqlQuery query(m_db);
    const QString columns =
        QStringLiteral("creation_date, modification_date, deletion_date, content, full_title");
    // Table names cannot be bound as values, so they are put into the text; callers here pass
    // fixed names.
    const QString statement =
        withId ? QStringLiteral("INSERT INTO %1 (id, %2) VALUES (?, ?, ?, ?, ?, ?)").arg(table, columns)
               : QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?)").arg(table, columns);
    if (!prepare(query, statement))
        return 0;
    if (withId)
        query.addBindValue(rowId);
    // Values bind by position and must follow the column list, with the id first when present.
    // Each date stands in for the other when one is invalid.
    query.addBindValue(notesStoreMs(note.creationDate, note.modificationDate));
    query.addBindValue(notesStoreMs(note.modificationDate, note.creationDate));
    query.addBindValue(deletionMs);
    query.addBindValue(notesStoreText(note.content));
    query.addBindValue(notesStoreText(note.fullTitle));
    if (!query.exec())
        return 0;
    const int rows = query.numRowsAffected();
    if (newRowId)
        *newRowId = query.lastInsertId().toLongLong();
    return rows;
}
