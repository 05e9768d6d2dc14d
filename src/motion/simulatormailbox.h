#pragma once

#include "core/prioritymutex.h"
#include "motion/motioncontrol.h"

#include <atomic>

// The latest status record of a simulator on its way to the owner's thread.
// An owner (device, axis) calls its simulator only under its own leaf lock,
// where the simulator publishes; the record is kept here and handed to the
// owner's thread later: with the engine's one delivery per tick for records
// published inside a deferred step, otherwise through one queued delivery
// that the owner posts when put() asks for it.
//
// Lock rule: put, take, drop and setDeferred run under the owner's lock;
// delivered and mayHold run on the owner's thread at the start of a
// delivery, without the lock.
class SimulatorMailbox final
{
public:
    // Keeps the record. True when the owner must queue a delivery: none is
    // queued yet and the record was not published inside a deferred step.
    bool put(const MotionControl::Current &record)
    {
        m_record = record;
        m_pending = true;
        return !m_deferred && !m_posted.exchange(true);
    }
    // A queued delivery starts; later records queue a new one.
    void delivered() { m_posted = false; }
    // A hint read without the lock, after delivered(): false when no record
    // waits, so the owner can skip its lock. A record put after this read
    // queues its own delivery (put sees m_posted cleared) or waits for the
    // engine's next one.
    bool mayHold() const { return m_pending; }
    // Moves the waiting record out; false when none waits.
    bool take(MotionControl::Current &record)
    {
        if (!m_pending)
            return false;
        m_pending = false;
        record = m_record;
        return true;
    }
    // One queued delivery on the owner's thread: marks it started and, when
    // a record may wait, takes it under the owner's lock. False when none.
    bool collect(PriorityMutex &ownerLock, MotionControl::Current &record)
    {
        delivered();
        if (!mayHold())
            return false;
        PriorityMutexLocker locker(&ownerLock);
        return take(record);
    }
    void drop() { m_pending = false; }
    // Set around a step made by the engine, whose delivery follows the tick.
    void setDeferred(bool deferred) { m_deferred = deferred; }

private:
    MotionControl::Current m_record;
    std::atomic_bool m_pending{false};
    bool m_deferred = false;
    std::atomic_bool m_posted{false};
};
