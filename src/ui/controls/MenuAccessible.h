#pragma once

#include <QAccessibleWidget>

class QMenu;

namespace vz {

// Every menu as a screen reader reads Qt's own: a popup menu whose children are its items, each
// named by its text without the mnemonic, with its shortcut, its state (dimmed, checked, the active
// one as the focus) and a press, or for an item that holds a submenu, a "show menu" that opens or
// closes it. Its parent is what it belongs to: the menu or menu bar that lists it, and for any other
// menu (a control's context menu, a picker's list) the window of the control
// it opens from. To Qt such a menu is a window of the application's own, and a screen reader that
// finds no window above the focused item takes the next activation of the main window, which the
// focus's move into the menu brings, for a move out of the menu.
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* menu);

    QAccessibleInterface* parent() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text type) const override;

private:
    QMenu* menu() const;
};

} // namespace vz
