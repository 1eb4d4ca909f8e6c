#pragma once

#include <QAccessible>
#include <QString>

namespace vz::test {

// What keeps `object` from having one place in the tree of accessible objects, empty when it has one:
// its parent lists it, at the index it gives for it, and the child there is the object. A screen
// reader takes an object its parent does not list for one that is gone.
inline QString misplacement(QAccessibleInterface& object) {
    const auto named = [](QAccessibleInterface& iface) {
        return QStringLiteral("%1 \"%2\"")
            .arg(QString::number(static_cast<int>(iface.role()), 16), iface.text(QAccessible::Name));
    };
    QAccessibleInterface* parent = object.parent();
    if (parent == nullptr) {
        return named(object) + QStringLiteral(" has no parent");
    }
    const int index = parent->indexOfChild(&object);
    if (index < 0 || index >= parent->childCount()) {
        return QStringLiteral("%1 is at %2 of the %3 children of its parent %4")
            .arg(named(object))
            .arg(index)
            .arg(parent->childCount())
            .arg(named(*parent));
    }
    if (parent->child(index) != &object) {
        return QStringLiteral("%1 is not the child at %2 of its parent %3")
            .arg(named(object))
            .arg(index)
            .arg(named(*parent));
    }
    return {};
}

// The same for `object` and every object above it up to the application.
inline QString misplacementUpwards(QAccessibleInterface& object) {
    int depth = 0;
    for (QAccessibleInterface* at = &object;
         at != nullptr && at->role() != QAccessible::Application && depth < 64; at = at->parent(), ++depth) {
        if (QString wrong = misplacement(*at); !wrong.isEmpty()) {
            return wrong;
        }
    }
    return {};
}

} // namespace vz::test
