#include "ui/controls/MenuPickerAccessible.h"

#include <QMenu>
#include <QToolButton>

namespace vz {

MenuPickerAccessible::MenuPickerAccessible(QToolButton* picker)
    : QAccessibleWidget(picker, QAccessible::ComboBox) {}

QToolButton* MenuPickerAccessible::picker() const {
    return static_cast<QToolButton*>(widget());
}

QString MenuPickerAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value) {
        return picker()->accessibleName();
    }
    return QAccessibleWidget::text(type);
}

QAccessible::State MenuPickerAccessible::state() const {
    QAccessible::State current = QAccessibleWidget::state();
    const bool open = picker()->menu() != nullptr && picker()->menu()->isVisible();
    current.hasPopup = true;
    current.expandable = true;
    current.expanded = open;
    current.collapsed = !open;
    return current;
}

QStringList MenuPickerAccessible::actionNames() const {
    return QStringList{showMenuAction(), pressAction()} << QAccessibleWidget::actionNames();
}

void MenuPickerAccessible::doAction(const QString& name) {
    if (name == showMenuAction() || name == pressAction()) {
        if (picker()->isEnabled()) {
            picker()->showMenu();
        }
    } else {
        QAccessibleWidget::doAction(name);
    }
}

} // namespace vz
