#include "ui/theme/SpringValue.h"

namespace vz {

SpringValue::SpringValue(double initial, std::function<void()> onChange, QObject* parent)
    : QObject(parent), m_value(initial), m_target(initial), m_onChange(std::move(onChange)) {
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_value = value.toDouble();
        if (m_onChange) {
            m_onChange();
        }
    });
}

void SpringValue::animateTo(double target, const Spring& spring, bool reduceMotion) {
    if (target == m_target && (m_animation.state() == QAbstractAnimation::Running || m_value == target)) {
        return;
    }
    if (reduceMotion) {
        jumpTo(target);
        return;
    }
    m_target = target;
    m_animation.stop();
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(target);
    m_animation.setDuration(spring.durationMilliseconds());
    m_animation.setEasingCurve(spring.easingCurve());
    m_animation.start();
}

void SpringValue::jumpTo(double target) {
    m_animation.stop();
    m_target = target;
    m_value = target;
    if (m_onChange) {
        m_onChange();
    }
}

} // namespace vz
