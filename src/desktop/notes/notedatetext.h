#pragma once

#include <QDateTime>
#include <QString>

// The date line of a row of the note list, in the "en_US" locale, from a
// note's modification date `modified` and the moment `now` (the caller's
// clock, so that tests can set it):
//   same calendar date as now   "h:mm A"      (9:05 AM)
//   one day before              "Yesterday"
//   2 to 7 days before          "dddd"        (Friday)
//   else, later dates included  "M/d/yy"      (1/5/24)
class NoteDateText
{
public:
    static QString text(const QDateTime &modified, const QDateTime &now);
};
