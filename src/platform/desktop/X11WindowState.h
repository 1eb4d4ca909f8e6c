#pragma once

#include <QWindow>

namespace vz {

// EWMH requests for our own top-level windows on X11. Elsewhere (Wayland, offscreen) every call
// does nothing and isAvailable() is false.
class X11WindowState {
public:
    static bool isAvailable();
    // _NET_WM_STATE_SKIP_TASKBAR: written on the window itself while the window manager does not
    // manage it (it reads the property when the window is mapped), and asked of the window manager
    // for a managed window, shown or minimised.
    static void setSkipTaskbar(QWindow& window, bool skip);
    static bool skipsTaskbar(QWindow& window);
    // An X11 system tray (the _NET_SYSTEM_TRAY_S<screen> selection has an owner).
    static bool hasSystemTray();
    // _NET_RESTACK_WINDOW: `window` directly below `sibling`.
    static void restackBelow(QWindow& window, QWindow& sibling);
    // _NET_WM_STATE_DEMANDS_ATTENTION, as setSkipTaskbar writes or asks for it: the taskbar marks the
    // window as asking for the user. Written before a window is first shown, the window manager finds
    // it as it maps the window.
    static void setDemandsAttention(QWindow& window, bool demands);
    static bool demandsAttention(QWindow& window);
    // _NET_WM_STATE_MODAL, likewise: for a window that Qt makes modal only once it is on screen, so
    // that the window manager treats it as any modal window of its parent.
    static void setModal(QWindow& window, bool modal);
    // The user has the keyboard in another program: the X server's input focus is in a window that the
    // window manager manages for another program. Asked of the server itself: Qt goes on naming its
    // focus window for a moment after the keyboard has left (in case another of its windows gets it),
    // and the window manager's _NET_ACTIVE_WINDOW may not have been rewritten yet either way. A window
    // of this program or inside one, a window of another running copy of it (the same WM_CLASS class,
    // the application's name), no focus at all (no window manager, or none has given it) or a window
    // already gone is not another program's.
    static bool anotherProgramIsActive();
    // The X server's input focus is on `window` or inside it. Without X: Qt's focus window is `window`.
    static bool hasKeyboard(QWindow& window);
    // A native event, as a QAbstractNativeEventFilter gets it, is a key, a mouse button or a touch
    // pressed (the X core events, or the XInput 2 events Qt reads the pointer through).
    static bool isKeyOrButtonPress(const QByteArray& eventType, const void* message);
    // A native event that Qt reads as a window of its own getting the keyboard, or as the moment to hand
    // it on: the window's FocusIn (unless it only follows the pointer), the window manager's offer of the
    // keyboard (WM_TAKE_FOCUS), or a request to activate it (_NET_ACTIVE_WINDOW, sent to the window
    // manager by this program or another and seen by every client that watches the root window).
    struct KeyboardArrival {
        WId window = 0;
        // A FocusIn: the server has moved the keyboard there.
        bool focusIn = false;
    };
    static KeyboardArrival keyboardArrivalFor(const QByteArray& eventType, const void* message);
};

} // namespace vz
