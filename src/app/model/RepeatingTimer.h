#pragma once

#include <functional>
#include <memory>

namespace vz {

// A timer on the main thread that calls back at a fixed interval until stopped. The model's
// clocks (recording, playback, permission re-check) use it so tests can drive them by hand.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;

    // Restarts the timer with the new interval and callback.
    virtual void start(double intervalSeconds, std::function<void()> onTick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

using RepeatingTimerFactory = std::function<std::unique_ptr<RepeatingTimer>()>;

} // namespace vz
