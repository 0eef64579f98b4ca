// Summaries of a benchmark's repeated measurements.
#pragma once

#include <algorithm>
#include <vector>

namespace vellmore::bench {

// The middle value (the upper one of the two middle values of an even count); 0 when empty.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The largest value; 0 when empty.
inline double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace vellmore::bench
