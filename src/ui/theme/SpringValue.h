#pragma once

#include "ui/theme/Spring.h"

#include <QObject>
#include <QVariantAnimation>

#include <functional>

namespace vz {

// One animated number of a painted widget (a scale, a knob position). Each new target starts a
// spring from the current value; under reduce motion the target is taken at once. `onChange`
// runs at every step (usually the owner's update()).
class SpringValue : public QObject {
    Q_OBJECT

public:
    SpringValue(double initial, std::function<void()> onChange, QObject* parent);

    double value() const { return m_value; }
    double target() const { return m_target; }
    void animateTo(double target, const Spring& spring, bool reduceMotion);
    void jumpTo(double target);

private:
    double m_value;
    double m_target;
    std::function<void()> m_onChange;
    QVariantAnimation m_animation;
};

} // namespace vz
