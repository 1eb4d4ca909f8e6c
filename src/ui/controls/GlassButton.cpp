#include "ui/controls/GlassButton.h"

#include "ui/controls/FocusRing.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/ShadowCache.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vz {

namespace {

constexpr double kCornerRadius = 9;
constexpr double kMinimumScaleFactor = 0.88;
constexpr double kSymbolSpacing = 6;

double symbolSize(const QFontMetricsF& metrics) {
    return std::round(metrics.height() * 0.9);
}

QColor resolve(const AppThemeToken& token, AppAppearanceScheme scheme, double opacity) {
    return Theme::toQColor(token.resolved(scheme).withOpacity(opacity));
}

QFont labelFont() {
    return textStyleFont(TextStyle::callout, QFont::Medium);
}

} // namespace

QColor GlassButtonStyle::backgroundColor(const ButtonState& state) const {
    if (!state.enabled) {
        return resolve(AppTheme::controlFill, state.scheme, 0.65);
    }
    const bool primary = prominence == Prominence::primary;
    const double opacity = state.pressed ? (primary ? 0.78 : 0.20) : (primary ? 0.94 : 0.13);
    return resolve(tint, state.scheme, opacity);
}

ButtonLook GlassButtonStyle::look(const ButtonState& state) const {
    const bool primary = prominence == Prominence::primary;
    ButtonLook look;
    if (!state.enabled) {
        look.foreground = resolve(AppTheme::textMuted, state.scheme, 1);
    } else {
        look.foreground = primary ? QColor(Qt::white) : resolve(tint, state.scheme, 1);
    }
    look.background = backgroundColor(state);
    const double strokeFactor = !state.enabled ? 0.35 : (state.hovered ? 1.35 : 1.0);
    look.stroke = resolve(AppTheme::strokeLight, state.scheme, strokeFactor);
    look.opacity = state.enabled ? 1 : 0.5;
    if (!state.reduceMotion) {
        look.scale = state.pressed ? 0.972 : (state.hovered ? 1.012 : 1.0);
    }
    look.shadowColor = resolve(tint, state.scheme, primary ? 0.16 : 0.10);
    look.shadowRadius = state.hovered && state.enabled ? 8 : 0;
    look.shadowOffset = QPointF(0, 4);
    return look;
}

GlassButton::GlassButton(const QString& text, GlassButtonStyle style, QWidget* parent)
    : PaintedButton(parent), m_style(style) {
    setText(text);
    setFont(labelFont());
}

void GlassButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

void GlassButton::setLabelAlignment(Qt::Alignment alignment) {
    m_labelAlignment = alignment;
    update();
}

QRectF GlassButton::bodyRect() const {
    return QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kShadowRoom);
}

QSize GlassButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double width = metrics.horizontalAdvance(text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    const double symbolWidth = m_symbol.isEmpty() ? 0 : symbolSize(metrics) + kSymbolSpacing;
    return QSize(static_cast<int>(std::ceil(width + symbolWidth)) + 24 + 2 * kMargin,
                 static_cast<int>(std::ceil(metrics.height())) + 16 + kMargin + kShadowRoom);
}

QSize GlassButton::minimumSizeHint() const {
    const QSize hint = sizeHint();
    return {static_cast<int>(hint.width() * kMinimumScaleFactor), hint.height()};
}

void GlassButton::paintEvent(QPaintEvent*) {
    const ButtonLook current = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(current.opacity);
    const QRectF body = bodyRect();
    const double scale = paintedScale();
    painter.translate(body.center());
    painter.scale(scale, scale);
    painter.translate(-body.center());
    if (current.shadowRadius > 0) {
        ShadowCache::paint(painter, body,
                           {ShadowCache::Shape::roundedRect, body.size(), kCornerRadius, current.shadowRadius,
                            current.shadowColor, devicePixelRatioF()},
                           current.shadowOffset);
    }
    QPainterPath shape;
    shape.addRoundedRect(body, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, current.background);
    painter.setPen(QPen(current.stroke, 1));
    painter.drawPath(shape);
    FocusRing::paint(painter, shape, this);

    // One line; shrink to 88 % before eliding.
    QFont font = this->font();
    QRectF textRect = body.adjusted(12, 8, -12, -8);
    if (!m_symbol.isEmpty()) {
        const double side = symbolSize(QFontMetricsF(font));
        const double natural = QFontMetricsF(font).horizontalAdvance(
            QString(text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
        // Centred labels centre symbol and text together.
        const double left =
            m_labelAlignment.testFlag(Qt::AlignLeft)
                ? textRect.left()
                : std::max(textRect.left(), textRect.center().x() - (side + kSymbolSpacing + natural) / 2);
        Symbol::paint(painter, QRectF(left, textRect.center().y() - side / 2, side, side), m_symbol,
                      current.foreground);
        textRect.setLeft(left + side + kSymbolSpacing);
    }
    const QString shown = text();
    const double natural = QFontMetricsF(font).horizontalAdvance(
        QString(shown).replace(QStringLiteral("&&"), QStringLiteral("&")));
    if (natural > textRect.width() && natural > 0) {
        font.setPointSizeF(font.pointSizeF() * std::max(kMinimumScaleFactor, textRect.width() / natural));
    }
    painter.setFont(font);
    painter.setPen(current.foreground);
    const QString elided =
        QFontMetricsF(font).elidedText(shown, Qt::ElideRight, textRect.width() + 1, Qt::TextShowMnemonic);
    const Qt::Alignment alignment = m_symbol.isEmpty() && !m_labelAlignment.testFlag(Qt::AlignLeft)
                                        ? Qt::AlignCenter
                                        : (Qt::AlignLeft | Qt::AlignVCenter);
    painter.drawText(textRect, alignment | Qt::TextShowMnemonic | Qt::TextSingleLine, elided);
}

} // namespace vz
