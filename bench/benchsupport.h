#pragma once

#include <algorithm>
#include <vector>

// The figure every benchmark here reports: the median of its timed runs, so that one run
// disturbed by the rest of the machine does not move it.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
