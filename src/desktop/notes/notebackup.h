#pragma once

#include <QList>
#include <QString>

class NoteData;
class QIODevice;

// The notes backup file (*.nbk): a QDataStream of version Qt 5.6, big
// endian, holding a 32-bit note count and that many note records
// (identifier, full title, creation date, modification date, content).
// Any thread; no GUI.
class NoteBackup
{
public:
    enum class Status {
        Ok,
        CannotOpen, // errorText: the system's reason
        Invalid,    // no note, a short or damaged file, or an impossible count
        WriteFailed // errorText: the system's reason; an older file is kept
    };

    struct ReadResult
    {
        Status status = Status::Invalid;
        QString errorText;
        QList<NoteData *> notes; // without parent: the caller frees them
    };

    // Smallest record: three empty strings and two date-times.
    static constexpr qint64 kMinimumRecordBytes = 3 * 4 + 2 * 13;

    static ReadResult read(const QString &path);
    // Reads from an open device of `size` bytes (-1: unknown). A count that
    // is negative or larger than `size` can hold is refused before anything
    // is read or allocated for it; a record cut short empties the list.
    static ReadResult read(QIODevice *device, qint64 size);

    // Writes the notes in list order. The file is replaced only when the
    // whole backup was written (an older backup stays until then).
    static Status write(const QString &path, const QList<NoteData *> &notes, QString *errorText);
};
