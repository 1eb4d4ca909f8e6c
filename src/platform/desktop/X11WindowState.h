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
    // The user has the keyboard in another program: Qt has no focus window of ours, and the window
    // manager's active window (_NET_ACTIVE_WINDOW) is another program's. While Qt has a focus window
    // the program knows better than the property, which the window manager may not have rewritten yet.
    // A window of this program, of another running copy of it (the same WM_CLASS class, the
    // application's name), no active window at all or one already gone, is not another program's.
    static bool anotherProgramIsActive();
};

} // namespace vz
