#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

// Helpers shared by the benchmark programs.
namespace BenchUtil {

// The value at fraction p (0-1) of the sorted values; 0 for none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// A message handler that drops debug lines, so that they do not disturb the
// timing.
inline void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Start times and work of engine ticks (ns), filled by the engine's tick
// observer on its thread; ticks beyond the capacity are dropped.
struct TickSamples
{
    explicit TickSamples(int capacity) : start(size_t(capacity)), work(size_t(capacity)) {}
    void add(qint64 startNs, qint64 workNs)
    {
        const int i = count;
        if (i >= int(start.size()))
            return;
        start[size_t(i)] = startNs;
        work[size_t(i)] = workNs;
        count = i + 1;
    }
    std::vector<qint64> start;
    std::vector<qint64> work;
    std::atomic_int count{0};
};

} // namespace BenchUtil
