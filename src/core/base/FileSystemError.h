#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace vz {

// A failure reported by the file system, passed on as it came: what we tried, on which path,
// and the system's own error code.
class FileSystemError {
public:
    enum class Operation {
        read,
        write,
        createDirectory,
        remove,
        move,
        resolve,
        locateDataFolder,
    };

    FileSystemError(Operation operation, std::filesystem::path path, std::error_code code)
        : m_operation(operation), m_path(std::move(path)), m_code(code) {}

    // Builds the error from errno as it stands right now.
    static FileSystemError fromErrno(Operation operation, std::filesystem::path path);

    Operation operation() const { return m_operation; }
    const std::filesystem::path& path() const { return m_path; }
    std::error_code code() const { return m_code; }

    // "Could not write “/path”: Permission denied"
    std::string description() const;

    friend bool operator==(const FileSystemError&, const FileSystemError&) = default;

private:
    Operation m_operation;
    std::filesystem::path m_path;
    std::error_code m_code;
};

} // namespace vz
