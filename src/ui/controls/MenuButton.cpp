/*
 * A tool button that opens its own menu on any click, rebuilds that menu as one exclusive group of
 * checkable items reporting the chosen index through itemChosen, and paints itself as a rounded
 * field with an elided label and a chevron. setLabel only sets what is shown, so the owner keeps
 * the label and the check mark in step.
 */
#include "ui/controls/MenuButton.h"

#include "ui/controls/FocusRing.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/DataText.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QActionGroup>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vz {

MenuButton::MenuButton(QWidget* parent) : QToolButton(parent), m_menu(new QMenu(this)) {
    setPopupMode(QToolButton::InstantPopup);
    // The button owns m_menu as its child.
    setMenu(m_menu);
    setAttribute(Qt::WA_Hover);
    FocusRing::track(this);
    setFont(textStyleFont(TextStyle::callout, QFont::Medium));
}

// Each call clears the menu and makes a new group; an index outside the list leaves every item
// unchecked.
void MenuButton::setItems(const QStringList& items, int checked) {
    m_menu->clear();
    auto* group = new QActionGroup(m_menu);
    group->setExclusive(true);
    for (int index = 0; index < items.size(); ++index) {
        QAction* action = m_menu->addAction(actionText(items[index]));
        action->setCheckable(true);
        action->setChecked(index == checked);
        group->addAction(action);
        // The captured index, not the text, is what itemChosen reports, so duplicate texts still
        // tell apart.
        connect(action, &QAction::triggered, this, [this, index] { emit itemChosen(index); });
    }
}

void MenuButton::setLabel(const QString& text) {
    m_label = text;
    updateGeometry();
    update();
}

// Label advance plus 12 left padding, 32 chevron room and 2 for the border: a 80.3 px label gives
// 81 + 46 = 127 wide.
QSize MenuButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_label))) + 12 + 32 + 2,
            static_cast<int>(std::ceil(metrics.height())) + 16};
}

void MenuButton::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.55);
    }
    const bool hovered = isEnabled() && underMouse();
    // Half-pixel inset keeps the 1 px stroke crisp inside the widget.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(body, 9, 9);
    painter.fillPath(shape, theme.color(AppTheme::controlFill, hovered || isDown() ? 1.22 : 1.0));
    painter.setPen(QPen(theme.color(hovered ? AppTheme::strokeLight : AppTheme::strokeSubtle), 1));
    painter.drawPath(shape);
    FocusRing::paint(painter, shape, this);
    const QColor text = theme.color(isEnabled() ? AppTheme::textPrimary : AppTheme::textMuted);
    painter.setPen(text);
    // The 32 px right margin matches sizeHint; the 12 px chevron sits 24 px from the right edge
    // inside it.
    const QRectF textRect = body.adjusted(12, 0, -32, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(m_label, Qt::ElideRight, textRect.width()));
    Symbol::paint(painter, QRectF(body.right() - 24, body.center().y() - 6, 12, 12),
                  QStringLiteral("chevron.down"), theme.color(AppTheme::textSecondary));
}

} // namespace vz
