#include "ui/controls/MenuPickerAccessible.h"

#include "ui/controls/MenuPicker.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace vz {

MenuPickerAccessible::MenuPickerAccessible(MenuPicker* picker)
    : QAccessibleWidget(picker, QAccessible::ComboBox) {}

MenuPicker* MenuPickerAccessible::picker() const {
    return static_cast<MenuPicker*>(widget());
}

QString MenuPickerAccessible::choice() const {
    return picker()->accessibleName();
}

void* MenuPickerAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QString MenuPickerAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value) {
        return choice();
    }
    return QAccessibleWidget::text(type);
}

QString MenuPickerAccessible::text(int startOffset, int endOffset) const {
    const QString current = choice();
    const int start = std::clamp(startOffset, 0, static_cast<int>(current.size()));
    const int end = endOffset < 0 ? static_cast<int>(current.size())
                                  : std::clamp(endOffset, start, static_cast<int>(current.size()));
    return current.mid(start, end - start);
}

int MenuPickerAccessible::characterCount() const {
    return static_cast<int>(choice().size());
}

void MenuPickerAccessible::selection(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}

QString MenuPickerAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // One run without attributes over the whole text.
    *startOffset = offset < 0 || offset > characterCount() ? -1 : 0;
    *endOffset = *startOffset < 0 ? -1 : characterCount();
    return {};
}

QAccessible::State MenuPickerAccessible::state() const {
    QAccessible::State current = QAccessibleWidget::state();
    const bool open = picker()->menu() != nullptr && picker()->menu()->isVisible();
    // The open list has the keyboard, and its active item is the focus: the picker keeps Qt's focus
    // meanwhile (see MenuPicker), which is not the focus a screen reader is to follow.
    current.focused = current.focused && !open;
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
        // As from the keys, on the chosen item; on the next turn, since the list runs an event loop of
        // its own until it closes and the assistive tool that asked waits for the answer meanwhile.
        QMetaObject::invokeMethod(
            picker(),
            [picker = QPointer<MenuPicker>(picker())] {
                if (picker != nullptr) {
                    picker->openList();
                }
            },
            Qt::QueuedConnection);
    } else {
        QAccessibleWidget::doAction(name);
    }
}

} // namespace vz
