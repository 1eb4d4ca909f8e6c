#pragma once

#include "app/shell/WindowSystem.h"
#include "core/text/AppLanguage.h"

#include <QString>

#include <vector>

namespace vz {

// Shows or hides our taskbar entries. Because the switch can move the focus away from our windows
// or reorder them, it brings the right window forward and restores the front-to-back order a
// moment later. Where hiding cannot work (no tray to come back through, or no X11), hide counts
// as false.
class DockIconPolicy {
public:
    static constexpr int kRestoreDelayMs = 80;
    static constexpr const char* kSettingsTitles[] = {"Parlo Radoz Settings", "Ajustes do Parlo Radoz",
                                                      "Ajustes de Parlo Radoz",
                                                      "Configuración de Parlo Radoz"};

    explicit DockIconPolicy(WindowSystem& windows) : m_windows(windows) {}

    void apply(bool hide, WindowSystem::Window preferredWindow = nullptr);
    // False where hiding would leave no way back; the Settings switch is then disabled.
    bool canHide() const { return m_windows.canHideFromTaskbar(); }
    // The disabled switch's one-line reason.
    static QString hidingUnavailableReason(AppLanguage language);

    // The application's policy, for the Settings window's switch. None while no application
    // object exists (the switch then has nothing to act on).
    static DockIconPolicy* shared();
    static void setShared(DockIconPolicy* policy);

    WindowSystem::Window currentSettingsWindow() const;
    std::vector<WindowSystem::Window> orderedVisibleWindows(WindowSystem::Window preferredWindow) const;
    void restoreWindowStack(const std::vector<WindowSystem::Window>& stack,
                            WindowSystem::Window focusedWindow);

private:
    bool isShown(WindowSystem::Window window) const;

    WindowSystem& m_windows;
};

} // namespace vz
