/*
 * Runs a callback on a repeating QTimer, replacing any earlier callback and connection on each
 * start.
 */
#include "app/model/QtRepeatingTimer.h"

#include <algorithm>
#include <cmath>

namespace vz {

void QtRepeatingTimer::start(double intervalSeconds, std::function<void()> onTick) {
    m_timer.stop();
    // Dropping the old timeout connections keeps a restart from firing the callback twice per
    // tick.
    m_timer.disconnect();
    m_onTick = std::move(onTick);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_onTick) {
            m_onTick();
        }
    });
    // The interval is clamped to 1 ms through 24 h. For example, 0.0005 s gives 1 ms, and NaN or
    // infinity gives 1000 ms.
    const double milliseconds =
        std::isfinite(intervalSeconds) ? std::clamp(intervalSeconds * 1000, 1.0, 86400000.0) : 1000;
    m_timer.start(static_cast<int>(milliseconds));
}

void QtRepeatingTimer::stop() {
    m_timer.stop();
    m_onTick = nullptr;
}

RepeatingTimerFactory QtRepeatingTimer::factory() {
    return [] { return std::make_unique<QtRepeatingTimer>(); };
}

} // namespace vz
