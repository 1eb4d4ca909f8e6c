#pragma once

#include "ui/controls/MenuAccessible.h"

#include <QAccessible>
#include <QMenu>

namespace vz {

// One of Qt's interfaces (`Base`) for an object whose children are its own and, after them, the open
// popup menus that name it as their parent (see MenuAccessible): a window of the program, or the
// application. Qt lists no popup as anyone's child, and a screen reader takes an object that its
// parent does not list for one that is gone.
template <typename Base> class PopupListing : public Base {
public:
    using Base::Base;

    int childCount() const override {
        return Base::childCount() + static_cast<int>(MenuAccessible::openPopupsOf(*this).size());
    }

    QAccessibleInterface* child(int index) const override {
        const int own = Base::childCount();
        if (index < own) {
            return Base::child(index);
        }
        const QList<QMenu*> popups = MenuAccessible::openPopupsOf(*this);
        return index - own < popups.size() ? QAccessible::queryAccessibleInterface(popups.at(index - own))
                                           : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) {
            return -1;
        }
        if (auto* menu = qobject_cast<QMenu*>(child->object())) {
            const auto at = MenuAccessible::openPopupsOf(*this).indexOf(menu);
            if (at >= 0) {
                return Base::childCount() + static_cast<int>(at);
            }
        }
        return Base::indexOfChild(child);
    }
};

} // namespace vz
