#pragma once

#include <QTime>

// Local time of day without a time-zone lookup on every reading.
//
// QTime::currentTime() makes the C library look the zone up again (tzset: a
// stat of the zone file, twice per call) every time. This clock reads the
// wall clock (ms since the Unix epoch, CLOCK_REALTIME, so clock steps show
// as they do there) and adds the zone's offset from UTC, which it looks up
// at most once per UTC minute: the first reading of a minute refreshes it.
// Zone changes (daylight saving) happen on whole UTC minutes, so the time
// equals QTime::currentTime() to the millisecond, across a change too; a
// minute that holds a change off the whole minute (zones before 1972) is not
// cached and is looked up on every reading. A new system zone (TZ, the zone
// file) shows from the next minute on.
//
// Thread: any; the cache is one atomic word.
class LocalClock
{
public:
    // The local time of day now.
    static QTime currentTime();
    // The local time of day at an instant (ms since the Unix epoch).
    static QTime timeAt(qint64 msecsSinceEpoch);
    // The zone's offset from UTC (s) at an instant, from the cache of its
    // minute when that is the cached one.
    static int offsetAt(qint64 msecsSinceEpoch);
};
