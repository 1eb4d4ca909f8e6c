#pragma once

#include <QAccessibleWidget>

class QMenu;

namespace vz {

// Every menu as a screen reader reads Qt's own: a popup menu whose children are its items, each
// named by its text without the mnemonic, with its shortcut, its state (dimmed, checked, the active
// one as the focus) and a press, or for an item that holds a submenu, a "show menu" that opens or
// closes it. A menu has one place in the tree, which its parent agrees to: a reader takes an object
// that its parent does not list for one that is gone.
// - A submenu, and a menu of the menu bar, is the one child of the item that holds it.
// - Any other menu (a control's context menu, a picker's list) is a popup of its own, which to Qt is
//   a window of the application's. Its parent is the window of the control it opens from, which lists
//   it after its own children while it is open (see WindowAccessible): a screen reader that finds no
//   window above the focused item takes the next activation of the main window, which the focus's
//   move into the menu brings, for a move out of the menu. A popup with no such window (one opened
//   from a tray icon, or over an alert) belongs to the application, which lists it likewise.
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* menu);

    // Whether the menu is a popup of its own, held by no menu and no menu bar.
    static bool isPopupOfItsOwn(const QMenu& menu);
    // The open popups of their own whose parent is `parent`, in the order their windows were made.
    static QList<QMenu*> openPopupsOf(const QAccessibleInterface& parent);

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
