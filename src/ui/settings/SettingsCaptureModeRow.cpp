#include "ui/settings/SettingsCaptureModeRow.h"

#include "ui/controls/ChoiceButton.h"
#include "ui/controls/FocusRing.h"
#include "app/model/AppLocalization.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/Spring.h"
#include "ui/theme/SpringValue.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vz {

namespace {

constexpr double kCornerRadius = 9;
constexpr double kPaddingX = 12;
constexpr double kPaddingY = 10;
constexpr double kSpacing = 12;
constexpr double kIconFrame = 22;
constexpr double kSpacerMinimum = 8;
constexpr double kMinimumTextScale = 0.82;

// The row is one element to assistive tools: its title, with the selection as its value.
class CaptureModeRowAccessible : public QAccessibleWidget {
public:
    explicit CaptureModeRowAccessible(SettingsCaptureModeRow* row)
        : QAccessibleWidget(row, QAccessible::RadioButton) {}

    QString text(QAccessible::Text type) const override {
        auto* row = static_cast<SettingsCaptureModeRow*>(widget());
        switch (type) {
        case QAccessible::Name:
            return row->text();
        case QAccessible::Value:
            return row->accessibleValue();
        default:
            return QAccessibleWidget::text(type);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State current = QAccessibleWidget::state();
        current.checkable = true;
        current.checked = static_cast<SettingsCaptureModeRow*>(widget())->isSelected();
        current.selected = current.checked;
        return current;
    }
};

double lerp(double from, double to, double t) {
    return from + (to - from) * t;
}

} // namespace

SettingsCaptureModeRow::SettingsCaptureModeRow(const QString& title, const QString& systemImage,
                                               bool isSelected, AppLanguage language, QWidget* parent)
    : QAbstractButton(parent), m_systemImage(systemImage), m_language(language),
      m_hover(new SpringValue(
          0, [this] { update(); }, this)) {
    setCheckable(true);
    setChecked(isSelected);
    setText(title);
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    FocusRing::track(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QString SettingsCaptureModeRow::accessibleValue(bool selected, AppLanguage language) {
    return AppLocalization::value(selected ? AppText::selected : AppText::notSelected, language);
}

QString SettingsCaptureModeRow::accessibleValue() const {
    return accessibleValue(isSelected(), m_language);
}

QAccessibleInterface* SettingsCaptureModeRow::createAccessibleInterface(QWidget* widget) {
    return new CaptureModeRowAccessible(static_cast<SettingsCaptureModeRow*>(widget));
}

void SettingsCaptureModeRow::setSelected(bool selected) {
    if (isSelected() == selected) {
        return;
    }
    // Checking tells a screen reader of the checked state; the row says it is selected too.
    setChecked(selected);
    ChoiceButton::announceSelectedChange(this);
    updateGeometry();
    update();
}

SettingsCaptureModeRow::Look SettingsCaptureModeRow::lookFor(bool selected, bool hovered, bool reduceMotion) {
    Look look{};
    if (selected) {
        look.fillOpacity = hovered ? 0.18 : 0.14;
        look.outlineOpacity = 0.42;
    } else {
        look.fillOpacity = hovered ? 1.18 : 1.0;
        look.outlineOpacity = hovered ? 1.0 : 0.0;
    }
    look.scale = hovered && !reduceMotion ? kHoverScale : 1.0;
    return look;
}

void SettingsCaptureModeRow::setHovered(bool hovered) {
    if (m_hovered == hovered) {
        return;
    }
    m_hovered = hovered;
    m_hover->animateTo(hovered ? 1.0 : 0.0, Springs::hover, Theme::instance().reduceMotion());
}

void SettingsCaptureModeRow::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void SettingsCaptureModeRow::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

QSize SettingsCaptureModeRow::sizeHint() const {
    const QFontMetricsF metrics(textStyleFont(TextStyle::callout, QFont::DemiBold));
    const double width = 2 * kPaddingX + kIconFrame + 2 * kSpacing + metrics.horizontalAdvance(text()) +
                         kSpacerMinimum + kSpacing + metrics.height();
    const double height = std::max<double>(kMinimumHeight, metrics.height() + 2 * kPaddingY);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize SettingsCaptureModeRow::minimumSizeHint() const {
    return {static_cast<int>(2 * kPaddingX + kIconFrame + 3 * kSpacing + 40), sizeHint().height()};
}

void SettingsCaptureModeRow::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    const bool reduceMotion = theme.reduceMotion();
    const double hover = std::clamp(m_hover->value(), 0.0, 1.0);
    const Look resting = lookFor(isSelected(), false, reduceMotion);
    const Look hovered = lookFor(isSelected(), true, reduceMotion);
    const double fillOpacity = lerp(resting.fillOpacity, hovered.fillOpacity, hover);
    const double outlineOpacity = lerp(resting.outlineOpacity, hovered.outlineOpacity, hover);
    const double scale = lerp(resting.scale, hovered.scale, hover);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.translate(body.center());
    painter.scale(scale, scale);
    painter.translate(-body.center());
    QPainterPath shape;
    shape.addRoundedRect(body, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, isSelected() ? theme.color(AppTheme::accent, fillOpacity)
                                         : theme.color(AppTheme::controlFill, fillOpacity));
    if (outlineOpacity > 0) {
        painter.setPen(QPen(isSelected() ? theme.color(AppTheme::accent, outlineOpacity)
                                         : theme.color(AppTheme::strokeSubtle, outlineOpacity),
                            1));
        painter.drawPath(shape);
    }
    QPainterPath ring;
    ring.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
    FocusRing::paint(painter, ring, this);

    const QRectF content = body.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    const double middle = content.center().y();
    const QFont symbolFont = textStyleFont(TextStyle::callout, QFont::Medium);
    const double symbolSize = QFontMetricsF(symbolFont).height();
    Symbol::paint(painter,
                  QRectF(content.left() + (kIconFrame - symbolSize) / 2, middle - symbolSize / 2, symbolSize,
                         symbolSize),
                  m_systemImage, theme.color(isSelected() ? AppTheme::accent : AppTheme::textMuted));
    const double markSize = symbolSize;
    const QRectF markRect(content.right() - markSize, middle - markSize / 2, markSize, markSize);
    if (isSelected()) {
        Symbol::paint(painter, markRect, QStringLiteral("checkmark.circle.fill"),
                      theme.color(AppTheme::accent));
    } else {
        Symbol::paint(painter, markRect, QStringLiteral("circle"), theme.color(AppTheme::textMuted, 0.72));
    }

    QFont titleFont = textStyleFont(TextStyle::callout, isSelected() ? QFont::DemiBold : QFont::Medium);
    const double textLeft = content.left() + kIconFrame + kSpacing;
    const double textWidth = std::max(0.0, markRect.left() - kSpacing - kSpacerMinimum - textLeft);
    const double natural = QFontMetricsF(titleFont).horizontalAdvance(text());
    if (natural > textWidth && natural > 0) {
        // Shrink before cutting the name off.
        titleFont.setPointSizeF(titleFont.pointSizeF() * std::max(kMinimumTextScale, textWidth / natural));
    }
    painter.setFont(titleFont);
    painter.setPen(theme.color(isSelected() ? AppTheme::textPrimary : AppTheme::textSecondary));
    const QRectF textRect(textLeft, content.top(), textWidth, content.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(titleFont).elidedText(text(), Qt::ElideRight, textWidth));
}

} // namespace vz
