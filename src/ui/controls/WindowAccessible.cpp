#include "ui/controls/WindowAccessible.h"

#include "ui/controls/MenuAccessible.h"

#include <QMenu>

namespace vz {

WindowAccessible::WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

int WindowAccessible::childCount() const {
    return QAccessibleWidget::childCount() + static_cast<int>(MenuAccessible::openPopupsOf(*this).size());
}

QAccessibleInterface* WindowAccessible::child(int index) const {
    const int own = QAccessibleWidget::childCount();
    if (index < own) {
        return QAccessibleWidget::child(index);
    }
    const QList<QMenu*> popups = MenuAccessible::openPopupsOf(*this);
    return index - own < popups.size() ? QAccessible::queryAccessibleInterface(popups.at(index - own))
                                       : nullptr;
}

int WindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (child == nullptr) {
        return -1;
    }
    if (auto* menu = qobject_cast<QMenu*>(child->object())) {
        const auto at = MenuAccessible::openPopupsOf(*this).indexOf(menu);
        return at < 0 ? -1 : QAccessibleWidget::childCount() + static_cast<int>(at);
    }
    return QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface* WindowAccessible::childAt(int x, int y) const {
    // A popup lies over the controls; the one opened last over the others.
    const QList<QMenu*> popups = MenuAccessible::openPopupsOf(*this);
    for (auto popup = popups.rbegin(); popup != popups.rend(); ++popup) {
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(*popup);
        if (menu != nullptr && menu->rect().contains(x, y)) {
            return menu;
        }
    }
    return QAccessibleWidget::childAt(x, y);
}

} // namespace vz
