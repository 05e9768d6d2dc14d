/*
 * Moves old INI files into the store note by note, then renames each file whose notes all arrived.
 * migrate() walks the two files and adds up the result, while migrateFile() parses one file and
 * hands its notes to the connection, returning how many did not get in.
 */
#include "desktop/notes/notemigration.h"

#include "desktop/notes/notefields.h"
#include "desktop/notes/notestoreconnection.h"
#include "desktop/notes/notetext.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSettings>

bool NoteMigration::hasOldFiles(const QString &folder)
{
    return QFile::exists(folder + QStringLiteral("/Notes.ini")) ||
           QFile::exists(folder + QStringLiteral("/Trash.ini"));
}

NoteMigration::Result NoteMigration::migrate(NoteStoreConnection &connection, const QString &folder)
{
    Result result;
    const struct
    {
        const char *file;
        const char *oldName;
        bool trash;
        bool *renamed;
    } files[] = {{"Notes.ini", "oldNotes.ini", false, &result.notesRenamed},
                 {"Trash.ini", "oldTrash.ini", true, &result.trashRenamed}};
    for (const auto &file : files) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(file.file);
        if (!QFile::exists(path))
            continue;
        int read = 0;
        // The counter is asked for only from Notes.ini; with null, migrateFile() does not look for
        // the key.
        const int notMoved =
            migrateFile(connection, path, file.trash, &read, file.trash ? nullptr : &result.notesCounter);
        if (!file.trash)
            result.notesRead = read;
        result.notMoved += notMoved;
        if (notMoved > 0) {
            qCDebug(lcDesktop) << "Notes: kept" << path << "," << notMoved << "notes not moved";
            continue;
        }
        *file.renamed = QFile::rename(path, folder + QLatin1Char('/') + QLatin1String(file.oldName));
        // QFile::rename() does not overwrite, so an older file under the new name makes it fail.
        // The notes are in the store all the same and do not count as not moved.
        if (!*file.renamed)
            qCDebug(lcDesktop) << "Notes: could not rename" << path;
    }
    return result;
}

int NoteMigration::migrateFile(NoteStoreConnection &connection, const QString &path, bool trash, int *read,
                               int *counter)
{
    // Local to this call, so the file is no longer held by it when migrate() renames it.
    QSettings settings(path, QSettings::IniFormat);
    settings.setFallbacksEnabled(false);
    if (counter)
        *counter = settings.value(QStringLiteral("notesCounter"), 0).toInt();
    int notMoved = 0;
    const QStringList groups = settings.childGroups();
    for (const QString &group : groups) {
        int rowId = 0;
        if (!group.startsWith(QLatin1String("noteID_")) || !NoteStoreConnection::rowIdOf(group, &rowId))
            continue;
        // Counted before the insert, so notes that fail to move are included.
        ++*read;
        settings.beginGroup(group);
        NoteFields note;
        note.id = group;
        // A missing key gives "Error", which is no ISO date and leaves the date invalid; the store
        // then takes the note's other date, or the current time when both are invalid. Missing
        // content is stored as the word "Error".
        note.creationDate = QDateTime::fromString(
            settings.value(QStringLiteral("dateCreated"), QStringLiteral("Error")).toString(), Qt::ISODate);
        note.modificationDate = QDateTime::fromString(
            settings.value(QStringLiteral("dateEdited"), QStringLiteral("Error")).toString(), Qt::ISODate);
        note.content = settings.value(QStringLiteral("content"), QStringLiteral("Error")).toString();
        note.fullTitle = NoteText::titleFromText(note.content);
        settings.endGroup();
        // The old id is tried first. An active note whose id is already in the table counts as
        // moved and the stored row stays as it is, which lets a kept file be run again. The
        // deletion date was never set, so trash rows get the time of the move.
        bool moved = false;
        if (trash)
            moved = connection.migrateTrash(note) || connection.addTrash(note);
        else
            moved = connection.migrateNote(note) || connection.hasNote(note);
        if (!moved)
            ++notMoved;
    }
    return notMoved;
}
