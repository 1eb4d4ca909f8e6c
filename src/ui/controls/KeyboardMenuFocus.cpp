#include "ui/controls/KeyboardMenuFocus.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>

namespace vz {

QAction* KeyboardMenuFocus::firstItem(const QMenu& menu) {
    QAction* first = nullptr;
    for (QAction* action : menu.actions()) {
        if (!action->isVisible() || action->isSeparator()) {
            continue;
        }
        if (action->isEnabled()) {
            return action;
        }
        if (first == nullptr) {
            first = action;
        }
    }
    return first;
}

void KeyboardMenuFocus::activateFirstItem(QMenu* menu) {
    if (menu == nullptr || !menu->isVisible() || menu->activeAction() != nullptr) {
        return;
    }
    // Qt tells assistive tools of the active item as the focus.
    if (QAction* first = firstItem(*menu)) {
        menu->setActiveAction(first);
    }
}

void KeyboardMenuFocus::tellFocusAgain(QWidget* control) {
    if (control == nullptr || !QAccessible::isActive() || QApplication::activePopupWidget() != nullptr ||
        QApplication::focusWidget() != control) {
        return;
    }
    QAccessibleEvent focus(control, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

} // namespace vz
