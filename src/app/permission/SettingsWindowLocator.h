#pragma once

#include "app/permission/SettingsWindowSnapshot.h"
#include "platform/desktop/X11WindowList.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace vz {

// Finds the sound settings window the card sits on: only while a sound settings program is the
// active application, its largest normal window (the frontmost of equal ones).
class SettingsWindowLocator {
public:
    struct ScreenArea {
        QRectF geometry;
        QRectF availableGeometry;
    };

    explicit SettingsWindowLocator(X11WindowList& windows) : m_windows(windows) {}

    // Reads the window list now.
    std::optional<SettingsWindowSnapshot> frontmostWindow() const;

    // The rule behind frontmostWindow(), on a list read beforehand (front first).
    static std::optional<SettingsWindowSnapshot>
    frontmostWindow(const std::optional<X11WindowList::Window>& active,
                    const std::vector<X11WindowList::Window>& frontFirst,
                    const std::vector<ScreenArea>& screens);
    // The sound settings program a window belongs to ("pavucontrol", "gnome-control-center" or
    // "systemsettings", after its WM_CLASS); nullopt for any other window.
    static std::optional<QString> settingsProgram(const X11WindowList::Window& window);
    // The window's frame, unchanged, with the available area of the screen that holds the largest
    // part of it (the first listed wins a tie). No screen overlaps it: the first screen's
    // available area, or a rectangle of the window's size at the origin without screens.
    static SettingsWindowSnapshot snapshotOnScreens(const QRectF& frame,
                                                    const std::vector<ScreenArea>& screens);
    // The application's screens, primary first.
    static std::vector<ScreenArea> currentScreens();

    // Windows this size or smaller in either direction are not the settings window.
    static constexpr double kMinimumWidth = 320;
    static constexpr double kMinimumHeight = 240;

private:
    X11WindowList& m_windows;
};

} // namespace vz
