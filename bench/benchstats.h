#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <stdlib.h>

// The p-quantile (0 to 1) of the values, nearest rank; 0 when empty.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// "load average 1.23 0.98 0.75" (1, 5 and 15 minutes), to print beside
// figures taken on a machine that others share.
inline std::string loadAverageText()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3)
        return "load average unknown";
    char text[64];
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}
