#include "ui/theme/ApplicationStyle.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>

namespace vz {

namespace {

bool hasNothingToChoose(const QWidget* widget) {
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (menu == nullptr) {
        return false;
    }
    for (const QAction* action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator() && action->isEnabled()) {
            return false;
        }
    }
    return true;
}

} // namespace

ApplicationStyle::ApplicationStyle(QStyle* base) : QProxyStyle(base) {}

int ApplicationStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const {
    if (hint == SH_ScrollBar_Transient) {
        return 1;
    }
    if (hint == SH_Menu_AllowActiveAndDisabled && hasNothingToChoose(widget)) {
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int ApplicationStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                  const QWidget* widget) const {
    if (metric == PM_ScrollBarExtent) {
        return 8;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void ApplicationStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    // Fusion draws no highlight under a disabled item: the one a menu with nothing to choose has
    // active gets a faint one, so that a sighted keyboard user sees where the keys are.
    if (element == CE_MenuItem && option->state.testFlag(State_Selected) &&
        !option->state.testFlag(State_Enabled)) {
        QColor highlight = option->palette.color(QPalette::Active, QPalette::Highlight);
        highlight.setAlphaF(0.25F);
        painter->fillRect(option->rect, highlight);
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

} // namespace vz
