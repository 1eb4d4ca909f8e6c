#pragma once

#include <QEasingCurve>

namespace vz {

// A damped spring from 0 to 1 in closed form: natural frequency 2π / response, damping fraction
// below 1 overshoots. An animation runs for the spring's settle time (the moment it stays within
// 0.1 % of its end) and ends exactly on 1.
struct Spring {
    double responseSeconds;
    double dampingFraction;

    // The spring's position `seconds` after it was let go.
    double value(double seconds) const;
    double settleSeconds() const;
    // The position at a fraction 0…1 of the settle time; exactly 1 at 1.
    double progress(double fraction) const;
    int durationMilliseconds() const;
    // An easing curve with this shape (known springs only; others fall back to OutCubic).
    QEasingCurve easingCurve() const;
};

namespace Springs {
inline constexpr Spring hover{0.18, 0.86};
inline constexpr Spring press{0.16, 0.74};
inline constexpr Spring selection{0.24, 0.88};
inline constexpr Spring pane{0.28, 0.86};
// The microphone level meter's fill; it moves under reduce motion too.
inline constexpr Spring levelMeter{0.22, 0.82};
} // namespace Springs

} // namespace vz
