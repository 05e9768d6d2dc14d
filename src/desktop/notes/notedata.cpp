/*
 * Holds one note's fields and streams them to and from the backup record. The creation and
 * modification dates sit in a LazyDate, which keeps either a date-time or raw milliseconds and
 * converts on the first value() call; the deletion date is a plain date-time.
 */
#include "desktop/notes/notedata.h"

#include <QDataStream>

NoteData::NoteData(QObject *parent) : QObject(parent) {}

QString NoteData::id() const
{
    return m_id;
}

void NoteData::setId(const QString &id)
{
    m_id = id;
}

QString NoteData::fullTitle() const
{
    return m_fullTitle;
}

void NoteData::setFullTitle(const QString &fullTitle)
{
    m_fullTitle = fullTitle;
}

QDateTime NoteData::LazyDate::value() const
{
    // Even this const read changes the note, as the converted date is kept for later calls. Two
    // threads must therefore not read one note at the same time.
    if (pending) {
        date = QDateTime::fromMSecsSinceEpoch(pendingMsecs);
        pending = false;
    }
    return date;
}

qint64 NoteData::LazyDate::msecs() const
{
    // Answers without converting, so sorting by date leaves pending dates pending.
    return pending ? pendingMsecs : date.toMSecsSinceEpoch();
}

void NoteData::LazyDate::set(const QDateTime &value)
{
    date = value;
    pending = false;
}

void NoteData::LazyDate::setMsecs(qint64 msecs)
{
    date = QDateTime();
    // Zero is a real moment here (the start of 1970, UTC), so the flag and not the number tells
    // whether a conversion is due.
    pendingMsecs = msecs;
    pending = true;
}

QDateTime NoteData::modificationDate() const
{
    return m_modificationDate.value();
}

void NoteData::setModificationDate(const QDateTime &modificationDate)
{
    m_modificationDate.set(modificationDate);
}

qint64 NoteData::modificationMsecs() const
{
    return m_modificationDate.msecs();
}

void NoteData::setModificationMsecs(qint64 msecs)
{
    m_modificationDate.setMsecs(msecs);
}

QDateTime NoteData::creationDate() const
{
    return m_creationDate.value();
}

void NoteData::setCreationDate(const QDateTime &creationDate)
{
    m_creationDate.set(creationDate);
}

void NoteData::setCreationMsecs(qint64 msecs)
{
    m_creationDate.setMsecs(msecs);
}

QDateTime NoteData::deletionDate() const
{
    return m_deletionDate;
}

void NoteData::setDeletionDate(const QDateTime &deletionDate)
{
    m_deletionDate = deletionDate;
}

QString NoteData::content() const
{
    return m_content;
}

void NoteData::setContent(const QString &content)
{
    m_content = content;
}

int NoteData::scrollPosition() const
{
    return m_scrollPosition;
}

void NoteData::setScrollPosition(int scrollPosition)
{
    m_scrollPosition = scrollPosition;
}

QDataStream &operator<<(QDataStream &stream, const NoteData *note)
{
    // The order must stay that of operator>>, as the record carries no field names. Pending dates
    // are converted here.
    stream << note->id() << note->fullTitle() << note->creationDate() << note->modificationDate()
           << note->content();
    return stream;
}

QDataStream &operator>>(QDataStream &stream, NoteData *&note)
{
    // Overwrites the caller's pointer without freeing what it pointed to.
    note = new NoteData(nullptr);
    QString id;
    QString fullTitle;
    QDateTime creationDate;
    QDateTime modificationDate;
    QString content;
    stream >> id >> fullTitle >> creationDate >> modificationDate >> content;
    note->setId(id);
    note->setFullTitle(fullTitle);
    note->setCreationDate(creationDate);
    note->setModificationDate(modificationDate);
    note->setContent(content);
    return stream;
}
