#include "ui/controls/Switch.h"

#include "ui/controls/FocusRing.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/ShadowCache.h"
#include "ui/theme/SpringValue.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vz {

Switch::Switch(QWidget* parent)
    : QAbstractButton(parent), m_knob(new SpringValue(
                                   0.0, [this] { update(); }, this)) {
    setCheckable(true);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    FocusRing::track(this);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        m_knob->animateTo(on ? 1.0 : 0.0, Springs::selection, Theme::instance().reduceMotion());
    });
}

double Switch::knobPosition() const {
    return m_knob->value();
}

bool Switch::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

void Switch::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.5);
    }
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    const double position = m_knob->value();
    QColor off = theme.color(AppTheme::controlFill, 1.8);
    QColor on = theme.color(AppTheme::accent);
    // The knob may overshoot with the spring; the colour stays between its two ends.
    const double blend = std::clamp(position, 0.0, 1.0);
    const auto mix = [blend](double a, double b) { return a + (b - a) * blend; };
    const QColor fill = QColor::fromRgbF(
        static_cast<float>(mix(off.redF(), on.redF())), static_cast<float>(mix(off.greenF(), on.greenF())),
        static_cast<float>(mix(off.blueF(), on.blueF())), static_cast<float>(mix(off.alphaF(), on.alphaF())));
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(theme.color(AppTheme::strokeSubtle), 1));
    painter.drawPath(shape);
    FocusRing::paint(painter, shape, this);
    const double knobSize = track.height() - 4;
    const double x = track.left() + 2 + (track.width() - 4 - knobSize) * position;
    const QRectF knob(x, track.top() + 2, knobSize, knobSize);
    ShadowCache::paint(
        painter, knob,
        {ShadowCache::Shape::ellipse, knob.size(), 0, 3, QColor(0, 0, 0, 60), devicePixelRatioF()},
        QPointF(0, 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

} // namespace vz
