#pragma once

#include "desktop/notes/notefields.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

class QSqlQuery;

// The notes store's SQLite connection and its statements. Every method but
// statementLog() runs on the store thread only (the thread that called
// open()); the connection is the Qt SQL module's default one.
//
// Dates are stored as milliseconds since the epoch. A date-time that is not
// valid is stored as the note's other date (creation <-> modification) when
// that one is valid, else as the time of writing; a deletion date that is
// not valid as the time of writing.
class NoteStoreConnection
{
public:
    struct LogEntry
    {
        QString thread;    // objectName() of the thread that ran it
        QString statement; // the statement text, parameters unbound
    };

    // A row of active_notes as read: dates in milliseconds since the epoch,
    // turned into local date-times only when a note's date is first asked
    // for (the conversion is the costly part of reading many notes).
    struct StoredNote
    {
        qint64 rowId = 0;
        qint64 creationMs = 0;
        qint64 modificationMs = 0;
        QString content;
        QString fullTitle;
    };

    NoteStoreConnection() = default;
    NoteStoreConnection(const NoteStoreConnection &) = delete;
    NoteStoreConnection &operator=(const NoteStoreConnection &) = delete;

    // Adds and opens the default "QSQLITE" connection on `path`; with
    // `create` runs the three schema statements (results ignored).
    void open(const QString &path, bool create);
    // Closes the connection and removes it from the Qt SQL module.
    void close();

    // Every row of active_notes; `ok` false when the query failed.
    QVector<StoredNote> allNotes(bool *ok);
    // The row id SQLite gave the new row, 0 when nothing was inserted.
    int addNote(const NoteFields &note);
    bool modifyNote(const NoteFields &note);
    bool removeNote(const NoteFields &note);
    bool migrateNote(const NoteFields &note);
    bool migrateTrash(const NoteFields &note);
    // Inserts a trash row under a fresh trash id (deletion date: the
    // note's, else the time of writing).
    bool addTrash(const NoteFields &note);
    int lastRowId();
    bool hasNote(const NoteFields &note);
    bool clearNotes();
    // All adds in one transaction; rolled back on the first failure.
    // True when committed.
    bool importNotes(const QVector<NoteFields> &notes);
    // The delete and all adds in one transaction; true when committed.
    bool restoreNotes(const QVector<NoteFields> &notes);

    // Statements run so far, oldest first (the newest kLogLimit). Any thread.
    QVector<LogEntry> statementLog() const;

    // Row id of an identifier "noteID_<n>": the decimal after the first
    // underscore (0 when not a number); false when there is no such part.
    static bool rowIdOf(const QString &identifier, int *rowId);
    static QString identifierOf(qint64 rowId);

private:
    static constexpr int kLogLimit = 4096;

    bool exec(QSqlQuery &query, const QString &statement);
    bool prepare(QSqlQuery &query, const QString &statement);
    void log(const QString &statement);
    // Inserts into `table` with the id column when `withId`; returns the
    // number of rows inserted (0 or 1) and the new row id in `rowId`.
    int insertRow(const QString &table, const NoteFields &note, bool withId, qint64 rowId, qint64 deletionMs,
                  qint64 *newRowId = nullptr);
    int addOne(const NoteFields &note);

    QSqlDatabase m_db;
    mutable QMutex m_logMutex;
    QVector<LogEntry> m_log;
};
