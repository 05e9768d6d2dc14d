#pragma once

#include "dashboard/dbvsample.h"

#include <QVector>

// The history of one parameter: its newest samples (at most Window), oldest
// first, with strictly increasing, consecutive sequence numbers; the newest
// has sequence nextSequence() - 1. Appending numbers the sample, and drops
// the oldest one once the window is full by moving the front boundary; the
// storage is compacted when the dropped front has grown as large as the
// window, so memory stays bounded and no append copies the window.
//
// A copy shares the storage until either side writes (a reader's copy of a
// full buffer costs one pointer; the next append then copies at most twice
// the window once).
class DbvDataBuffer
{
public:
    static constexpr int Window = 1024;
    static constexpr quint32 FirstSequence = 1024;

    // Empty; storage for twice the window is taken (and written through) at
    // the first append.
    DbvDataBuffer();

    // Appends (nextSequence, time, value) and drops what left the window.
    void append(double time, const DbvSampleValue &value);

    int size() const { return m_samples.size() - m_begin; }
    bool isEmpty() const { return size() == 0; }
    quint32 nextSequence() const { return m_nextSequence; }
    // Oldest first; 0 <= index < size().
    const DbvSample &at(int index) const { return m_samples.at(m_begin + index); }
    const DbvSample &last() const { return m_samples.last(); }
    QVector<DbvSample>::const_iterator begin() const { return m_samples.constBegin() + m_begin; }
    QVector<DbvSample>::const_iterator end() const { return m_samples.constEnd(); }

private:
    QVector<DbvSample> m_samples; // [m_begin, end) are the kept samples
    int m_begin = 0;
    quint32 m_nextSequence = FirstSequence;
};
