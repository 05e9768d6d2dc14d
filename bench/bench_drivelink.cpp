// Drive-link benchmark: status refresh rate of one link against a libmodbus
// fake drive, then the rate and CPU use of many links polling as many fake
// drives at the 20 ms period. The fake drives run in a child process (on
// other cores when there are any) so that the CPU figures are the links'.
//
//   bench_drivelink [links=100] [seconds=10] [cores=2]
//
// The fake drives take 250 addresses per range: 127.0.30.1-250, then
// 127.0.31.1-250 and so on. They bind port 502, so run it as root inside a
// private network namespace (the isolated tool).
#include "benchstats.h"
#include "core/realtimescheduling.h"
#include "framework/fakedrive.h"
#include "framework/processcpu.h"
#include "motion/motionmodbus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int DrivesPerRange = 250;

QString driveAddress(int index)
{
    return QStringLiteral("127.0.%1.%2").arg(30 + index / DrivesPerRange).arg(index % DrivesPerRange + 1);
}

void pinTo(int firstCore, int count)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < count; ++i)
        CPU_SET(firstCore + i, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

[[noreturn]] void runDrives(int count)
{
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigprocmask(SIG_BLOCK, &termination, nullptr);
    std::vector<std::unique_ptr<FakeDrive>> drives;
    for (int i = 0; i < count; ++i) {
        drives.push_back(std::make_unique<FakeDrive>(driveAddress(i)));
        drives.back()->setRecording(false);
        drives.back()->setParameter(2025, 1000 + i);
        if (!drives.back()->start())
            std::_Exit(2);
    }
    int received = 0;
    sigwait(&termination, &received);
    for (auto &drive : drives)
        drive->stop();
    std::_Exit(0);
}

struct Result
{
    double minRate = 0, meanRate = 0, maxRate = 0, cpuPercent = 0;
    int connected = 0;
};

Result measure(int links, int seconds)
{
    std::vector<std::unique_ptr<MotionModbus>> all;
    for (int i = 0; i < links; ++i)
        all.push_back(std::make_unique<MotionModbus>(nullptr, driveAddress(i), 502, 1, 20));
    // Status polls answered so far, signalled or not (an unchanged status is
    // not signalled).
    auto polls = [&all](int i) { return int(all[size_t(i)]->statusReplies()); };
    // The links start their threads from this thread's event loop.
    QCoreApplication::processEvents();
    // Every link connected and past its first cycles.
    QElapsedTimer startup;
    startup.start();
    auto connectedCount = [&] {
        int connected = 0;
        for (int i = 0; i < links; ++i)
            connected += polls(i) > 0;
        return connected;
    };
    while (connectedCount() < links && startup.elapsed() < 15000)
        QThread::msleep(50);
    QThread::msleep(500);

    Result result;
    result.connected = connectedCount();
    std::vector<int> before;
    for (int i = 0; i < links; ++i)
        before.push_back(polls(i));
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(unsigned(seconds));
    const double elapsed = wall.elapsed() / 1000.0;
    const double cpu = processCpuSeconds() - cpuBefore;

    std::vector<double> rates;
    for (int i = 0; i < links; ++i)
        rates.push_back((polls(i) - before[size_t(i)]) / elapsed);
    result.minRate = *std::min_element(rates.begin(), rates.end());
    result.maxRate = *std::max_element(rates.begin(), rates.end());
    double sum = 0;
    for (double rate : rates)
        sum += rate;
    result.meanRate = sum / links;
    result.cpuPercent = 100.0 * cpu / elapsed;
    all.clear(); // stops every thread
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    const int links = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    const int cores = argc > 3 ? std::max(1, atoi(argv[3])) : 2;
    const int available = int(sysconf(_SC_NPROCESSORS_ONLN));
    if (links > DrivesPerRange * (255 - 30)) {
        std::fprintf(stderr, "at most %d links\n", DrivesPerRange * (255 - 30));
        return 1;
    }

    const pid_t drives = fork();
    if (drives < 0) {
        std::perror("fork");
        return 1;
    }
    if (drives == 0) {
        if (available > cores)
            pinTo(cores, available - cores);
        runDrives(links);
    }

    pinTo(0, std::min(cores, available));
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    std::printf("drive-link benchmark: links on %d core(s), fake drives in process %d on %d other core(s)\n",
                std::min(cores, available), int(drives), std::max(available - cores, 0));
    std::printf("before: %s\n", loadAverageText().c_str());
    const Result one = measure(1, std::min(seconds, 5));
    std::printf("%-22s %8s %10s %10s %10s %10s\n", "case", "links", "min/s", "mean/s", "max/s", "CPU %");
    std::printf("%-22s %8d %10.1f %10.1f %10.1f %10.1f\n", "one link", 1, one.minRate, one.meanRate,
                one.maxRate, one.cpuPercent);
    const Result many = measure(links, seconds);
    std::printf("%-22s %8d %10.1f %10.1f %10.1f %10.1f\n", "links at 20 ms", many.connected, many.minRate,
                many.meanRate, many.maxRate, many.cpuPercent);
    std::printf(
        "CPU %% is of one core, summed over the links' threads; target: >= 45 status polls/s per link\n");
    std::printf("links' real-time scheduling: %s; after: %s\n",
                RealtimeScheduling::granted(RealtimeScheduling::DriveLink) ? "granted" : "not granted",
                loadAverageText().c_str());

    kill(drives, SIGTERM);
    int status = 0;
    waitpid(drives, &status, 0);
    return many.connected == links && many.minRate >= 45.0 ? 0 : 3;
}
