// Drive-link benchmark: status refresh rate of one link against a libmodbus
// fake drive, then the rate and CPU use of many links polling as many fake
// drives at the 20 ms period. The fake drives run in a child process (on
// other cores when there are any) so that the CPU figures are the links'.
//
//   bench_drivelink [links=100] [seconds=10] [cores=2]
//
// Binds 127.0.30.x:502, so run it as root inside a private network
// namespace (the isolated tool).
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

QString driveAddress(int index)
{
    return QStringLiteral("127.0.30.%1").arg(index + 1);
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
    std::vector<std::unique_ptr<std::atomic_int>> counts;
    for (int i = 0; i < links; ++i) {
        counts.push_back(std::make_unique<std::atomic_int>(0));
        all.push_back(std::make_unique<MotionModbus>(nullptr, driveAddress(i), 502, 1, 20));
        std::atomic_int *count = counts.back().get();
        QObject::connect(
            all.back().get(), &MotionModbus::messageReceived, all.back().get(),
            [count](MotionModbus::StatusData) { count->fetch_add(1); }, Qt::DirectConnection);
    }
    // The links start their threads from this thread's event loop.
    QCoreApplication::processEvents();
    // Every link connected and past its first cycles.
    QElapsedTimer startup;
    startup.start();
    auto connectedCount = [&] {
        return int(std::count_if(counts.begin(), counts.end(), [](const auto &c) { return c->load() > 0; }));
    };
    while (connectedCount() < links && startup.elapsed() < 15000)
        QThread::msleep(50);
    QThread::msleep(500);

    Result result;
    result.connected = connectedCount();
    std::vector<int> before;
    for (auto &c : counts)
        before.push_back(c->load());
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(unsigned(seconds));
    const double elapsed = wall.elapsed() / 1000.0;
    const double cpu = processCpuSeconds() - cpuBefore;

    std::vector<double> rates;
    for (int i = 0; i < links; ++i)
        rates.push_back((counts[size_t(i)]->load() - before[size_t(i)]) / elapsed);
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
    const Result one = measure(1, std::min(seconds, 5));
    std::printf("%-22s %8s %10s %10s %10s %10s\n", "case", "links", "min/s", "mean/s", "max/s", "CPU %");
    std::printf("%-22s %8d %10.1f %10.1f %10.1f %10.1f\n", "one link", 1, one.minRate, one.meanRate,
                one.maxRate, one.cpuPercent);
    const Result many = measure(links, seconds);
    std::printf("%-22s %8d %10.1f %10.1f %10.1f %10.1f\n", "links at 20 ms", many.connected, many.minRate,
                many.meanRate, many.maxRate, many.cpuPercent);
    std::printf(
        "CPU %% is of one core, summed over the links' threads; target: >= 45 status polls/s per link\n");

    kill(drives, SIGTERM);
    int status = 0;
    waitpid(drives, &status, 0);
    return many.connected == links && many.minRate >= 45.0 ? 0 : 3;
}
