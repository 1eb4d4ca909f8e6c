#include "ui/setup/HoverCardSurface.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/SpringValue.h"
#include "ui/theme/Theme.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace vz {

namespace {

constexpr double kHoveredFillFactor = 1.18;
constexpr double kHoveredScale = 1.003;

} // namespace

HoverCardSurface::HoverCardSurface(Look look, QWidget* parent)
    : QWidget(parent), m_look(look), m_progress(new SpringValue(
                                         0.0, [this] { update(); }, this)) {
    setAttribute(Qt::WA_Hover);
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        // A change of reduce motion while hovered drops or restores the scale at once.
        m_progress->jumpTo(m_hovered ? 1.0 : 0.0);
        update();
    });
}

double HoverCardSurface::fillOpacityFactor() const {
    return 1 + (kHoveredFillFactor - 1) * m_progress->value();
}

double HoverCardSurface::strokeOpacity() const {
    return m_look.restingStrokeOpacity + (1 - m_look.restingStrokeOpacity) * m_progress->value();
}

double HoverCardSurface::paintedScale() const {
    return Theme::instance().reduceMotion() ? 1.0 : 1 + (kHoveredScale - 1) * m_progress->value();
}

void HoverCardSurface::setHovered(bool hovered) {
    if (hovered == m_hovered) {
        return;
    }
    m_hovered = hovered;
    m_progress->animateTo(hovered ? 1.0 : 0.0, Springs::hover, Theme::instance().reduceMotion());
    update();
}

void HoverCardSurface::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void HoverCardSurface::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void HoverCardSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ground = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double scale = paintedScale();
    painter.translate(ground.center());
    painter.scale(scale, scale);
    painter.translate(-ground.center());
    QPainterPath shape;
    shape.addRoundedRect(ground, m_look.cornerRadius, m_look.cornerRadius);
    const Theme& theme = Theme::instance();
    painter.fillPath(shape, theme.color(AppTheme::controlFill, fillOpacityFactor()));
    const double stroke = strokeOpacity();
    if (stroke > 0) {
        painter.setPen(QPen(theme.color(m_look.stroke, stroke), 1));
        painter.drawPath(shape);
    }
}

} // namespace vz
