/*
 * Resamples the levels to count points by linear interpolation between neighbours, with the first
 * and last points matching the first and last inputs.
 */
#include "media/levels/WaveformLevelSampler.h"

#include <algorithm>
#include <cmath>

namespace vz {

std::vector<double> WaveformLevelSampler::sample(const std::vector<double>& levels, int count,
                                                 double fallback) {
    if (count < 1) {
        return {};
    }
    const auto size = static_cast<std::size_t>(count);
    if (levels.empty()) {
        return std::vector<double>(size, fallback);
    }
    const auto clamp = [fallback](double value) {
        const double finite = std::isfinite(value) ? value : fallback;
        return std::max(std::min(finite, 1.0), 0.035);
    };
    if (levels.size() == 1 || count == 1) {
        return std::vector<double>(size, clamp(levels.front()));
    }
    const double last = static_cast<double>(levels.size() - 1);
    std::vector<double> result(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Worked example: 3 levels stretched to 5 points give positions 0, 0.5, 1, 1.5 and 2;
        // point 1 lies halfway between levels 0 and 1.
        const double position = static_cast<double>(i) / static_cast<double>(count - 1) * last;
        const auto below = static_cast<std::size_t>(std::floor(position));
        // At the final position, which equals last exactly, above is clamped so the last level is
        // used twice and the index stays in range.
        const std::size_t above = std::min(below + 1, levels.size() - 1);
        const double low = clamp(levels[below]);
        result[i] = low + (position - static_cast<double>(below)) * (clamp(levels[above]) - low);
    }
    return result;
}

} // namespace vz
