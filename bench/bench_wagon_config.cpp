// Wagon configuration benchmark: a configuration of 200 cabinets (every
// kind and model) and a line map of 50 groups of 20 lines with 1,000 x and
// 1,000 y tracks.
// - Text read with simulate on (the configuration file reader, from the
//   document's bytes to the Configuration). Target: at most 20 ms, since a
//   wagon's work shares one thread with its 40 ms status polling and a load
//   must stay within half a poll period.
// - Binary serialise plus parse (the configure request's payload). Target:
//   at most 1 ms.
// Prints the median, p95 and maximum of each, in ms, with the load average.
//
//   ../shared/tools/isolated build/bench/bench_wagon_config [runs, default 200]

#include "benchstats.h"
#include "wagon/configurationtext.h"
#include "wagon/wagonsamples.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void printRow(const char *what, const std::vector<double> &ms, double target)
{
    const double p50 = percentile(ms, 0.5);
    const double p95 = percentile(ms, 0.95);
    const double max = percentile(ms, 1.0);
    std::printf("%-36s %9.3f %9.3f %9.3f %9.1f  %s\n", what, p50, p95, max, target,
                p50 <= target ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const dornbeck::protobuf::Configuration config = WagonSamples::configuration(200, 50, 20, 1000);
    const QByteArray text = QByteArray::fromStdString(config.DebugString());
    const std::string bytes = config.SerializeAsString();

    std::vector<double> readMs, binaryMs;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        dornbeck::protobuf::Configuration read;
        timer.start();
        const bool ok = KX::readConfigurationText(text, true, &read);
        readMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!ok || read.cabinet_size() != 200) {
            std::fprintf(stderr, "bench_wagon_config: the text did not read back\n");
            return 1;
        }

        dornbeck::protobuf::Configuration parsed;
        timer.start();
        const std::string written = config.SerializeAsString();
        const bool parsedOk = parsed.ParseFromString(written);
        binaryMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!parsedOk || parsed.cabinet_size() != 200) {
            std::fprintf(stderr, "bench_wagon_config: the bytes did not parse back\n");
            return 1;
        }
    }

    std::printf(
        "wagon configuration: 200 cabinets, 50 x 20 lines, 2 x 1000 tracks; text %d bytes, binary %zu bytes;"
        " %d runs; %s\n",
        int(text.size()), bytes.size(), runs, loadAverageText().c_str());
    std::printf("%-36s %9s %9s %9s %9s\n", "ms", "median", "p95", "max", "target");
    printRow("text read with simulate", readMs, 20.0);
    printRow("binary serialise + parse", binaryMs, 1.0);
    return 0;
}
