#include "ui/settings/SettingsSection.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vz {

namespace {

constexpr double kCornerRadius = 14;
constexpr int kPadding = 16;

} // namespace

SettingsSection::SettingsSection(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent), m_icon(icon),
      m_title(new ThemedLabel(title, TextStyle::headline, AppTheme::textPrimary, QFont::DemiBold)),
      m_card(new QWidget), m_contentLayout(new QVBoxLayout(m_card)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    const int symbolSize = QFontMetrics(textStyleFont(TextStyle::callout)).height();
    titleLine->addWidget(new SymbolView(icon, symbolSize, AppTheme::accent), 0, Qt::AlignVCenter);
    titleLine->addWidget(m_title, 1, Qt::AlignVCenter);
    layout->addLayout(titleLine);
    m_contentLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_contentLayout->setSpacing(10);
    m_contentLayout->setAlignment(Qt::AlignTop);
    layout->addWidget(m_card);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QString SettingsSection::title() const {
    return m_title->text();
}

void SettingsSection::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                         kCornerRadius);
    painter.fillPath(shape, theme.color(AppTheme::card, 0.6));
    painter.setPen(QPen(theme.color(AppTheme::strokeSubtle), 1));
    painter.drawPath(shape);
}

} // namespace vz
