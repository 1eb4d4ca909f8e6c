#include "ui/memo/SegmentedTabButton.h"

#include "ui/controls/FocusRing.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vz {

namespace {

QColor resolve(const AppThemeToken& token, AppAppearanceScheme scheme, double opacity = 1) {
    return Theme::toQColor(token.resolved(scheme).withOpacity(opacity));
}

QFont titleFont() {
    return textStyleFont(TextStyle::callout, QFont::Medium);
}

QFont symbolFont() {
    return textStyleFont(TextStyle::caption, QFont::DemiBold);
}

} // namespace

double SegmentedTabButtonStyle::fillFactor(bool hovered) const {
    if (isSelected) {
        return hovered ? 1.65 : 1.5;
    }
    return hovered ? 0.42 : 0;
}

ButtonLook SegmentedTabButtonStyle::look(const ButtonState& state) const {
    ButtonLook look;
    look.foreground = resolve(isSelected ? AppTheme::textPrimary : AppTheme::textSecondary, state.scheme);
    look.background = resolve(AppTheme::controlFill, state.scheme, fillFactor(state.hovered));
    if (isSelected) {
        look.stroke = resolve(AppTheme::strokeLight, state.scheme, state.hovered ? 1.15 : 0.9);
    } else {
        look.stroke = resolve(AppTheme::strokeSubtle, state.scheme, state.hovered ? 0.8 : 0);
    }
    if (!state.reduceMotion) {
        look.scale = state.pressed ? 0.986 : (state.hovered ? 1.008 : 1.0);
    }
    return look;
}

SegmentedTabButton::SegmentedTabButton(const QString& symbol, const QString& title, QWidget* parent)
    : ChoiceButton(QAccessible::PageTab, parent), m_symbol(symbol) {
    setText(title);
    setAccessibleName(title);
    // Only the selected tab is in the Tab chain; the arrows move between the tabs (see the control).
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentedTabButton::setSelected(bool selected) {
    if (m_style.isSelected == selected) {
        return;
    }
    m_style.isSelected = selected;
    setFocusPolicy(selected ? Qt::TabFocus : Qt::NoFocus);
    setChosen(selected);
    update();
}

QSize SegmentedTabButton::sizeHint() const {
    const QFontMetrics metrics(titleFont());
    int width = metrics.horizontalAdvance(text());
    if (!m_symbol.isEmpty()) {
        width += QFontMetrics(symbolFont()).height() + kSymbolSpacing;
    }
    return {width + 24, metrics.height() + 2 * kVerticalPadding};
}

QSize SegmentedTabButton::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

bool SegmentedTabButton::hitButton(const QPoint& position) const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    return shape.contains(position);
}

void SegmentedTabButton::paintEvent(QPaintEvent*) {
    const ButtonLook current = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double scale = paintedScale();
    painter.translate(body.center());
    painter.scale(scale, scale);
    painter.translate(-body.center());
    QPainterPath shape;
    shape.addRoundedRect(body, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, current.background);
    if (current.stroke.alpha() > 0) {
        painter.setPen(QPen(current.stroke, 1));
        painter.drawPath(shape);
    }
    QPainterPath ring;
    ring.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
    FocusRing::paint(painter, ring, this);
    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    const int symbolSize = m_symbol.isEmpty() ? 0 : QFontMetrics(symbolFont()).height();
    const int contentWidth =
        metrics.horizontalAdvance(text()) + (m_symbol.isEmpty() ? 0 : symbolSize + kSymbolSpacing);
    double x = body.center().x() - contentWidth / 2.0;
    if (!m_symbol.isEmpty()) {
        Symbol::paint(painter, QRectF(x, body.center().y() - symbolSize / 2.0, symbolSize, symbolSize),
                      m_symbol, current.foreground);
        x += symbolSize + kSymbolSpacing;
    }
    painter.setFont(font);
    painter.setPen(current.foreground);
    painter.drawText(QRectF(x, body.top(), body.right() - x, body.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(text(), Qt::ElideRight, static_cast<int>(body.right() - x)));
}

} // namespace vz
