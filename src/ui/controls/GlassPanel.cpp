#include "ui/controls/GlassPanel.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/ShadowCache.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vz {

namespace {

constexpr double kShadowOffsetFactor = 0.62;

} // namespace

GlassPanel::GlassPanel(double cornerRadius, double shadowRadius, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius), m_shadowRadius(shadowRadius) {
    setContentsMargins(shadowMargins(shadowRadius));
}

QRectF GlassPanel::panelRect() const {
    return QRectF(contentsRect());
}

QSize GlassPanel::sizeForPanel(const QSize& panelSize) const {
    const QMargins margins = contentsMargins();
    return panelSize.grownBy(margins);
}

void GlassPanel::paint(QPainter& painter, const QRectF& rect, double cornerRadius, double shadowRadius,
                       double devicePixelRatio) {
    paintShadow(painter, rect, cornerRadius, shadowRadius, devicePixelRatio);
    paintGlass(painter, rect, cornerRadius);
}

void GlassPanel::paintShadow(QPainter& painter, const QRectF& rect, double cornerRadius, double shadowRadius,
                             double devicePixelRatio) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    // The glass is nearly clear: a shadow under it would grey it, so the shadow only falls
    // around the panel.
    QPainterPath outside;
    const double reach = 2 * ShadowCache::margin(shadowRadius);
    outside.addRect(rect.adjusted(-reach, -reach, reach, reach));
    painter.setClipPath(outside.subtracted(shape), Qt::IntersectClip);
    ShadowCache::paint(painter, rect,
                       {ShadowCache::Shape::roundedRect, rect.size(), cornerRadius, shadowRadius,
                        Theme::instance().color(AppTheme::ambientShadow), devicePixelRatio},
                       QPointF(0, shadowRadius * kShadowOffsetFactor));
    painter.restore();
}

void GlassPanel::paintGlass(QPainter& painter, const QRectF& rect, double cornerRadius) {
    const Theme& theme = Theme::instance();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(shape, theme.color(AppTheme::panel));
    painter.setPen(QPen(theme.color(AppTheme::strokeLight), 1));
    painter.drawPath(shape);
    QPainterPath inner;
    inner.addRoundedRect(rect.adjusted(1, 1, -1, -1), std::max(0.0, cornerRadius - 1),
                         std::max(0.0, cornerRadius - 1));
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.setPen(QPen(theme.color(AppTheme::glassHighlight), 0.6));
    painter.drawPath(inner);
    painter.restore();
}

QMargins GlassPanel::shadowMargins(double shadowRadius) {
    const double reach = ShadowCache::margin(shadowRadius);
    const double offset = shadowRadius * kShadowOffsetFactor;
    return {static_cast<int>(reach), static_cast<int>(std::max(0.0, std::ceil(reach - offset))),
            static_cast<int>(reach), static_cast<int>(std::ceil(reach + offset))};
}

void GlassPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, panelRect(), m_cornerRadius, m_shadowRadius, devicePixelRatioF());
}

} // namespace vz
