/*
 * Finds this user's cache folder, from the environment or the password database, and creates a
 * private fallback folder inside it. The folder is checked with lstat before it is used. Every
 * failure comes back as a FileSystemError value, not an exception.
 */
#include "app/model/FallbackStoreDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

// Wraps an errno value as a createDirectory failure for the given path.
std::unexpected<FileSystemError> failure(const std::filesystem::path& path, int code) {
    return std::unexpected(FileSystemError(FileSystemError::Operation::createDirectory, path,
                                           std::error_code(code, std::generic_category())));
}

} // namespace

std::expected<std::filesystem::path, FileSystemError> FallbackStoreDirectory::defaultParentDirectory() {
    // An empty or relative XDG_CACHE_HOME is ignored.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        return std::filesystem::path(cache);
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        // When HOME is unset or relative, the home directory comes from the password entry of the
        // effective user.
        const passwd* entry = ::getpwuid(::geteuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
        return std::unexpected(FileSystemError(FileSystemError::Operation::locateDataFolder, "~/.cache",
                                               std::make_error_code(std::errc::no_such_file_or_directory)));
    }
    return std::filesystem::path(home) / ".cache";
}

std::expected<std::filesystem::path, FileSystemError>
FallbackStoreDirectory::prepare(const std::filesystem::path& parent) {
    std::error_code error;
    // The error-code overload turns a failure into an expected error; a parent that already exists
    // is not an error.
    std::filesystem::create_directories(parent, error);
    if (error) {
        return std::unexpected(FileSystemError(FileSystemError::Operation::createDirectory, parent, error));
    }
    const std::filesystem::path folder = parent / kName;
    // Created private in one step; an existing folder (EEXIST) is accepted here and judged by the
    // checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return failure(folder, errno);
    }
    struct stat status {};
    // lstat rather than stat, so a symbolic link at this name is seen as a link and refused as not
    // a directory.
    if (::lstat(folder.c_str(), &status) != 0) {
        return failure(folder, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return failure(folder, ENOTDIR);
    }
    if (status.st_uid != ::geteuid()) {
        return failure(folder, EPERM);
    }
    // Any group or other permission bit refuses the folder; mode 0750, for example, fails.
    if ((status.st_mode & 077) != 0) {
        return failure(folder, EACCES);
    }
    return folder;
}

} // namespace vz
