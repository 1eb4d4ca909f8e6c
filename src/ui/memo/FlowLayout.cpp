#include "ui/memo/FlowLayout.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

// One painted chip as a screen reader finds it. It has no object of its own: the grid's interface
// makes it, and deletes it when the grid's interface goes. It keeps its own tag, and reads of the
// grid only what its QWidget part holds (geometry, visibility), which outlives the grid's own members
// while the grid is being destroyed.
class TagChipAccessible : public QAccessibleInterface {
public:
    TagChipAccessible(FlowLayout* grid, int index, QString tag)
        : m_grid(grid), m_index(index), m_tag(std::move(tag)) {}

    bool isValid() const override { return !m_grid.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text type) const override {
        return type == QAccessible::Name && isValid() ? m_tag : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect local = m_grid->itemRect(m_index).toAlignedRect();
        return QRect(m_grid->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State current;
        current.readOnly = true;
        if (!isValid() || !m_grid->isVisible()) {
            current.invisible = true;
        }
        return current;
    }

private:
    QPointer<FlowLayout> m_grid;
    int m_index;
    QString m_tag;
};

class FlowLayoutAccessible : public QAccessibleWidget {
public:
    // The items never change after the grid is made; a copy of them is what the chips read.
    explicit FlowLayoutAccessible(FlowLayout* grid)
        : QAccessibleWidget(grid, QAccessible::List), m_items(grid->items()) {}

    ~FlowLayoutAccessible() override {
        for (const QAccessible::Id id : m_chips) {
            if (id != 0) {
                QAccessible::deleteAccessibleInterface(id);
            }
        }
    }

    int childCount() const override { return static_cast<int>(m_items.size()); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        if (m_chips.size() < static_cast<std::size_t>(childCount())) {
            m_chips.resize(static_cast<std::size_t>(childCount()), 0);
        }
        QAccessible::Id& id = m_chips[static_cast<std::size_t>(index)];
        if (id == 0) {
            id = QAccessible::registerAccessibleInterface(
                new TagChipAccessible(grid(), index, m_items.at(index)));
        }
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        const auto at = std::find(m_chips.begin(), m_chips.end(), id);
        return at == m_chips.end() ? -1 : static_cast<int>(at - m_chips.begin());
    }

private:
    FlowLayout* grid() const { return static_cast<FlowLayout*>(widget()); }

    const QStringList m_items;
    // Made on first asking.
    mutable std::vector<QAccessible::Id> m_chips;
};

} // namespace

QAccessibleInterface* FlowLayout::createAccessibleInterface(QWidget* widget) {
    return new FlowLayoutAccessible(static_cast<FlowLayout*>(widget));
}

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

QRectF FlowLayout::itemRect(int index) const {
    const int columns = columnCount(width());
    const double column = columnWidth(width());
    const int height = chipHeight();
    const int row = index / columns;
    const int col = index % columns;
    return QRectF(col * (column + kSpacing), row * (height + kSpacing), column, height);
}

void FlowLayout::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(chipFont());
    const double column = columnWidth(width());
    const QColor fill = theme.color(AppTheme::selectedFill, 0.72);
    const QColor text = theme.color(AppTheme::textSecondary);
    for (int i = 0; i < m_items.size(); ++i) {
        const QRectF chip = itemRect(i);
        QPainterPath shape;
        shape.addRoundedRect(chip, kCornerRadius, kCornerRadius);
        painter.fillPath(shape, fill);
        painter.setPen(text);
        painter.drawText(chip.adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0),
                         Qt::AlignCenter | Qt::TextSingleLine, shownText(m_items[i], column));
    }
}

} // namespace vz
