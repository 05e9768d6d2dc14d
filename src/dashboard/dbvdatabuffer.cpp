#include "dashboard/dbvdatabuffer.h"

DbvDataBuffer::DbvDataBuffer() = default;

void DbvDataBuffer::append(double time, const DbvSampleValue &value)
{
    if (m_begin >= Window) {
        // The dropped front is as large as the window: move the kept
        // samples to the start (the reserved capacity stays).
        m_samples.remove(0, m_begin);
        m_begin = 0;
    }
    if (m_samples.capacity() < 2 * Window) {
        // Once: appends then never reallocate, and the storage is written
        // through now, so the resident memory does not grow later.
        m_samples.reserve(2 * Window);
        m_samples.resize(2 * Window);
        m_samples.resize(0); // a reserved capacity stays
    }
    m_samples.append(DbvSample{double(m_nextSequence), time, value});
    ++m_nextSequence;
    // Unsigned: cannot go below 0, the counter starts at the window size.
    const quint32 oldest = m_nextSequence - quint32(Window);
    while (m_begin < m_samples.size() && m_samples.at(m_begin).sequence < double(oldest))
        ++m_begin;
}
