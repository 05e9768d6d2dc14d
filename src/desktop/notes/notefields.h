#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

class NoteData;

// The stored fields of a note as a plain value: what crosses between the
// GUI thread and the notes store's thread (a NoteData, a QObject, cannot be
// parented across threads), taken when a request is made.
struct NoteFields
{
    QString id;
    QString fullTitle;
    QDateTime creationDate;
    QDateTime modificationDate;
    QDateTime deletionDate;
    QString content;

    static NoteFields of(const NoteData *note);
    static QVector<NoteFields> of(const QList<NoteData *> &notes);
};
