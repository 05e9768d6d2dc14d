#include "core/childprocess.h"

#include <csignal>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace {
#if defined(Q_OS_UNIX)
// Marks every descriptor from 3 up close-on-exec. Async-signal-safe.
void markDescriptorsCloseOnExec()
{
#if defined(Q_OS_LINUX) && defined(SYS_close_range)
    const unsigned int closeRangeCloexec = 1U << 2; // CLOSE_RANGE_CLOEXEC, Linux 5.11
    if (::syscall(SYS_close_range, 3U, ~0U, closeRangeCloexec) == 0)
        return;
#endif
    // Older kernels: one by one up to the descriptor limit (at most 2^20).
    rlimit limit{};
    rlim_t last = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        last = limit.rlim_cur;
    if (last > (rlim_t(1) << 20))
        last = rlim_t(1) << 20;
    for (int fd = 3; rlim_t(fd) < last; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}
#endif
} // namespace

ChildProcess::ChildProcess(QObject *parent)
    : QProcess(parent)
#if defined(Q_OS_UNIX)
      ,
      m_starter(::getpid())
#else
      ,
      m_starter(0)
#endif
{
}

void ChildProcess::setupChildProcess()
{
#if defined(Q_OS_UNIX)
    if (m_ownProcessGroup)
        ::setpgid(0, 0);
#endif
#if defined(Q_OS_LINUX)
    if (m_endsWithStarter) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // This program ended between the fork and the line above.
        if (::getppid() != m_starter)
            ::_exit(127);
    }
#endif
#if defined(Q_OS_UNIX)
    markDescriptorsCloseOnExec();
#endif
}
