#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QDataStream;

// One note of the notes tool: identifier "noteID_<row id>", full title,
// dates (local date-times), content and the editor's scroll position. Owned
// through its QObject parent; plain data otherwise. GUI thread, or the
// thread that made it for notes without parent.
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

    QDateTime creationDate() const;
    void setCreationDate(const QDateTime &creationDate);

    QDateTime deletionDate() const;
    void setDeletionDate(const QDateTime &deletionDate);

    QString content() const;
    void setContent(const QString &content);

    int scrollPosition() const;
    void setScrollPosition(int scrollPosition);

private:
    QString m_id;
    QString m_fullTitle;
    QDateTime m_modificationDate;
    QDateTime m_creationDate;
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
