#pragma once

class QDialog;
class QWidget;

namespace vz {

// Opens alerts, confirmations and dialogs over the window they belong to (the dialog's parent's
// window): window-modal and transient for it, above it and holding the keyboard, so Return and
// Escape answer it. An alert raised before its window is on screen waits for the window and then
// comes above it. Several alerts over one window: the newest has the keyboard, and when it closes the
// keyboard goes to the next; after the last it goes back to the window, to the control that had it
// (or, when that control is disabled or gone by then, to its nearest neighbour), through the window's
// FocusKeeper.
//
// While the user is in another program, an alert that arrives on its own waits for them: above its
// window, without the keyboard, as modal as ever, its window asking for the user in the taskbar; it
// takes the keyboard when the user comes back to that window (or to the alert). The user coming back
// to another window of ours that no alert blocks keeps the keyboard there, and the alert goes on
// waiting. An alert that answers what the user just did (a launch) comes forward at once, as any new
// window does; the window manager's focus-stealing rules decide.
class ModalAlert {
public:
    enum class Arrival {
        // Raised by the program: it waits while the user is in another program.
        onItsOwn,
        // The answer to what the user asked for a moment ago: it comes forward.
        answersTheUser,
    };

    static void open(QDialog* dialog, Arrival arrival = Arrival::onItsOwn);
    // Brings the modal dialogs that block `window` above it again, the newest on top and with the
    // keyboard; false when none blocks it. For code that raises a window: its alert must not end up
    // below it.
    static bool raiseModalDialogsOf(const QWidget* window);
};

} // namespace vz
