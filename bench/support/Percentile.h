#pragma once

// The value at `fraction` (0 to 1) of a sample, nearest rank; 0 for an empty sample.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench_support {

inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace bench_support
