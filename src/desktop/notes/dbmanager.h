#pragma once

#include "desktop/notes/notestoreconnection.h"

#include <QList>
#include <QObject>
#include <QScopedPointer>
#include <QString>

class NoteData;
class NoteStoreThread;

// The notes tool's store: notes in the SQLite file `path`, tables
// active_notes and deleted_notes. The object lives in the GUI thread as a
// child of the notes window; one store thread of its own owns the
// connection and runs every statement, one request at a time in request
// order.
//
// Waited-for requests (the slots and operations returning a result) block
// the caller until the store thread has run them. The request*() forms are
// not waited for: they copy the note's fields when called and report
// through the *Done signals, which are emitted on the store thread (connect
// GUI objects with an automatic or queued connection).
//
// Destruction runs every request already made, then closes the connection.
class DBManager : public QObject
{
    Q_OBJECT

public:
    DBManager(QObject *parent, const QString &path, bool create);
    ~DBManager() override;

    // True when a note with the row id of `note` is in active_notes.
    bool hasNote(NoteData *note);
    // Empties active_notes; true when the statement ran.
    bool clearNotes();
    // Adds every note, in list order, in one transaction; any failing add
    // rolls all back. The notes get new row ids. True when committed.
    bool importNotes(const QList<NoteData *> &notes);
    // Empties active_notes and adds every note, in one transaction rolled
    // back on any failure. True when committed.
    bool restoreNotes(const QList<NoteData *> &notes);

    void requestModifyNote(NoteData *note);
    void requestRemoveNote(NoteData *note);
    void requestImportNotes(const QList<NoteData *> &notes);
    void requestRestoreNotes(const QList<NoteData *> &notes);
    // Moves the older tool's Notes.ini and Trash.ini of `folder` into the
    // store (see NoteMigration); reports through migrateOldFilesDone.
    void requestMigrateOldFiles(const QString &folder);

    // Statements run so far on the store thread (newest last), each with
    // the name of the thread that ran it.
    QVector<NoteStoreConnection::LogEntry> statementLog() const;

public slots:
    // Every row of active_notes as a new note owned by the store; emits
    // notesReceived with the list. Empty, and nothing emitted, on failure.
    QList<NoteData *> getAllNotes();
    // Inserts the note (null modification date: the creation date) and
    // returns the row id SQLite gave it, 0 on failure. The note's own
    // identifier is not used: the caller takes "noteID_<returned id>".
    int addNote(NoteData *note);
    bool removeNote(NoteData *note);
    bool modifyNote(NoteData *note);
    bool migrateNote(NoteData *note);
    bool migrateTrash(NoteData *note);
    int getLastRowID();

signals:
    void notesReceived(QList<NoteData *> noteList);
    void modifyNoteDone(const QString &id, bool ok);
    void removeNoteDone(const QString &id, bool ok);
    void importNotesDone(bool committed);
    void restoreNotesDone(bool committed);
    // notesCounter of the old notes file, how many notes it held, and how
    // many notes of either file are not in the store.
    void migrateOldFilesDone(int notesCounter, int notesRead, int notMoved);

private:
    QScopedPointer<NoteStoreThread> m_thread;
};
