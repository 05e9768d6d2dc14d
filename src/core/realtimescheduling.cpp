/*
 * Obtains SCHED_FIFO priorities, a raised nice value and a processor wake-up latency request from
 * the Linux kernel, and carries on without them when refused. For a thread's role, ceiling() finds
 * the highest priority the process may ask for, plan() spreads the roles below it, and
 * applyToCurrentThread() makes the request and records the outcome for granted(). The shared state
 * is atomic because threads of different roles use it at the same time.
 */
#include "core/realtimescheduling.h"

#include "platform/logcategories.h"

#include <QDebug>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int EngineCeiling = 30;
constexpr int RoleCount = 3;
// Both arrays are indexed by the Role value, so a new role needs a larger RoleCount.
std::atomic_bool s_refusalLogged[RoleCount];
std::atomic_bool s_granted[RoleCount];
std::atomic_int s_testCeiling{-1};
std::atomic_bool s_niceRefusalLogged{false};
std::atomic_bool s_wakeRefusalLogged{false};

// The soft RLIMIT_RTPRIO; -1 for unlimited, 0 when it cannot be read.
int softLimit()
{
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0)
        return 0;
    if (limit.rlim_cur == RLIM_INFINITY)
        return -1;
    // Clamped before the conversion: a huge limit narrowed to int could turn negative and be taken
    // for unlimited.
    return int(qMin<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<int>::max())));
}

// Whether the kernel gives a thread of this process SCHED_FIFO at priority:
// tried on a thread of its own that ends at once, so no thread of the
// caller changes. The effective uid says nothing here: root of a user
// namespace is uid 0 and holds CAP_SYS_NICE only over that namespace,
// while the scheduler asks for it over the machine.
bool mayUseFifo(int priority)
{
    int error = EPERM;
    // The lambda writes to the local error by reference; the join below keeps that variable alive
    // and makes the result visible before it is read.
    std::thread probe([&error, priority] {
        sched_param param = {};
        param.sched_priority = priority;
        error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    });
    probe.join();
    return error == 0;
}

QString limitText(int soft)
{
    return soft < 0 ? QStringLiteral("unlimited") : QString::number(soft);
}

} // namespace

RealtimeScheduling::Plan RealtimeScheduling::plan(int ceiling)
{
    Plan result;
    if (ceiling < 1)
        return result;
    // A ceiling of 99 gives 30, 29 and 28; a ceiling of 2 gives 2, 1 and 1, because the lower
    // bound of 1 keeps the last role from dropping to normal scheduling.
    result.engine = qMin(ceiling, EngineCeiling);
    result.driveLink = qMax(1, result.engine - 1);
    result.trackingSender = qMax(1, result.driveLink - 1);
    return result;
}

void RealtimeScheduling::setCeilingForTests(int ceiling)
{
    s_testCeiling = ceiling;
}

int RealtimeScheduling::ceiling()
{
    // Zero counts as a set ceiling, which lets a test simulate a process without any real-time
    // right; only negative values fall through to the system.
    if (s_testCeiling >= 0)
        return s_testCeiling;
    const int systemMax = sched_get_priority_max(SCHED_FIFO);
    const int soft = softLimit();
    const int byLimit = soft < 0 ? systemMax : qMin(soft, systemMax);
    // An unlimited or sufficient limit answers here, so the probe thread is started only when the
    // limit alone is too low.
    if (byLimit >= systemMax)
        return systemMax;
    // Beyond the limit only with the right to any priority: asked of the
    // kernel once, since a process does not gain it later.
    static const bool anyPriority = mayUseFifo(systemMax);
    return anyPriority ? systemMax : byLimit;
}

QString RealtimeScheduling::roleName(Role role)
{
    switch (role) {
    case Engine:
        return QStringLiteral("motion engine thread");
    case DriveLink:
        return QStringLiteral("drive link threads");
    case TrackingSender:
        break;
    }
    return QStringLiteral("tracking sender thread");
}

