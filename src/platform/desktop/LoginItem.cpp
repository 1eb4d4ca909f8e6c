#include "platform/desktop/LoginItem.h"

#include "core/library/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vz {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

LoginItem::LoginItem(std::filesystem::path autostartFolder, std::string executable)
    : m_folder(std::move(autostartFolder)), m_executable(std::move(executable)) {}

std::filesystem::path LoginItem::standardAutostartFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is not a valid value and counts as unset.
    if (configHome != nullptr && configHome[0] == '/') {
        return std::filesystem::path(configHome) / "autostart";
    }
    return std::filesystem::path(QDir::homePath().toStdString()) / ".config" / "autostart";
}

LoginItem LoginItem::forCurrentUser() {
    return LoginItem(standardAutostartFolder(), QCoreApplication::applicationFilePath().toStdString());
}

bool LoginItem::entryStartsAtLogin(std::string_view contents) {
    bool inEntry = false;
    bool sawEntry = false;
    bool sawType = false;
    std::istringstream lines{std::string(contents)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') {
            continue;
        }
        if (text.front() == '[') {
            if (text.back() != ']') {
                return false;
            }
            inEntry = text == "[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            return false;
        }
        if (!inEntry) {
            continue;
        }
        const std::string_view key = trimmed(text.substr(0, equals));
        const std::string_view value = trimmed(text.substr(equals + 1));
        if (key == "Hidden" && value == "true") {
            return false;
        }
        if (key == "X-GNOME-Autostart-enabled" && value == "false") {
            return false;
        }
        sawType = sawType || key == "Type";
    }
    return sawEntry && sawType;
}

std::string LoginItem::execArgument(const std::string& executable) {
    std::string escaped;
    bool needsQuotes = executable.empty();
    for (const char c : executable) {
        switch (c) {
        case '"':
        case '`':
        case '$':
        case '\\':
            escaped += '\\';
            escaped += c;
            needsQuotes = true;
            break;
        case '%':
            escaped += "%%";
            break;
        case ' ':
        case '\t':
        case '\'':
        case '>':
        case '<':
        case '~':
        case '|':
        case '&':
        case ';':
        case '*':
        case '?':
        case '#':
        case '(':
        case ')':
            escaped += c;
            needsQuotes = true;
            break;
        default:
            escaped += c;
        }
    }
    if (!needsQuotes) {
        return escaped;
    }
    // Inside the quotes the desktop entry's own string escaping doubles every backslash again.
    std::string quoted = "\"";
    for (const char c : escaped) {
        quoted += c;
        if (c == '\\') {
            quoted += '\\';
        }
    }
    return quoted + "\"";
}

std::string LoginItem::entryContents(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Parlo Radoz\n"
           "Exec=" +
           execArgument(executable) +
           "\n"
           "Icon=vuzadadoze\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool LoginItem::isEnabled() const {
    std::ifstream file(entryPath(), std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    return !file.bad() && entryStartsAtLogin(contents.str());
}

std::expected<void, FileSystemError> LoginItem::registerItem() const {
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error) {
        return std::unexpected(FileSystemError(FileSystemError::Operation::createDirectory, m_folder, error));
    }
    if (!std::filesystem::is_directory(m_folder, error)) {
        return std::unexpected(FileSystemError(FileSystemError::Operation::createDirectory, m_folder,
                                               std::make_error_code(std::errc::not_a_directory)));
    }
    return AtomicFile::write(entryPath(), entryContents(m_executable));
}

std::expected<void, FileSystemError> LoginItem::unregisterItem() const {
    std::error_code error;
    std::filesystem::remove(entryPath(), error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        return std::unexpected(FileSystemError(FileSystemError::Operation::remove, entryPath(), error));
    }
    return {};
}

} // namespace vz
