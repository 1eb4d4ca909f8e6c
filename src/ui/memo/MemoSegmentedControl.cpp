#include "ui/memo/MemoSegmentedControl.h"

#include "app/model/AppLocalization.h"
#include "core/theme/AppTheme.h"
#include "ui/memo/SegmentedTabButton.h"
#include "ui/theme/Theme.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vz {

namespace {
constexpr int kPadding = 4;
constexpr int kSpacing = 4;
constexpr double kCornerRadius = 12;
} // namespace

MemoSegmentedControl::MemoSegmentedControl(MemoTab selection, std::vector<MemoTab> tabs, AppLanguage language,
                                           QWidget* parent)
    : QWidget(parent), m_selection(selection) {
    setObjectName(QStringLiteral("memoTabs"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);
    for (const MemoTab tab : tabs) {
        const bool isMemo = tab == MemoTab::memo;
        auto* button = new SegmentedTabButton(
            isMemo ? QStringLiteral("sparkle") : QString(),
            AppLocalization::value(isMemo ? AppText::memo : AppText::details, language), this);
        button->setObjectName(QStringLiteral("memoTab-") + QString::fromLatin1(rawValue(tab).data()));
        button->setSelected(tab == selection);
        connect(button, &SegmentedTabButton::clicked, this, [this, tab] { setSelection(tab); });
        button->installEventFilter(this);
        layout->addWidget(button, 1);
        m_buttons.emplace_back(tab, button);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MemoSegmentedControl::setSelection(MemoTab tab) {
    if (m_selection == tab) {
        return;
    }
    m_selection = tab;
    for (const auto& [buttonTab, button] : m_buttons) {
        button->setSelected(buttonTab == tab);
    }
    emit selectionChanged(tab);
}

SegmentedTabButton* MemoSegmentedControl::button(MemoTab tab) const {
    for (const auto& [buttonTab, button] : m_buttons) {
        if (buttonTab == tab) {
            return button;
        }
    }
    return nullptr;
}

QAccessibleInterface* MemoSegmentedControl::createAccessibleInterface(QWidget* widget) {
    return new QAccessibleWidget(widget, QAccessible::PageTabList);
}

bool MemoSegmentedControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool left = key->key() == Qt::Key_Left;
    if ((!left && key->key() != Qt::Key_Right) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return QWidget::eventFilter(watched, event);
    }
    const auto current = std::find_if(m_buttons.begin(), m_buttons.end(),
                                      [&](const auto& entry) { return entry.second == watched; });
    if (current == m_buttons.end()) {
        return QWidget::eventFilter(watched, event);
    }
    const bool forward = left == isRightToLeft();
    const auto index = std::distance(m_buttons.begin(), current) + (forward ? 1 : -1);
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(m_buttons.size())) {
        const auto& [tab, button] = m_buttons[static_cast<std::size_t>(index)];
        // The focus moves first, so a screen reader reads the tab it lands on as the one selected.
        button->setFocus(Qt::TabFocusReason);
        setSelection(tab);
    }
    return true;
}

void MemoSegmentedControl::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, theme.color(AppTheme::controlFill, 0.72));
    painter.setPen(QPen(theme.color(AppTheme::strokeSubtle), 1));
    painter.drawPath(shape);
}

} // namespace vz
