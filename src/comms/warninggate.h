#pragma once

#include <QDateTime>

// Lets a decoder warn about rejected network input at most once per
// interval, so that a sender of broken datagrams cannot flood the log. The
// count of warnings held back is told with the next one.
class WarningGate final
{
public:
    static constexpr qint64 IntervalMs = 10000;

    // True when a warning may be written now; *suppressed then holds the
    // number of warnings held back since the last one.
    bool open(int *suppressed)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (m_last != 0 && now - m_last < IntervalMs) {
            ++m_suppressed;
            return false;
        }
        m_last = now;
        *suppressed = m_suppressed;
        m_suppressed = 0;
        return true;
    }

private:
    qint64 m_last = 0; // ms since the epoch
    int m_suppressed = 0;
};
