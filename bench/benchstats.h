#pragma once

// Helpers shared by the benchmark programs.

#include <QMessageLogContext>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace BenchStats {

// The value at fraction p (0-1) of the sorted values, nearest rank; 0 for
// none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// A message handler that drops debug lines and prints the rest to stderr.
inline void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace BenchStats
