/*
 * Picks the wording of a note's date by comparing calendar days.
 */
#include "desktop/notes/notedatetext.h"

#include <QLocale>

QString NoteDateText::text(const QDateTime &modified, const QDateTime &now)
{
    const QLocale locale(QStringLiteral("en_US"));
    if (modified.date() == now.date())
        return locale.toString(modified.time(), QStringLiteral("h:mm A"));
    // Counts dates, not 24-hour spans: 23:50 to 00:10 is one day. Later dates give a negative
    // number and reach the last format.
    const qint64 days = modified.daysTo(now);
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days >= 2 && days <= 7)
        return locale.toString(modified.date(), QStringLiteral("dddd"));
    return locale.toString(modified.date(), QStringLiteral("M/d/yy"));
}
