#pragma once

#include <QElapsedTimer>

#include <functional>

namespace vz {

// The time that looping animations (spinners) are drawn at. Normally the monotonic clock; a
// program that needs reproducible frames (the screenshot tool) sets its own.
class AnimationClock {
public:
    static double seconds();
    // Null restores the monotonic clock.
    static void setSource(std::function<double()> source);
};

} // namespace vz
