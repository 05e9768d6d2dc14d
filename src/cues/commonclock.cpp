/*
 * Keeps a time and a rate, turning milliseconds, frames and text into ticks before they are
 * stored. The time setters and elapse() all end in setTime(), so timeChanged has one source and is
 * emitted only for a real change.
 */
#include "cues/commonclock.h"

#include "platform/logcategories.h"

#include <QDebug>

#include <cmath>

CommonClock::CommonClock(QObject *parent) : QObject(parent)
{
    registerCommonTimeTypes();
}

void CommonClock::setTime(CommonTime time)
{
    // The exchange returns the old value in the same atomic step, so the comparison is with
    // exactly the value replaced.
    if (m_time.exchange(time, std::memory_order_acq_rel) != time)
        emit timeChanged(time);
}

void CommonClock::setRate(CommonRate rate)
{
    const CommonRate old = m_rate.exchange(rate, std::memory_order_acq_rel);
    if (!(old == rate))
        emit rateChanged(rate);
}

void CommonClock::setTimeMs(qint64 ms)
{
    setTime(ms * 24);
}

qint64 CommonClock::timeMs() const
{
    return time() / 24;
}

void CommonClock::setFrames(int frames, CommonTimeCodeType type)
{
    setTime(qint64(frames) * ticksPerFrame(type));
}

void CommonClock::setFrames25(int frames)
{
    setFrames(frames, TimeCode25);
}

qint64 CommonClock::frames(CommonTimeCodeType type) const
{
    const qint64 perFrame = ticksPerFrame(type);
    return perFrame == 0 ? 0 : time() / perFrame;
}

void CommonClock::setTimeText(const QString &text, CommonTimeCodeType type)
{
    setTime(textToTicks(text, type));
}

QString CommonClock::timeText(CommonTimeCodeType type) const
{
    return ticksToText(time(), type);
}

void CommonClock::elapse(CommonTime elapsedTime)
{
    // From time 10 at rate -0.5, 5 elapsed ticks give 7.5, stored as 7. Load and store are
    // separate steps, so a second writer in between would be overwritten.
    const double next = std::trunc(double(time()) + double(elapsedTime) * rate());
    // 2^63 is the first double beyond the tick range.
    if (!std::isfinite(next) || std::fabs(next) >= 9.2233720368547758e18) {
        qCWarning(lcCues) << "CommonClock:"
                          << "elapse gives no tick count; time kept";
        return;
    }
    setTime(CommonTime(next));
}
