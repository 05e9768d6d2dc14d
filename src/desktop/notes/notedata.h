#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QDataStream;

// One note of the notes tool: identifier "noteID_<row id>", full title,
// dates (local date-times), content and the editor's scroll position. Owned
// through its QObject parent; plain data otherwise. GUI thread, or the
// thread that made it for notes without parent.
//
// Dates read from the store are kept as milliseconds since the epoch and
// become local date-times when first asked for: a list of thousands of notes
// converts only the dates it shows.
class NoteData : public QObject
{
    Q_OBJECT

public:
    explicit NoteData(QObject *parent = nullptr);

    QString id() const;
    void setId(const QString &id);

    QString fullTitle() const;
    void setFullTitle(const QString &fullTitle);

    QDateTime modificationDate() const;
    void setModificationDate(const QDateTime &modificationDate);
    // The modification date as milliseconds since the epoch, what the list
    // is sorted by (a date that is not valid gives what its
    // toMSecsSinceEpoch() gives).
    qint64 modificationMsecs() const;
    // The local date-time of `msecs` since the epoch.
    void setModificationMsecs(qint64 msecs);

    QDateTime creationDate() const;
    void setCreationDate(const QDateTime &creationDate);
    void setCreationMsecs(qint64 msecs);

    QDateTime deletionDate() const;
    void setDeletionDate(const QDateTime &deletionDate);

    QString content() const;
    void setContent(const QString &content);

    int scrollPosition() const;
    void setScrollPosition(int scrollPosition);

private:
    QString m_id;
    // A date-time, or milliseconds not converted yet (pending).
    struct LazyDate
    {
        QDateTime value() const;
        qint64 msecs() const;
        void set(const QDateTime &date);
        void setMsecs(qint64 msecs);

        mutable QDateTime date;
        qint64 pendingMsecs = 0;
        mutable bool pending = false;
    };

    QString m_fullTitle;
    LazyDate m_modificationDate;
    LazyDate m_creationDate;
    QDateTime m_deletionDate;
    QString m_content;
    int m_scrollPosition = 0;
};

// Backup record of a note: identifier, full title, creation date,
// modification date and content, in this order, in the stream's own
// encoding. The deletion date and the scroll position are not carried.
QDataStream &operator<<(QDataStream &stream, const NoteData *note);
// Reads one record into a new note without parent (deletion date null,
// scroll position 0). On a stream error the note is still made with what
// was read; the caller checks the stream's status and frees the note.
QDataStream &operator>>(QDataStream &stream, NoteData *&note);
