#pragma once

#include <pthread.h>

// A non-recursive mutex with priority inheritance (POSIX PTHREAD_PRIO_INHERIT):
// while a thread waits for it, its holder runs at least at the waiter's
// priority.
//
// For every lock the real-time threads (the motion engine, the drive links,
// the tracking sender) share with threads of normal priority. With a plain
// mutex, a normal-priority holder that ordinary work preempts inside its
// critical section keeps the real-time waiter blocked until the scheduler
// gives the holder the processor again: a priority inversion that on a
// loaded machine costs the engine's tick milliseconds. With this one the
// kernel runs the holder at the waiter's priority until it unlocks.
//
// Uncontended lock and unlock stay in user space, as with QMutex. Where the
// system refuses priority inheritance the mutex is a plain one
// (inheritsPriority() false) and says so once.
//
// Any thread; not copyable, not movable. Lock it through
// PriorityMutexLocker, or with lock()/unlock() in pairs on one thread.
class PriorityMutex final
{
public:
    PriorityMutex();
    ~PriorityMutex();
    PriorityMutex(const PriorityMutex &) = delete;
    PriorityMutex &operator=(const PriorityMutex &) = delete;

    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }
    // True when it was free and is now held by the calling thread.
    bool tryLock() { return pthread_mutex_trylock(&m_mutex) == 0; }

    bool inheritsPriority() const { return m_inheritsPriority; }

private:
    pthread_mutex_t m_mutex;
    bool m_inheritsPriority = false;
};

// Holds a PriorityMutex from construction to destruction, with the unlock and
// relock of QMutexLocker. A null mutex is never locked.
class PriorityMutexLocker final
{
public:
    explicit PriorityMutexLocker(PriorityMutex *mutex) : m_mutex(mutex)
    {
        if (m_mutex) {
            m_mutex->lock();
            m_locked = true;
        }
    }
    ~PriorityMutexLocker() { unlock(); }
    PriorityMutexLocker(const PriorityMutexLocker &) = delete;
    PriorityMutexLocker &operator=(const PriorityMutexLocker &) = delete;

    void unlock()
    {
        if (m_locked) {
            m_locked = false;
            m_mutex->unlock();
        }
    }
    void relock()
    {
        if (m_mutex && !m_locked) {
            m_mutex->lock();
            m_locked = true;
        }
    }
    PriorityMutex *mutex() const { return m_mutex; }

private:
    PriorityMutex *const m_mutex;
    bool m_locked = false;
};
