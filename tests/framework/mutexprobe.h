#pragma once

#include "core/prioritymutex.h"

#include <thread>

// True when another thread cannot take the mutex right now: some thread
// (normally the calling one) holds it.
inline bool heldElsewhere(PriorityMutex *mutex)
{
    bool held = false;
    std::thread probe([&] {
        if (mutex->tryLock())
            mutex->unlock();
        else
            held = true;
    });
    probe.join();
    return held;
}
