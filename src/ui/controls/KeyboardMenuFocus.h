#pragma once

class QAction;
class QMenu;
class QWidget;

namespace vz {

// Where the focus is when a menu opens from the keyboard over a control and when it closes again, for
// every such menu of the program (a context menu asked for from the keyboard, a picker's list):
// - it opens with an item active, which a screen reader is told of as the focus, and the arrows and
//   Tab walk the menu from it;
// - when it closes with the keyboard back on the control, the control's focus is told again, so a
//   screen reader says where the user is.
class KeyboardMenuFocus {
public:
    // The item a menu opened from the keyboard starts on when nothing else is asked for: its first
    // enabled one, or, in a menu where nothing can be chosen (a text field's menu with no text and
    // nothing to paste), its first item dimmed, which the application's style lets take the
    // highlight there. Null in a menu without items.
    static QAction* firstItem(const QMenu& menu);

    // Makes the first item of an open menu the active one, unless the user has taken one already.
    static void activateFirstItem(QMenu* menu);

    // A popup over a control borrows the keyboard without taking the control's focus, and gives it
    // back without a focus change either, which Qt tells nobody: the control's focus is told once more,
    // when it has the keyboard and no popup is open.
    static void tellFocusAgain(QWidget* control);
};

} // namespace vz
