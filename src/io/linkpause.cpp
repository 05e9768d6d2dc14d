#include "io/linkpause.h"

#include <QtGlobal>

#include <cerrno>
#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex word is the atomic's int");

void LinkPause::pause(int ms, const std::atomic_bool &running)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long ns = deadline.tv_nsec + qMax(ms, 0) * 1000000LL;
    deadline.tv_sec += time_t(ns / 1000000000LL);
    deadline.tv_nsec = long(ns % 1000000000LL);

    while (running && m_wakeRequested.load() == 0) {
        // Sleeps while the word is still 0; a wake() in between makes the
        // call return at once. Absolute time: an interrupted wait resumes
        // toward the same deadline.
        const long result = syscall(SYS_futex, reinterpret_cast<int *>(&m_wakeRequested),
                                    FUTEX_WAIT_BITSET_PRIVATE, 0, &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
        if (result == -1 && errno == ETIMEDOUT)
            break;
    }
    m_wakeRequested.store(0);
}

void LinkPause::wake()
{
    m_wakeRequested.store(1);
    syscall(SYS_futex, reinterpret_cast<int *>(&m_wakeRequested), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}
