#pragma once

#include "app/shell/WindowSystem.h"

#include <functional>

namespace vz {

// Brings the main window forward, de-minimising it, or asks once for it to be opened and focuses
// it on the next turn. The main window is the one titled "Parlo Radoz".
class MainWindowPresenter {
public:
    static constexpr const char* kMainWindowTitle = "Parlo Radoz";

    explicit MainWindowPresenter(WindowSystem& windows) : m_windows(windows) {}

    // `openWindow` opens (shows) the main window.
    void present(const std::function<void()>& openWindow);
    // The first of our windows with the main title that is visible or minimised.
    WindowSystem::Window currentMainWindow() const;
    bool isOpeningMainWindow() const { return m_isOpeningMainWindow; }

private:
    void focus(WindowSystem::Window window);

    WindowSystem& m_windows;
    bool m_isOpeningMainWindow = false;
};

} // namespace vz
