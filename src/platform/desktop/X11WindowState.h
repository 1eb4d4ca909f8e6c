#pragma once

#include <QWindow>

namespace vz {

// EWMH requests for our own top-level windows on X11. Elsewhere (Wayland, offscreen) every call
// does nothing and isAvailable() is false.
class X11WindowState {
public:
    static bool isAvailable();
    // _NET_WM_STATE_SKIP_TASKBAR: written on the window itself (read by the window manager when it
    // maps the window) and asked of the window manager for a window already mapped.
    static void setSkipTaskbar(QWindow& window, bool skip);
    static bool skipsTaskbar(QWindow& window);
    // _NET_RESTACK_WINDOW: `window` directly below `sibling`.
    static void restackBelow(QWindow& window, QWindow& sibling);
};

} // namespace vz
