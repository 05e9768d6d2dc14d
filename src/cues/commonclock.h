#pragma once

#include "cues/commontimecode.h"

#include <QObject>
#include <QString>

#include <atomic>

// A time in ticks of 1/24000 s with a playback rate, announcing changes.
//
// Threads: the LTC reader sets the time and rate from the audio callback
// thread while the timecode module and the LTC settings page read them in
// their own threads, so both are atomics. The setters are meant for one
// writer at a time. Signals are emitted in the writer's thread and reach
// receivers in other threads queued (the constructor registers the types).
class CommonClock final : public QObject
{
    Q_OBJECT
public:
    explicit CommonClock(QObject *parent = nullptr);

    CommonTime time() const { return m_time.load(std::memory_order_acquire); }
    CommonRate rate() const { return m_rate.load(std::memory_order_acquire); }

    // Store and emit timeChanged when the time differs.
    void setTime(CommonTime time);
    // Store and emit rateChanged when the rate differs (a not-a-number rate
    // always differs).
    void setRate(CommonRate rate);

    void setTimeMs(qint64 ms);
    // time / 24, truncated toward zero.
    qint64 timeMs() const;
    void setFrames(int frames, CommonTimeCodeType type);
    void setFrames25(int frames);
    // time / ticks per frame; 0 for an invalid type.
    qint64 frames(CommonTimeCodeType type) const;
    void setTimeText(const QString &text, CommonTimeCodeType type);
    QString timeText(CommonTimeCodeType type) const;

public slots:
    // time + elapsed x rate, in double and truncated toward zero; emits
    // timeChanged when that moved the time. A result that is not a finite
    // tick count (a not-a-number rate) leaves the time as it is.
    void elapse(CommonTime elapsedTime);

signals:
    void timeChanged(CommonTime time);
    void rateChanged(CommonRate rate);

private:
    std::atomic<CommonTime> m_time{0};
    std::atomic<CommonRate> m_rate{0.0};
};
