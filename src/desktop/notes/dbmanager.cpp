/*
 * Gives the notes code access to a note store whose work runs as jobs on a NoteStoreThread. Plain
 * calls such as addNote() use runWaited() and return the job's result, while the request calls use
 * post() and report through a Done signal. Notes are turned into NoteFields before a job is handed
 * over, so no job touches a NoteData object. In the other direction, getAllNotes() builds NoteData
 * objects from the rows a job has fetched.
 */
#include "desktop/notes/dbmanager.h"

#include "desktop/notes/notedata.h"
#include "desktop/notes/notemigration.h"
#include "desktop/notes/notestorethread.h"

#include <QMetaType>

DBManager::DBManager(QObject *parent, const QString &path, bool create)
    : QObject(parent), m_thread(new NoteStoreThread(path, create))
{
    // Qt needs the list type registered before a signal can carry it through a queued connection.
    qRegisterMetaType<QList<NoteData *>>("QList<NoteData*>");
    m_thread->start();
}

// Posted jobs hold this pointer for their signals, so none may run once the manager is gone.
DBManager::~DBManager()
{
    m_thread->finish();
}

bool DBManager::hasNote(NoteData *note)
{
    const NoteFields fields = NoteFields::of(note);
    bool result = false;
    // The job writes into a local variable by reference, so runWaited() must not return before the
    // job has ended. The other waited calls rely on the same rule.
    m_thread->runWaited([&](NoteStoreConnection &c) { result = c.hasNote(fields); });
    return result;
}

bool DBManager::clearNotes()
{
    bool result = false;
    m_thread->runWaited([&](NoteStoreConnection &c) { result = c.clearNotes(); });
    return result;
}

bool DBManager::importNotes(const QList<NoteData *> &notes)
{
    const QVector<NoteFields> fields = NoteFields::of(notes);
    bool result = false;
    m_thread->runWaited([&](NoteStoreConnection &c) { result = c.importNotes(fields); });
    return result;
}

bool DBManager::restoreNotes(const QList<NoteData *> &notes)
{
    const QVector<NoteFields> fields = NoteFields::of(notes);
    bool result = false;
    m_thread->runWaited([&](NoteStoreConnection &c) { result = c.restoreNotes(fields); });
    return result;
}

void DBManager::requestModifyNote(NoteData *note)
{
    const NoteFields fields = NoteFields::of(note);
    // The fields are captured by value because this function can return before the job runs. The
    // signal is emitted inside the job, so receivers living in another thread get it queued under
    // Qt's default connection type.
    m_thread->post(
        [this, fields](NoteStoreConnection &c) { emit modifyNoteDone(fields.id, c.modifyNote(fields)); });
}

void DBManager::requestRemoveNote(NoteData *note)
{
    const NoteFields fields = NoteFields::of(note);
    m_thread->post(
        [this, fields](NoteStoreConnection &c) { emit removeNoteDone(fields.id, c.removeNote(fields)); });
}

void DBManager::requestImportNotes(const QList<NoteData *> &notes)
{
    const QVector<NoteFields> fields = NoteFields::of(notes);
    m_thread->post([this, fields](NoteStoreConnection &c) { emit importNotesDone(c.importNotes(fields)); });
}

void DBManager::requestRestoreNotes(const QList<NoteData *> &notes)
{
    const QVector<NoteFields> fields = NoteFields::of(notes);
    m_thread->post([this, fields](NoteStoreConnection &c) { emit restoreNotesDone(c.restoreNotes(fields)); });
}

void DBManager::requestMigrateOldFiles(const QString &folder)
{
    // The whole migration is one job, and its three result values are reported together in a
    // single signal at the end.
    m_thread->post([this, folder](NoteStoreConnection &c) {
        const NoteMigration::Result result = NoteMigration::migrate(c, folder);
        emit migrateOldFilesDone(result.notesCounter, result.notesRead, result.notMoved);
    });
}

QVector<NoteStoreConnection::LogEntry> DBManager::statementLog() const
{
    return m_thread->connection().statementLog();
}

// The returned objects are children of this manager and live until it is destroyed, unless deleted
// earlier. Each successful call creates a new set.
QList<NoteData *> DBManager::getAllNotes()
{
    QVector<NoteStoreConnection::StoredNote> rows;
    bool ok = false;
    m_thread->runWaited([&](NoteStoreConnection &c) { rows = c.allNotes(&ok); });
    QList<NoteData *> notes;
    // A failed read gives an empty list and no signal, whereas an empty store that was read
    // successfully does emit notesReceived() with an empty list.
    if (!ok)
        return notes;
    notes.reserve(rows.size());
    for (const NoteStoreConnection::StoredNote &row : qAsConst(rows)) {
        // Created here and not in the job, because a QObject must belong to the same thread as its
        // parent.
        auto *note = new NoteData(this);
        note->setId(NoteStoreConnection::identifierOf(row.rowId));
        note->setCreationMsecs(row.creationMs);
        note->setModificationMsecs(row.modificationMs);
        note->setContent(row.content);
        note->setFullTitle(row.fullTitle);
        notes.append(note);
    }
    // Receivers get the same object pointers as the caller, not copies of the notes.
    emit notesReceived(notes);
    return notes;
}

int DBManager::addNote(NoteData *note)
{
    const NoteFields fields = NoteFields::of(note);
    // Stays 0 unless the job assigns the store's answer.
    int result = 0;
    m_thread->runWaited([&](NoteStoreConnection &c) { result = c.addNote(fields); });
    return result;
}

bool DBManager::removeNote(NoteData *note)
{
    const NoteFields fields = NoteFields::of(note);
    bool result = false;
    m_thread->runWaited([&](NoteStoreConnection &c) { result = c.removeNote(fields); });
    return result;
}

bool DBManager::modifyNote(NoteData *note)
{
    const NoteFields fields = NoteFields::of(note);
    bool result = false;
    m_thread->runWaited([&](NoteStoreConnection &c) { result = c.modifyNote(fields); });
    return result;
}

bool DBManager::migrateNote(NoteData *note)
{
    const NoteFields fields = NoteFields::of(note);
    bool result = false;
    m_thread->runWaited([&](NoteStoreConnection &c) { result = c.migrateNote(fields); });
    return result;
}

bool DBManager::migrateTrash(NoteData *note)
{
    const NoteFields fields = NoteFields::of(note);
    bool result = false;
    m_thread->runWaited([&](NoteStoreConnection &c) { result = c.migrateTrash(fields); });
    return result;
}

int DBManager::getLastRowID()
{
    int result = 0;
    m_thread->runWaited([&](NoteStoreConnection &c) { result = c.lastRowId(); });
    return result;
}
