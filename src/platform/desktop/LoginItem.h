#pragma once

#include "core/base/FileSystemError.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vz {

// Starting the application when the user signs in, through the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart). The item is on exactly when our entry
// file is there, reads as a desktop entry and is switched off by neither `Hidden=true` nor
// `X-GNOME-Autostart-enabled=false` (both of which other tools write to switch an entry off).
// Registering replaces the file in one step; unregistering removes it.
class LoginItem {
public:
    static constexpr std::string_view kFileName = "vuzadadoze.desktop";

    LoginItem(std::filesystem::path autostartFolder, std::string executable);
    // The current user's autostart folder and this program's own path.
    static LoginItem forCurrentUser();
    static std::filesystem::path standardAutostartFolder();

    const std::filesystem::path& autostartFolder() const { return m_folder; }
    std::filesystem::path entryPath() const { return m_folder / kFileName; }

    // Reads the file; never writes.
    bool isEnabled() const;
    std::expected<void, FileSystemError> registerItem() const;
    // Removing an entry that is not there succeeds.
    std::expected<void, FileSystemError> unregisterItem() const;

    // Whether the text of a desktop entry starts its program at login.
    static bool entryStartsAtLogin(std::string_view contents);
    // The entry we write for `executable`.
    static std::string entryContents(const std::string& executable);
    // `executable` as one argument of an Exec line: quoted when it holds anything but plain
    // characters, with the characters the format reserves escaped.
    static std::string execArgument(const std::string& executable);

private:
    std::filesystem::path m_folder;
    std::string m_executable;
};

} // namespace vz