bool RealtimeScheduling::applyToCurrentThread(Role role)
{
    const int limit = ceiling();
    const Plan p = plan(limit);
    const int priority = role == Engine ? p.engine : role == DriveLink ? p.driveLink : p.trackingSender;
    // Stays EPERM when the plan gives priority 0: no request is made, and the case is then
    // reported like a refusal by the kernel.
    int error = EPERM;
    if (priority > 0) {
        sched_param param = {};
        param.sched_priority = priority;
        error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    const bool ok = error == 0;
    // Written on success and failure alike, so a later attempt in the same role, from whichever
    // thread, replaces the earlier result.
    s_granted[role] = ok;
    if (ok) {
        // Logged for each thread that is granted its priority, whereas the warning below appears
        // once per role in the process.
        qCDebug(lcCore) << "@RealtimeScheduling" << roleName(role) << "runs with SCHED_FIFO priority"
                        << priority;
    } else if (!s_refusalLogged[role].exchange(true)) {
        qCWarning(lcCore).noquote() << QStringLiteral(
                                           "@RealtimeScheduling %1: normal priority, real-time scheduling "
                                           "not granted (%2; RLIMIT_RTPRIO %3). Grant it with \"rtprio\" "
                                           "in limits.conf or LimitRTPRIO= in the service.")
                                           .arg(roleName(role), qt_error_string(error),
                                                limitText(softLimit()));
    }
    return ok;
}

bool RealtimeScheduling::granted(Role role)
{
    return s_granted[role];
}

bool RealtimeScheduling::applyShowThreadNice()
{
    // Linux keeps a nice value per thread: this one changes only the caller.
    const auto thread = id_t(syscall(SYS_gettid));
    const bool ok = setpriority(PRIO_PROCESS, thread, ShowThreadNice) == 0;
    // Saved at once, since the logging and getrlimit() calls below may overwrite errno. The value
    // has meaning only when ok is false.
    const int error = errno;
    if (ok) {
        qCDebug(lcCore) << "@RealtimeScheduling show thread runs at nice" << ShowThreadNice;
    } else if (!s_niceRefusalLogged.exchange(true)) {
        struct rlimit limit = {};
        getrlimit(RLIMIT_NICE, &limit);
        qCWarning(lcCore).noquote() << QStringLiteral(
                                           "@RealtimeScheduling show thread: normal nice value, nice %1 "
                                           "not granted (%2; RLIMIT_NICE %3). Grant it with \"nice\" in "
                                           "limits.conf or LimitNICE= in the service.")
                                           .arg(ShowThreadNice)
                                           .arg(qt_error_string(error))
                                           .arg(limit.rlim_cur == RLIM_INFINITY
                                                    ? QStringLiteral("unlimited")
                                                    : QString::number(limit.rlim_cur));
    }
    return ok;
}

CpuWakeLatencyRequest::CpuWakeLatencyRequest(const QString &device)
{
    const QByteArray path = device.toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    // The device expects a binary 32-bit value, so the number is written as its four raw bytes,
    // not as text.
    const std::int32_t microseconds = 0;
    // Only a complete write counts. The descriptor then moves to m_fd and stays open, because
    // closing it would withdraw the request.
    if (fd >= 0 && ::write(fd, &microseconds, sizeof microseconds) == ssize_t(sizeof microseconds)) {
        m_fd = fd;
        qCDebug(lcCore).noquote() << "@RealtimeScheduling processors wake at once while the engine runs (" +
                                         device + ")";
        return;
    }
    // Read before close(), which may change errno and hide the reason for the refusal.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!s_wakeRefusalLogged.exchange(true)) {
        qCWarning(lcCore).noquote() << QStringLiteral(
                                           "@RealtimeScheduling processors may sleep deeply between engine "
                                           "ticks: %1 not writable (%2)")
                                           .arg(device, qt_error_string(error));
    }
}

CpuWakeLatencyRequest::~CpuWakeLatencyRequest()
{
    // A refused request left m_fd at -1, so there is nothing to close.
    if (m_fd >= 0)
        ::close(m_fd);
}
