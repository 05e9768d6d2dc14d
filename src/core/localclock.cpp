#include "core/localclock.h"

#include <QDateTime>

#include <atomic>
#include <limits>

namespace {

constexpr qint64 MsPerMinute = 60000;
constexpr qint64 MsPerDay = 86400000;

// The cached minute (UTC minutes since the epoch) in the high 32 bits and
// its offset (s) in the low 32 bits; a minute that cannot be stored there
// (outside the years 0 to 8000, roughly) is never cached.
std::atomic<quint64> g_cache{quint64(quint32(std::numeric_limits<qint32>::min())) << 32};

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int lookUpOffset(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime).offsetFromUtc();
}

} // namespace

int LocalClock::offsetAt(qint64 msecsSinceEpoch)
{
    const qint64 minute = floorDiv(msecsSinceEpoch, MsPerMinute);
    const bool storable =
        minute > std::numeric_limits<qint32>::min() && minute <= std::numeric_limits<qint32>::max();
    const quint64 cached = g_cache.load(std::memory_order_relaxed);
    if (storable && qint32(quint32(cached >> 32)) == qint32(minute))
        return qint32(quint32(cached));

    const int offset = lookUpOffset(msecsSinceEpoch);
    // Kept only when the whole minute has the one offset.
    if (storable && lookUpOffset(minute * MsPerMinute) == offset &&
        lookUpOffset(minute * MsPerMinute + MsPerMinute - 1) == offset)
        g_cache.store((quint64(quint32(qint32(minute))) << 32) | quint32(qint32(offset)),
                      std::memory_order_relaxed);
    return offset;
}

QTime LocalClock::timeAt(qint64 msecsSinceEpoch)
{
    const qint64 local = msecsSinceEpoch + qint64(offsetAt(msecsSinceEpoch)) * 1000;
    return QTime::fromMSecsSinceStartOfDay(int(local - floorDiv(local, MsPerDay) * MsPerDay));
}

QTime LocalClock::currentTime()
{
    return timeAt(QDateTime::currentMSecsSinceEpoch());
}
