#include "ui/controls/SquareIconButton.h"

#include "ui/controls/FocusRing.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace vz {

namespace {

constexpr double kCornerRadius = 9;
constexpr double kSymbolSize = 16;

QColor resolve(const AppThemeToken& token, AppAppearanceScheme scheme, double opacity = 1) {
    return Theme::toQColor(token.resolved(scheme).withOpacity(opacity));
}

} // namespace

ButtonLook SquareIconButtonStyle::look(const ButtonState& state) {
    ButtonLook look;
    if (!state.enabled) {
        look.foreground = resolve(AppTheme::textMuted, state.scheme);
    } else {
        look.foreground =
            resolve(state.hovered ? AppTheme::textPrimary : AppTheme::textSecondary, state.scheme);
    }
    const double fill = !state.enabled ? 0.55 : (state.hovered ? 1.22 : 1.0);
    look.background = resolve(AppTheme::controlFill, state.scheme, fill);
    look.stroke = resolve(state.hovered && state.enabled ? AppTheme::strokeLight : AppTheme::strokeSubtle,
                          state.scheme);
    look.opacity = state.enabled ? 1 : 0.55;
    if (!state.reduceMotion) {
        look.scale = state.pressed ? 0.94 : (state.hovered ? 1.018 : 1.0);
    }
    return look;
}

SquareIconButton::SquareIconButton(const QString& symbol, const QString& toolTip, QWidget* parent)
    : PaintedButton(parent), m_symbol(symbol) {
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFixedSize(38, 38);
}

void SquareIconButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    update();
}

void SquareIconButton::paintEvent(QPaintEvent*) {
    const ButtonLook current = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(current.opacity);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double scale = paintedScale();
    painter.translate(body.center());
    painter.scale(scale, scale);
    painter.translate(-body.center());
    QPainterPath shape;
    shape.addRoundedRect(body, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, current.background);
    painter.setPen(QPen(current.stroke, 1));
    painter.drawPath(shape);
    QPainterPath ring;
    ring.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
    FocusRing::paint(painter, ring, this);
    const QRectF symbolRect(body.center().x() - kSymbolSize / 2, body.center().y() - kSymbolSize / 2,
                            kSymbolSize, kSymbolSize);
    Symbol::paint(painter, symbolRect, m_symbol, current.foreground);
}

} // namespace vz
