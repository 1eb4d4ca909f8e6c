#pragma once

class QDialog;
class QWidget;

namespace vz {

// Opens alerts, confirmations and dialogs over the window they belong to (the dialog's parent's
// window): window-modal and transient for it, above it and holding the keyboard, so Return and
// Escape answer it. An alert raised before its window is on screen waits for the window and then
// comes above it; when the alert closes, the keyboard goes back to the window, to the control that had
// it (or, when that control is disabled or gone by then, to its nearest neighbour), through the
// window's FocusKeeper.
class ModalAlert {
public:
    static void open(QDialog* dialog);
    // Brings the open modal dialogs of `window` above it again, the last one with the keyboard;
    // false when it has none. For code that raises a window: its alert must not end up below it.
    static bool raiseModalDialogsOf(const QWidget* window);
};

} // namespace vz
