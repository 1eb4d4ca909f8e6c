#include "ui/controls/ScrollAreaAccessible.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace vz {

ScrollAreaAccessible::ScrollAreaAccessible(QAbstractScrollArea* area)
    : QAccessibleWidget(area, QAccessible::Client) {}

QAbstractScrollArea* ScrollAreaAccessible::area() const {
    return static_cast<QAbstractScrollArea*>(widget());
}

bool ScrollAreaAccessible::isValid() const {
    return QAccessibleWidget::isValid() && area()->viewport() != nullptr;
}

QWidgetList ScrollAreaAccessible::shownChildren() const {
    QWidgetList children;
    if (QWidget* viewport = area()->viewport()) {
        children << viewport;
    }
    // A bar lives in a container of the area's; the container is what the tree holds.
    for (const QScrollBar* bar : {area()->horizontalScrollBar(), area()->verticalScrollBar()}) {
        if (bar != nullptr && bar->isVisible() && bar->parentWidget() != nullptr) {
            children << bar->parentWidget();
        }
    }
    if (QWidget* corner = area()->cornerWidget(); corner != nullptr && corner->isVisible()) {
        children << corner;
    }
    return children;
}

int ScrollAreaAccessible::childCount() const {
    return static_cast<int>(shownChildren().size());
}

QAccessibleInterface* ScrollAreaAccessible::child(int index) const {
    const QWidgetList children = shownChildren();
    if (index < 0 || index >= children.size()) {
        return nullptr;
    }
    return QAccessible::queryAccessibleInterface(children.at(index));
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (child == nullptr || child->object() == nullptr || !child->object()->isWidgetType()) {
        return -1;
    }
    return static_cast<int>(shownChildren().indexOf(static_cast<QWidget*>(child->object())));
}

QAccessibleInterface* ScrollAreaAccessible::childAt(int x, int y) const {
    if (!area()->isVisible()) {
        return nullptr;
    }
    for (QWidget* shown : shownChildren()) {
        if (QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size()).contains(x, y)) {
            return QAccessible::queryAccessibleInterface(shown);
        }
    }
    return nullptr;
}

} // namespace vz
