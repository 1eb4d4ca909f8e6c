#pragma once

#include <functional>

namespace vz {

// Answers a reopen (a second launch of the program): once the main window's content has been on
// screen the shell has a way to present it; before that the caller does its default.
class ApplicationDelegate {
public:
    std::function<void()> requestMainWindow;

    // `post` runs its argument on the main thread's next turn. True: nothing of ours ran, so the
    // caller handles the reopen itself.
    bool applicationShouldHandleReopen(const std::function<void(std::function<void()>)>& post) const;
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
};

} // namespace vz
