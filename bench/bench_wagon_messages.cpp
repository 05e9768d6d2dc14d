// Wagon protocol message benchmark.
// - Parse of a full status confirmation (4 drive units of 2 axes, line and
//   laser navigation with 2 x 50 reflections, queue status, 4 lifts and 4
//   locks) into a new message, as every reply is read. Every polled wagon
//   brings 25 of these a second. Target: at most 20 us per parse, so that
//   50 wagons take at most 2.5 % of one core.
// - A queue of 1,000 mixed segments: the copy the wagon takes of the
//   caller's request, and its serialisation. Target: copy plus serialise
//   at most 2 ms.
// Prints the median, p95 and maximum of each, with the load average.
//
//   ../shared/tools/isolated build/bench/bench_wagon_messages [runs, default 200]

#include "benchstats.h"
#include "wagon/messagesamples.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void printRow(const char *what, const char *unit, const std::vector<double> &values, double target)
{
    const double p50 = percentile(values, 0.5);
    const double p95 = percentile(values, 0.95);
    const double max = percentile(values, 1.0);
    if (target < 0) { // a part of a targeted figure, shown for itself
        std::printf("%-34s %-3s %9.3f %9.3f %9.3f %9s\n", what, unit, p50, p95, max, "-");
        return;
    }
    std::printf("%-34s %-3s %9.3f %9.3f %9.3f %9.1f  %s\n", what, unit, p50, p95, max, target,
                p50 <= target ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    using namespace kd::dornbeck::client_server_messages;
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    constexpr int parsesPerRun = 100;

    const WagonStatusCnf status = MessageSamples::status(4, 2, 50, 4);
    const std::string statusBytes = status.SerializeAsString();
    const SetQueModeReq queue = MessageSamples::queue(1000);

    std::vector<double> parseUs, copyMs, serialiseMs, queueMs;
    QElapsedTimer timer;
    std::size_t queueBytes = 0;
    for (int run = 0; run < runs; ++run) {
        // Each run: the mean of a batch of parses, each into a new message.
        int drives = 0;
        timer.start();
        for (int i = 0; i < parsesPerRun; ++i) {
            auto parsed = std::make_unique<WagonStatusCnf>();
            if (!parsed->ParseFromString(statusBytes)) {
                std::fprintf(stderr, "bench_wagon_messages: the status did not parse\n");
                return 1;
            }
            drives += parsed->drive_unit_status_size();
        }
        parseUs.push_back(double(timer.nsecsElapsed()) / 1e3 / parsesPerRun);
        if (drives != 4 * parsesPerRun) {
            std::fprintf(stderr, "bench_wagon_messages: the status lost its drive units\n");
            return 1;
        }

        timer.start();
        auto copy = std::make_unique<SetQueModeReq>(queue);
        const qint64 copied = timer.nsecsElapsed();
        const std::string written = copy->SerializeAsString();
        const qint64 total = timer.nsecsElapsed();
        copyMs.push_back(double(copied) / 1e6);
        serialiseMs.push_back(double(total - copied) / 1e6);
        queueMs.push_back(double(total) / 1e6);
        queueBytes = written.size();
        if (copy->segment_size() != 1000 || written.empty()) {
            std::fprintf(stderr, "bench_wagon_messages: the queue was not copied\n");
            return 1;
        }
    }

    std::printf("wagon messages: status %zu bytes (4 x 2 axes, 2 x 50 reflections, 4 lifts, 4 locks),"
                " queue of 1000 segments %zu bytes; %d runs; %s\n",
                statusBytes.size(), queueBytes, runs, loadAverageText().c_str());
    std::printf("%-34s %-3s %9s %9s %9s %9s\n", "", "", "median", "p95", "max", "target");
    printRow("status confirmation parse", "us", parseUs, 20.0);
    printRow("queue copy", "ms", copyMs, -1);
    printRow("queue serialise", "ms", serialiseMs, -1);
    printRow("queue copy + serialise", "ms", queueMs, 2.0);
    std::printf("50 wagons x 25 status parses a second: %.2f %% of one core (median)\n",
                percentile(parseUs, 0.5) * 50 * 25 / 1e6 * 100);
    return 0;
}
