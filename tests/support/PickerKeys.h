#pragma once

#include "support/WaitUntil.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <vector>

namespace vz::test {

// A key that opens a picker's list, as a desktop's combo box opens from the keyboard.
struct PickerKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

inline const std::vector<PickerKey>& pickerKeys() {
    static const std::vector<PickerKey> keys{
        {"Space", Qt::Key_Space, Qt::NoModifier},
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier},
        {"Alt+Down", Qt::Key_Down, Qt::AltModifier},
        {"Alt+Up", Qt::Key_Up, Qt::AltModifier},
    };
    return keys;
}

// A picker's list opened by a key, as it stood once an item in it was active (or the wait for one ran
// out), then closed with Escape.
struct OpenedList {
    bool opened = false;
    // The texts of the active items, from the picker's list down to the submenu the keyboard is in.
    QStringList activePath;
    bool activeChecked = false;
    // Whether the keys went to the menu of the innermost active item.
    bool itemHadKeyboard = false;
    // What assistive tools were told of the focus meanwhile: whether the innermost active item said it
    // had it, and whether the picker said so too.
    bool itemSaidFocused = false;
    bool pickerSaidFocused = false;
    // Whether, after Escape on the innermost open menu, no menu was open and the picker had the keyboard.
    bool keyboardBack = false;
};

// Gives `picker` the keyboard in its window, made the active one, and calls `open`, which may open the
// picker's list. A list opened so runs in an event loop of its own, so it is looked at from inside
// that loop.
inline OpenedList openWith(QToolButton& picker, const std::function<void()>& open) {
    using namespace std::chrono_literals;
    // The offscreen platform makes a popup's window the active one once the popup has closed, which a
    // desktop's window system never does.
    QApplication::setActiveWindow(picker.window());
    picker.setFocus(Qt::TabFocusReason);
    OpenedList seen;
    // Whether `open` has returned, and whether the list has been looked at (or found not to open).
    bool returned = false;
    bool looked = false;
    const auto innermost = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    QTimer look;
    look.setInterval(5ms);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (innermost() == nullptr) {
            looked = returned;
            if (looked) {
                look.stop();
            }
            return;
        }
        look.stop();
        looked = true;
        seen.opened = true;
        waitUntil([&] { return innermost() == nullptr || innermost()->activeAction() != nullptr; }, 2s);
        for (QMenu* level = picker.menu(); level != nullptr && level->isVisible();) {
            QAction* active = level->activeAction();
            if (active == nullptr) {
                break;
            }
            seen.activePath << active->text();
            seen.activeChecked = active->isChecked();
            seen.itemHadKeyboard = QApplication::activePopupWidget() == level;
            QAccessibleInterface* item = QAccessible::queryAccessibleInterface(level)->child(
                static_cast<int>(level->actions().indexOf(active)));
            seen.itemSaidFocused = item != nullptr && item->state().focused;
            auto* group = active->menu<QMenu*>();
            level = group != nullptr && group->isVisible() ? group : nullptr;
        }
        seen.pickerSaidFocused = QAccessible::queryAccessibleInterface(&picker)->state().focused;
        if (QMenu* open = innermost()) {
            QTest::keyClick(open, Qt::Key_Escape);
        }
        seen.keyboardBack =
            waitUntil([&] { return innermost() == nullptr && QApplication::focusWidget() == &picker; }, 2s);
        // A list Escape left open is closed all the same, so that `open` returns.
        while (QWidget* open = QApplication::activePopupWidget()) {
            open->close();
        }
    });
    look.start();
    open();
    returned = true;
    waitUntil([&] { return looked; });
    return seen;
}

inline OpenedList openWithKey(QToolButton& picker, const PickerKey& key) {
    return openWith(picker, [&] { QTest::keyClick(&picker, key.key, key.modifiers); });
}

} // namespace vz::test
