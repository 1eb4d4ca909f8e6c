#include "ui/theme/Spring.h"

#include <cmath>
#include <numbers>

namespace vz {

namespace {

constexpr double kSettleTolerance = 0.001;

// Qt 6.4's custom easing takes a plain function pointer, so each spring gets its own function.
template <const Spring& S> qreal springEasing(qreal fraction) {
    return S.progress(fraction);
}

} // namespace

double Spring::value(double seconds) const {
    if (seconds <= 0) {
        return 0;
    }
    const double omega = 2 * std::numbers::pi / responseSeconds;
    const double zeta = dampingFraction;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * seconds) *
                       (std::cos(damped * seconds) + (zeta * omega / damped) * std::sin(damped * seconds));
    }
    // Critically damped (and stiffer springs treated as such).
    return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
}

double Spring::settleSeconds() const {
    const double omega = 2 * std::numbers::pi / responseSeconds;
    const double zeta = dampingFraction;
    if (zeta < 1) {
        // The oscillation's envelope: e^(−ζωt) / √(1 − ζ²).
        return -std::log(kSettleTolerance * std::sqrt(1 - zeta * zeta)) / (zeta * omega);
    }
    double t = 1 / omega;
    while (std::exp(-omega * t) * (1 + omega * t) > kSettleTolerance) {
        t += 0.001;
    }
    return t;
}

double Spring::progress(double fraction) const {
    if (fraction >= 1) {
        return 1;
    }
    return value(fraction * settleSeconds());
}

int Spring::durationMilliseconds() const {
    return static_cast<int>(std::ceil(settleSeconds() * 1000));
}

QEasingCurve Spring::easingCurve() const {
    QEasingCurve curve;
    const auto matches = [this](const Spring& other) {
        return other.responseSeconds == responseSeconds && other.dampingFraction == dampingFraction;
    };
    if (matches(Springs::hover)) {
        curve.setCustomType(&springEasing<Springs::hover>);
    } else if (matches(Springs::press)) {
        curve.setCustomType(&springEasing<Springs::press>);
    } else if (matches(Springs::selection)) {
        curve.setCustomType(&springEasing<Springs::selection>);
    } else if (matches(Springs::pane)) {
        curve.setCustomType(&springEasing<Springs::pane>);
    } else if (matches(Springs::levelMeter)) {
        curve.setCustomType(&springEasing<Springs::levelMeter>);
    } else {
        curve.setType(QEasingCurve::OutCubic);
    }
    return curve;
}

} // namespace vz
