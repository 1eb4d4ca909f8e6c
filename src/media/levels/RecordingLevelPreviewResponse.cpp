/*
 * Turns each input level into the shown level, keeping heldLevel between calls so that falls decay
 * over successive calls.
 */
#include "media/levels/RecordingLevelPreviewResponse.h"

#include <algorithm>
#include <cmath>

namespace vz {

double RecordingLevelPreviewResponse::nextLevel(double input) {
    constexpr double kFloor = 0.04;
    constexpr double kDecay = 0.72;
    double level = std::isfinite(input) ? std::clamp(input, 0.0, 1.0) : 0.0;
    if (level > kFloor) {
        // Worked example: an input of 0.28 gives sqrt(0.25) · 0.96 · 1.1 + 0.04 = 0.568.
        level = std::min(1.0, std::sqrt((level - kFloor) / (1 - kFloor)) * (1 - kFloor) * 1.1 + kFloor);
    }
    heldLevel = std::max(level, heldLevel * kDecay);
    return heldLevel;
}

} // namespace vz
