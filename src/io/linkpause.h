#pragma once

#include <QMutex>
#include <QWaitCondition>

#include <atomic>

// The interruptible sleep of a link thread: pause() waits until the time is
// up, wake() is called or the link stops running. A wake() that comes while
// the thread is not pausing cuts its next pause short. Thread-safe.
class LinkPause final
{
public:
    void pause(int ms, const std::atomic_bool &running);
    void wake();

private:
    QMutex m_mutex;
    QWaitCondition m_condition;
    bool m_wakeRequested = false; // guarded by m_mutex
};
