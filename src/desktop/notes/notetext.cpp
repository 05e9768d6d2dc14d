/*
 * Derives a note's title and the editor's date line.
 */
#include "desktop/notes/notetext.h"

#include <QLocale>

QString NoteText::titleFromText(const QString &text)
{
    if (text.simplified().isEmpty())
        return QStringLiteral("New Note");
    const QString trimmed = text.trimmed();
    const int end = trimmed.indexOf(QLatin1Char('\n'));
    return (end < 0 ? trimmed : trimmed.left(end)).trimmed().left(kTitleLength);
}

QString NoteText::editorDateText(const QDateTime &dateTime)
{
    // The round trip through ISO text drops the milliseconds, so 21:07:33.512 becomes 21:07:33
    // before it is formatted.
    const QDateTime toSecond = QDateTime::fromString(dateTime.toString(Qt::ISODate), Qt::ISODate);
    return QLocale(QStringLiteral("en_US")).toString(toSecond, QStringLiteral("MMMM d, yyyy, h:mm A"));
}
