#pragma once

#include <vector>

namespace vz {

// Stretches or squeezes a list of levels to the number of bars a view has room for.
class WaveformLevelSampler {
public:
    WaveformLevelSampler() = delete;

    // Linear interpolation over the levels, each first made finite (else `fallback`) and held to
    // 0.035...1. An empty input gives `count` copies of `fallback` as it is; `count` < 1 gives none.
    static std::vector<double> sample(const std::vector<double>& levels, int count, double fallback);
};

} // namespace vz
