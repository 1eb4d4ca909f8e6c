#include "ui/memo/FlowLayout.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vz {

namespace {

constexpr double kHorizontalPadding = 11;
constexpr double kVerticalPadding = 7;
constexpr double kCornerRadius = 7;

QFont chipFont() {
    return textStyleFont(TextStyle::caption, QFont::Medium);
}

QString oneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

} // namespace

FlowLayout::FlowLayout(const QStringList& items, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tagGrid"));
    for (const QString& item : items) {
        if (!item.isEmpty()) {
            m_items << item;
        }
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

int FlowLayout::columnCount(int width) {
    // k × 88 + (k − 1) × 8 ≤ W  ⇔  k ≤ (W + 8) / 96
    return std::max(1, (width + kSpacing) / (kMinimumColumnWidth + kSpacing));
}

double FlowLayout::columnWidth(int width) {
    const int columns = columnCount(width);
    return std::max(0.0, static_cast<double>(width - (columns - 1) * kSpacing) / columns);
}

int FlowLayout::chipHeight() const {
    return static_cast<int>(std::ceil(QFontMetricsF(chipFont()).height() + 2 * kVerticalPadding));
}

int FlowLayout::heightForWidth(int width) const {
    if (m_items.isEmpty()) {
        return 0;
    }
    const int columns = columnCount(width);
    const int rows = (static_cast<int>(m_items.size()) + columns - 1) / columns;
    return rows * chipHeight() + (rows - 1) * kSpacing;
}

QSize FlowLayout::sizeHint() const {
    const int width = std::max(this->width(), kMinimumColumnWidth);
    return {width, heightForWidth(width)};
}

QSize FlowLayout::minimumSizeHint() const {
    return {0, heightForWidth(kMinimumColumnWidth)};
}

QString FlowLayout::shownText(const QString& item, double columnWidth) const {
    return QFontMetricsF(chipFont())
        .elidedText(oneLine(item), Qt::ElideRight, columnWidth - 2 * kHorizontalPadding);
}

QStringList FlowLayout::shownTexts() const {
    QStringList result;
    const double column = columnWidth(width());
    for (const QString& item : m_items) {
        result << shownText(item, column);
    }
    return result;
}

void FlowLayout::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(chipFont());
    const int columns = columnCount(width());
    const double column = columnWidth(width());
    const int height = chipHeight();
    const QColor fill = theme.color(AppTheme::selectedFill, 0.72);
    const QColor text = theme.color(AppTheme::textSecondary);
    for (int i = 0; i < m_items.size(); ++i) {
        const int row = i / columns;
        const int col = i % columns;
        const QRectF chip(col * (column + kSpacing), row * (height + kSpacing), column, height);
        QPainterPath shape;
        shape.addRoundedRect(chip, kCornerRadius, kCornerRadius);
        painter.fillPath(shape, fill);
        painter.setPen(text);
        painter.drawText(chip.adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0),
                         Qt::AlignCenter | Qt::TextSingleLine, shownText(m_items[i], column));
    }
}

} // namespace vz
