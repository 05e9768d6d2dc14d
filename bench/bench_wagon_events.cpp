// Wagon error events benchmark: 1,000 mixed events, every kind of the six
// event files in turn (object list events with 8 drive units and their
// names), as the wagon server sends them in an event log reply.
// - Parse: each event's bytes into a new message of its top type.
// - Copy: each parsed event into a new message.
// - Text: DebugString of each event (the client prints the whole reply).
// Target for the three together: at most 20 ms per 1,000 events, since the
// client prints the reply on the thread that polls every wagon each 40 ms
// and must stay within half a poll period.
// Prints the median, p95 and maximum of each step in ms, and the median per
// event in microseconds, with the load average.
//
//   ../shared/tools/isolated build/bench/bench_wagon_events [runs, default 200]

#include "benchstats.h"
#include "wagon/eventsamples.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int benchEventCount = 1000;

void printEventRow(const char *what, const std::vector<double> &ms, double target)
{
    const double p50 = percentile(ms, 0.5);
    std::printf("%-28s %9.3f %9.3f %9.3f %11.2f", what, p50, percentile(ms, 0.95), percentile(ms, 1.0),
                1000.0 * p50 / benchEventCount);
    if (target > 0)
        std::printf(" %9.1f  %s", target, p50 <= target ? "met" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;

    std::vector<const google::protobuf::Message *> prototypes;
    std::vector<std::string> wire;
    std::size_t wireBytes = 0;
    for (int i = 0; i < benchEventCount; ++i) {
        const std::unique_ptr<google::protobuf::Message> event = EventSamples::event(i);
        prototypes.push_back(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(event->GetDescriptor()));
        wire.push_back(event->SerializeAsString());
        wireBytes += wire.back().size();
    }

    std::vector<double> parseMs, copyMs, textMs, totalMs;
    std::size_t textBytes = 0;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::unique_ptr<google::protobuf::Message>> parsed, copies;
        parsed.reserve(benchEventCount);
        copies.reserve(benchEventCount);

        timer.start();
        for (int i = 0; i < benchEventCount; ++i) {
            parsed.emplace_back(prototypes[std::size_t(i)]->New());
            if (!parsed.back()->ParseFromString(wire[std::size_t(i)])) {
                std::fprintf(stderr, "bench_wagon_events: event %d did not parse\n", i);
                return 1;
            }
        }
        const qint64 parseNs = timer.nsecsElapsed();

        timer.start();
        for (const auto &event : parsed) {
            copies.emplace_back(event->New());
            copies.back()->CopyFrom(*event);
        }
        const qint64 copyNs = timer.nsecsElapsed();

        timer.start();
        std::size_t size = 0;
        for (const auto &event : copies)
            size += event->DebugString().size();
        const qint64 textNs = timer.nsecsElapsed();

        if (copies.back()->SerializeAsString() != wire.back()) {
            std::fprintf(stderr, "bench_wagon_events: the copy differs from the event\n");
            return 1;
        }
        textBytes = size;
        parseMs.push_back(double(parseNs) / 1e6);
        copyMs.push_back(double(copyNs) / 1e6);
        textMs.push_back(double(textNs) / 1e6);
        totalMs.push_back(double(parseNs + copyNs + textNs) / 1e6);
    }

    std::printf("wagon error events: %d events of %d kinds, %zu bytes on the wire, %zu bytes of text;"
                " %d runs; %s\n",
                benchEventCount, EventSamples::kindCount(), wireBytes, textBytes, runs,
                loadAverageText().c_str());
    std::printf("%-28s %9s %9s %9s %11s %9s\n", "ms per 1000 events", "median", "p95", "max", "us/event",
                "target");
    printEventRow("parse", parseMs, 0);
    printEventRow("copy", copyMs, 0);
    printEventRow("DebugString", textMs, 0);
    printEventRow("parse + copy + DebugString", totalMs, 20.0);
    return 0;
}
