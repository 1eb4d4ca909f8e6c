/*
 * Appends the open popups after Qt's own children of the application, so an index past Qt's count
 * picks from the popup list.
 */
#include "ui/controls/ApplicationAccessible.h"

#include "ui/controls/MenuAccessible.h"

#include <QMenu>

namespace vz {

int ApplicationAccessible::childCount() const {
    return QAccessibleApplication::childCount() +
           static_cast<int>(MenuAccessible::openPopupsOf(*this).size());
}

QAccessibleInterface* ApplicationAccessible::child(int index) const {
    const int own = QAccessibleApplication::childCount();
    // For example, with two windows, index 3 picks the second popup.
    if (index < own) {
        return QAccessibleApplication::child(index);
    }
    const QList<QMenu*> popups = MenuAccessible::openPopupsOf(*this);
    // An index past the last popup gives no child.
    return index - own < popups.size() ? QAccessible::queryAccessibleInterface(popups.at(index - own))
                                       : nullptr;
}

int ApplicationAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (child == nullptr) {
        return -1;
    }
    // A menu among the popups gets its index after Qt's own children; anything else is looked up
    // by Qt.
    if (auto* menu = qobject_cast<QMenu*>(child->object())) {
        const auto at = MenuAccessible::openPopupsOf(*this).indexOf(menu);
        if (at >= 0) {
            return QAccessibleApplication::childCount() + static_cast<int>(at);
        }
    }
    return QAccessibleApplication::indexOfChild(child);
}

} // namespace vz
