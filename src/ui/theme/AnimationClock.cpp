#include "ui/theme/AnimationClock.h"

namespace vz {

namespace {

std::function<double()>& source() {
    static std::function<double()> current;
    return current;
}

} // namespace

double AnimationClock::seconds() {
    if (source()) {
        return source()();
    }
    static QElapsedTimer timer;
    if (!timer.isValid()) {
        timer.start();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void AnimationClock::setSource(std::function<double()> newSource) {
    source() = std::move(newSource);
}

} // namespace vz
