/*
 * Turns a list of notes into one backup stream and back, leaving the layout of each record to
 * NoteData's stream operators. Both directions set the same stream version, because QDataStream's
 * encoding of dates depends on it. Reading gives either all the notes or none; writing builds the
 * whole backup in memory before it touches the disk.
 */
#include "desktop/notes/notebackup.h"

#include "desktop/notes/notedata.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

NoteBackup::ReadResult NoteBackup::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult result;
        result.status = Status::CannotOpen;
        result.errorText = file.errorString();
        return result;
    }
    return read(&file, file.size());
}

NoteBackup::ReadResult NoteBackup::read(QIODevice *device, qint64 size)
{
    ReadResult result;
    QDataStream stream(device);
    stream.setVersion(QDataStream::Qt_5_6);
    qint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok || count <= 0)
        return result;
    // The count's own four bytes are taken off first. With 38 bytes as the smallest record, an
    // 80-byte file holds at most (80 - 4) / 38 = 2 notes, so a count of 3 is refused.
    if (size >= 0 && qint64(count) > (size - 4) / kMinimumRecordBytes)
        return result;
    for (qint32 i = 0; i < count; ++i) {
        NoteData *note = nullptr;
        stream >> note;
        if (stream.status() != QDataStream::Ok) {
            // The operator makes a note even when the stream fails, and this one is not in the
            // list yet, so it is freed on its own.
            delete note;
            qDeleteAll(result.notes);
            result.notes.clear();
            return result;
        }
        result.notes.append(note);
    }
    result.status = Status::Ok;
    return result;
}

NoteBackup::Status NoteBackup::write(const QString &path, const QList<NoteData *> &notes, QString *errorText)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_6);
        stream << qint32(notes.size());
        for (const NoteData *note : notes)
            stream << note;
    }
    // Unbuffered: a short write (a full disk) shows in write()'s count
    // instead of being left in a buffer that commit() may drop.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (errorText)
            *errorText = file.errorString();
        return Status::CannotOpen;
    }
    if (file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting(), which sets an error of its own.
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the disk is full");
        file.cancelWriting();
        if (errorText)
            *errorText = reason;
        return Status::WriteFailed;
    }
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return Status::WriteFailed;
    }
    return Status::Ok;
}
