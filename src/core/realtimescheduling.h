#pragma once

#include <QString>

// Real-time scheduling of the time-critical threads (Linux).
//
// Qt's thread priorities do nothing under the default scheduler, so the
// motion engine, the drive links and the tracking sender ask the kernel for
// SCHED_FIFO themselves: the engine above the drive links, the links above
// the tracking sender, the sender above every normal thread. The sender
// holds the engine mutex for each copy of the show's positions; at normal
// priority, ordinary work that preempted it in the middle of a copy would
// stretch that hold (and any tick waiting for it) by a time slice. A process may get it as root
// (CAP_SYS_NICE) or through RLIMIT_RTPRIO (limits.conf "rtprio", systemd LimitRTPRIO=); it never needs root.
// Where it is not granted, the thread goes on at normal priority and one warning per role says so,
// with the soft RLIMIT_RTPRIO that holds.
//
// Static and thread-safe: each thread calls applyToCurrentThread at the
// start of its run loop.
class RealtimeScheduling final
{
public:
    RealtimeScheduling() = delete;

    enum Role { Engine = 0, DriveLink = 1, TrackingSender = 2 };

    // SCHED_FIFO priorities of the roles for a ceiling (the highest
    // priority the process may ask for); 0 means normal scheduling.
    struct Plan
    {
        int engine = 0;
        int driveLink = 0;
        int trackingSender = 0;
    };
    // The engine gets min(ceiling, 30), leaving the top of the range to the
    // kernel's own threads; the links one less and the tracking sender one
    // less again, never below 1 (so all three share 1 where only 1 is
    // allowed). A ceiling below 1 gives no real-time priority.
    static Plan plan(int ceiling);

    // The ceiling of this process: the soft RLIMIT_RTPRIO (which is 0
    // unless granted), or the system maximum where the kernel gives this
    // process any priority (CAP_SYS_NICE over the machine: not root of a
    // user namespace, although its effective uid is 0).
    static int ceiling();

    // Gives the calling thread its role's SCHED_FIFO priority. True when
    // granted; otherwise the thread keeps normal scheduling and the first
    // refusal of each role is logged.
    static bool applyToCurrentThread(Role role);

    // Whether the last applyToCurrentThread of the role was granted.
    static bool granted(Role role);

    static QString roleName(Role role);

    // The back end's show thread (operator commands and stops, Art-Net and
    // the other inputs that start motion) is served ahead of ordinary
    // processes, yet under the normal scheduler: it runs at nice
    // ShowThreadNice, so busy ordinary work delays it far less, while a long
    // show operation still cannot starve the machine as a real-time thread
    // could. Threads it starts afterwards inherit the value. Granted to root
    // (CAP_SYS_NICE) or through RLIMIT_NICE (limits.conf "nice", systemd
    // LimitNICE=). True when granted; otherwise the thread keeps its nice
    // value and the first refusal is logged.
    static constexpr int ShowThreadNice = -10;
    static bool applyShowThreadNice();

    // Test seam: a ceiling to use instead of the process's own (negative:
    // the process's own again). Production code never calls this.
    static void setCeilingForTests(int ceiling);
};

// While an object of this class lives, the processors are asked to leave
// idle at once when work arrives: a power-management request of 0 µs wake-up
// latency through the kernel's "cpu_dma_latency" device, held by the open
// file and dropped when it closes. The motion engine sleeps 0.1 ms at a time
// between its ticks; an idle processor of a virtual machine or in a deep
// sleep state took up to 2-3 ms to wake for it, so every so often a tick came
// that much late. The processors then wait in a polling loop instead of
// sleeping (more power while idle), so only the engine asks, and only where
// it also has real-time scheduling: an installation made for timing. Writing
// the device is root's unless the installation grants it (a udev rule);
// otherwise nothing is requested and the first refusal is logged.
class CpuWakeLatencyRequest final
{
public:
    explicit CpuWakeLatencyRequest(const QString &device = QStringLiteral("/dev/cpu_dma_latency"));
    ~CpuWakeLatencyRequest();
    CpuWakeLatencyRequest(const CpuWakeLatencyRequest &) = delete;
    CpuWakeLatencyRequest &operator=(const CpuWakeLatencyRequest &) = delete;

    bool active() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
