/*
 * Draws one tag chip as a capsule with its label. chipLook computes colours, opacity and scale for
 * a selected or unselected chip in a given button state. look() gives the base class the look of
 * the current selection. paintEvent builds both looks and blends them by a spring value running
 * from 0 to 1. setSelected updates the stored flag, the chosen state and the spring together.
 */
#include "ui/library/FilterChipButton.h"

#include "ui/controls/FocusRing.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/DataText.h"
#include "ui/theme/SpringValue.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vz {

namespace {

// Room around the capsule for its hover scale.
constexpr int kMargin = 1;

// The opacity factor is applied after the token is resolved for the scheme, and can be above 1, as
// with the hover factors.
QColor resolve(const AppThemeToken& token, AppAppearanceScheme scheme, double opacity) {
    return Theme::toQColor(token.resolved(scheme).withOpacity(opacity));
}

// Linear blend of each RGBA channel: t=0 gives from, t=1 gives to, and channels 0.2 and 0.6 at
// t=0.5 give 0.4.
QColor mix(const QColor& from, const QColor& to, double t) {
    const auto channel = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

ButtonLook chipLook(bool selected, const ButtonState& state) {
    const bool hovered = state.hovered && state.enabled;
    ButtonLook look;
    look.foreground = resolve(selected ? AppTheme::textPrimary : AppTheme::textSecondary, state.scheme, 1);
    // Hover strengthens the fill factor: 1.16 for a selected chip, 1.22 for an unselected one.
    const double fillFactor = hovered ? (selected ? 1.16 : 1.22) : 1.0;
    look.background =
        resolve(selected ? AppTheme::selectedFill : AppTheme::controlFill, state.scheme, fillFactor);
    look.stroke = selected ? resolve(AppTheme::selectedStroke, state.scheme, hovered ? 1.1 : 0.88)
                           : resolve(AppTheme::strokeSubtle, state.scheme, hovered ? 1.3 : 1.0);
    look.opacity = state.enabled ? 1 : 0.55;
    // Under reduced motion the scale is left as ButtonLook sets it. Otherwise pressing (0.986)
    // wins over hover (1.018).
    if (!state.reduceMotion) {
        look.scale = state.pressed ? 0.986 : (hovered ? 1.018 : 1.0);
    }
    return look;
}

} // namespace

ButtonLook FilterChipButtonStyle::look(const ButtonState& state) const {
    return chipLook(isSelected, state);
}

FilterChipButton::FilterChipButton(std::optional<QString> entry, const QString& label, QWidget* parent)
    : ChoiceButton(QAccessible::RadioButton, parent), m_entry(std::move(entry)), m_label(label),
      m_selection(new SpringValue(
          0.0, [this] { update(); }, this)) {
    // Doubled "&" keeps QAbstractButton from taking a mnemonic out of a tag.
    setText(actionText(label));
    // The accessible name is the raw label, while setText gets the escaped form.
    setAccessibleName(label);
    setFont(textStyleFont(TextStyle::caption, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    // The chip takes no focus by itself; FilterStrip gives the Tab stop to one chip.
    setFocusPolicy(Qt::NoFocus);
}

void FilterChipButton::setSelected(bool selected, bool animated) {
    // Returning on an unchanged state keeps the spring from restarting.
    if (m_style.isSelected == selected) {
        return;
    }
    m_style.isSelected = selected;
    setChosen(selected);
    // The last argument is true when the change should not be animated or motion is reduced.
    m_selection->animateTo(selected ? 1.0 : 0.0, Springs::selection,
                           !animated || Theme::instance().reduceMotion());
    // The scale follows the state through the base class.
    update();
}

ButtonLook FilterChipButton::look() const {
    return m_style.look(state());
}

// Label advance plus 22 of padding plus the margins: an advance of 40.3 becomes 41 + 22 + 2 = 65.
// A font height of 15.2 becomes 16 + 14 + 2 = 32.
QSize FilterChipButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_label))) + 22 + 2 * kMargin,
            static_cast<int>(std::ceil(metrics.height())) + 14 + 2 * kMargin};
}

void FilterChipButton::paintEvent(QPaintEvent*) {
    const ButtonState current = state();
    // Colours blend between the two looks while the selection springs.
    const double t = std::clamp(m_selection->value(), 0.0, 1.0);
    const ButtonLook off = chipLook(false, current);
    const ButtonLook on = chipLook(true, current);
    const ButtonLook& target = m_style.isSelected ? on : off;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(target.opacity);
    // The half-pixel inset puts the 1-pixel stroke on pixel centres.
    const QRectF body = QRectF(rect()).adjusted(kMargin + 0.5, kMargin + 0.5, -kMargin - 0.5, -kMargin - 0.5);
    const double scale = paintedScale();
    // Translating to the centre, scaling, then translating back makes the chip scale about its
    // centre, not its corner.
    painter.translate(body.center());
    painter.scale(scale, scale);
    painter.translate(-body.center());
    QPainterPath capsule;
    // A radius of half the height rounds the ends fully into a capsule.
    capsule.addRoundedRect(body, body.height() / 2, body.height() / 2);
    painter.fillPath(capsule, mix(off.background, on.background, t));
    painter.setPen(QPen(mix(off.stroke, on.stroke, t), 1));
    painter.drawPath(capsule);
    FocusRing::paint(painter, capsule, this);
    painter.setFont(font());
    painter.setPen(mix(off.foreground, on.foreground, t));
    // The raw label is drawn, so "&" shows as written.
    painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, m_label);
}

} // namespace vz
