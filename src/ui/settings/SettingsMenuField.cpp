#include "ui/settings/SettingsMenuField.h"

#include "ui/controls/FocusRing.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/Spinner.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vz {

namespace {

constexpr double kCornerRadius = 9;
constexpr double kPaddingX = 12;
constexpr double kPaddingY = 10;
constexpr double kSpacing = 10;
constexpr double kSpacerMinimum = 8;
constexpr int kSpinnerDiameter = 14;

} // namespace

SettingsMenuField::Look SettingsMenuField::lookFor(bool muted) {
    Look look;
    if (muted) {
        look.opacity = 0.68;
        look.fillOpacity = 0.52;
        look.strokeOpacity = 0.58;
        look.chevronOpacity = 0.62;
        look.mutedText = true;
    }
    return look;
}

SettingsMenuField::SettingsMenuField(const QString& symbol, QWidget* parent)
    : MenuPicker(parent), m_symbol(symbol), m_menu(new QMenu(this)),
      m_spinner(new Spinner(kSpinnerDiameter, this)) {
    setList(m_menu);
    setFont(textStyleFont(TextStyle::callout, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    FocusRing::track(this);
    m_spinner->hide();
    connect(m_menu, &QMenu::aboutToShow, this, &SettingsMenuField::aboutToOpen);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void SettingsMenuField::setLabel(const QString& label) {
    if (m_label == label) {
        return;
    }
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void SettingsMenuField::setMuted(bool muted) {
    m_muted = muted;
    setEnabled(!muted);
    update();
}

void SettingsMenuField::setLoading(bool loading) {
    m_loading = loading;
    m_spinner->setVisible(loading);
    placeSpinner();
    update();
}

void SettingsMenuField::placeSpinner() {
    const QRectF body = QRectF(rect()).adjusted(1, 1, -1, -1);
    m_spinner->move(static_cast<int>(body.right() - kPaddingX - kSpinnerDiameter),
                    static_cast<int>(body.center().y() - kSpinnerDiameter / 2.0));
}

void SettingsMenuField::resizeEvent(QResizeEvent* event) {
    MenuPicker::resizeEvent(event);
    placeSpinner();
}

QSize SettingsMenuField::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double width = 2 * kPaddingX + metrics.height() + kSpacing + metrics.horizontalAdvance(m_label) +
                         2 * kSpacing + kSpacerMinimum + kSpinnerDiameter;
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(metrics.height() + 2 * kPaddingY))};
}

QSize SettingsMenuField::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void SettingsMenuField::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    const Look current = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(current.opacity);
    const QRectF body = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(body, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, theme.color(AppTheme::controlFill, current.fillOpacity));
    painter.setPen(QPen(theme.color(AppTheme::strokeSubtle, current.strokeOpacity), 1));
    painter.drawPath(shape);
    FocusRing::paint(painter, shape, this);

    const QRectF content = body.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    const double middle = content.center().y();
    const double symbolSize = QFontMetricsF(font()).height();
    Symbol::paint(painter, QRectF(content.left(), middle - symbolSize / 2, symbolSize, symbolSize), m_symbol,
                  theme.color(current.mutedText ? AppTheme::textMuted : AppTheme::accent));
    const double chevronSize = QFontMetricsF(textStyleFont(TextStyle::caption)).ascent();
    const double trailingWidth = m_loading ? kSpinnerDiameter : chevronSize;
    if (!m_loading) {
        Symbol::paint(
            painter,
            QRectF(content.right() - chevronSize, middle - chevronSize / 2, chevronSize, chevronSize),
            QStringLiteral("chevron.down"), theme.color(AppTheme::textMuted, current.chevronOpacity));
    }
    const double textLeft = content.left() + symbolSize + kSpacing;
    const QRectF textRect(
        textLeft, content.top(),
        std::max(0.0, content.right() - trailingWidth - kSpacing - kSpacerMinimum - textLeft),
        content.height());
    painter.setFont(font());
    painter.setPen(theme.color(current.mutedText ? AppTheme::textMuted : AppTheme::textPrimary));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(m_label, Qt::ElideRight, textRect.width()));
}

} // namespace vz
