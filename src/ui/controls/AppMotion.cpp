/*
 * Builds the guide cards' transitions and blends linearly between a transition's far end and the
 * view at rest.
 */
#include "ui/controls/AppMotion.h"

namespace vz {

ViewTransition AppMotion::permissionGuideTransition(bool reduceMotion) {
    if (reduceMotion) {
        // Under reduce motion only the opacity starts at 0.
        return {{0, 1, 0}, {0, 1, 0}};
    }
    return {{0, 0.985, -8}, {0, 0.995, -4}};
}

TransitionFrame AppMotion::interpolate(const TransitionFrame& farEnd, double progress) {
    // For example, a scale of 0.985 at progress 0.5 gives 0.9925.
    const auto mix = [progress](double from, double to) { return from + (to - from) * progress; };
    return {mix(farEnd.opacity, 1), mix(farEnd.scale, 1), mix(farEnd.offsetY, 0)};
}

} // namespace vz
