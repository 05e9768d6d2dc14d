#pragma once

#include <QString>

class NoteStoreConnection;

// Moves the notes of the older tool's INI files into the store: `Notes.ini`
// (application "Notes": groups "noteID_<n>" with the keys dateCreated,
// dateEdited (ISO 8601) and content, and the key notesCounter) into
// active_notes, `Trash.ini` (application "Trash", same groups) into
// deleted_notes. Runs on the store thread, as one of its jobs.
//
// Each note is read by its group and its keys by name, so a note missing a
// key costs no other note. A note keeps its old row id; a trash note whose
// id is taken gets a fresh trash id. A file is renamed (oldNotes.ini,
// oldTrash.ini in the same folder) only when every note of it is in the
// store afterwards; else it stays to be moved again at the next start.
class NoteMigration
{
public:
    struct Result
    {
        int notesCounter = 0; // notesCounter of Notes.ini, 0 when absent
        int notesRead = 0;    // notes found in Notes.ini
        int notMoved = 0;     // notes of either file not in the store
        bool notesRenamed = false;
        bool trashRenamed = false;
    };

    // True when `folder` holds a file to move.
    static bool hasOldFiles(const QString &folder);
    static Result migrate(NoteStoreConnection &connection, const QString &folder);

private:
    static int migrateFile(NoteStoreConnection &connection, const QString &path, bool trash, int *read,
                           int *counter);
};
