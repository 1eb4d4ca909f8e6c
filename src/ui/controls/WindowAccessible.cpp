#include "ui/controls/WindowAccessible.h"

#include <QMenu>

namespace vz {

WindowAccessible::WindowAccessible(QWidget* window) : PopupListing(window, QAccessible::Window) {}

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
