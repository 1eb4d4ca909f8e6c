#include "ui/controls/PaintedButton.h"

#include "ui/controls/FocusRing.h"
#include "ui/theme/SpringValue.h"
#include "ui/theme/Theme.h"

#include <QEnterEvent>

namespace vz {

PaintedButton::PaintedButton(QWidget* parent)
    : QAbstractButton(parent), m_scale(new SpringValue(
                                   1.0, [this] { update(); }, this)) {
    setAttribute(Qt::WA_Hover);
    FocusRing::track(this);
    connect(this, &QAbstractButton::pressed, this, &PaintedButton::followState);
    connect(this, &QAbstractButton::released, this, &PaintedButton::followState);
    connect(&Theme::instance(), &Theme::changed, this, &PaintedButton::followState);
}

ButtonState PaintedButton::state() const {
    const Theme& theme = Theme::instance();
    return {isEnabled(), m_hovered, isDown(), theme.reduceMotion(), theme.scheme()};
}

double PaintedButton::paintedScale() const {
    return m_scale->value();
}

void PaintedButton::setHovered(bool hovered) {
    if (m_hovered != hovered) {
        m_hovered = hovered;
        followState();
    }
}

void PaintedButton::followState() {
    const bool pressChange = isDown() != m_wasDown;
    m_wasDown = isDown();
    m_scale->animateTo(look().scale, pressChange ? Springs::press : Springs::hover,
                       Theme::instance().reduceMotion());
    update();
}

void PaintedButton::enterEvent(QEnterEvent* event) {
    if (isEnabled()) {
        setHovered(true);
    }
    QAbstractButton::enterEvent(event);
}

void PaintedButton::leaveEvent(QEvent* event) {
    if (isEnabled()) {
        setHovered(false);
    }
    QAbstractButton::leaveEvent(event);
}

void PaintedButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Hover events were ignored while disabled: pick up where the pointer is now.
        if (isEnabled()) {
            m_hovered = underMouse();
        }
        followState();
    }
    QAbstractButton::changeEvent(event);
}

} // namespace vz
