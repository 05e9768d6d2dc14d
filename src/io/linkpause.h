#pragma once

#include <atomic>

// The interruptible sleep of a link thread: pause() waits until the time is
// up, wake() is called or the link stops running. A wake() that comes while
// the thread is not pausing cuts its next pause short. Thread-safe.
//
// A pause is one futex wait on the monotonic clock and nothing else: links
// pause once per cycle, hundreds of them at once.
class LinkPause final
{
public:
    void pause(int ms, const std::atomic_bool &running);
    void wake();

private:
    std::atomic<int> m_wakeRequested{0}; // 1 from wake() until a pause ends
};
