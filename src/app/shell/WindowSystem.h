#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace vz {

// The application's own top-level windows as the shell's window logic sees them. A window is
// known by its object; a closed window stays known (neither visible nor minimised).
class WindowSystem {
public:
    using Window = QObject*;

    virtual ~WindowSystem() = default;

    // Every window of ours, in the order they were made.
    virtual std::vector<Window> windows() const = 0;
    // Front to back, from our own record of which window was activated last.
    virtual std::vector<Window> orderedWindows() const = 0;
    virtual QString title(Window window) const = 0;
    virtual bool isVisible(Window window) const = 0;
    virtual bool isMinimized(Window window) const = 0;
    virtual bool canBecomeKey(Window window) const = 0;
    // The window with the keyboard focus, if it is ours.
    virtual Window keyWindow() const = 0;
    // The window that last had the focus, if it is still visible.
    virtual Window mainWindow() const = 0;

    virtual void activateApplication() = 0;
    virtual void deminiaturize(Window window) = 0;
    virtual void makeKeyAndOrderFront(Window window) = 0;
    // Directly behind `anchor`.
    virtual void orderBehind(Window window, Window anchor) = 0;

    // Leaving the taskbar only works where the desktop can show our windows again another way.
    virtual bool canHideFromTaskbar() const = 0;
    // Every window of ours, now and later.
    virtual void setHiddenFromTaskbar(bool hidden) = 0;

    // Runs `work` on the main thread after `delayMs` (0: on the event loop's next turn).
    virtual void post(int delayMs, std::function<void()> work) = 0;
};

} // namespace vz
