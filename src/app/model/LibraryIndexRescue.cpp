#include "app/model/LibraryIndexRescue.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace vz {

namespace {

// Moves without replacing: renameat2's no-replace flag, or a hard link and unlink where the file
// system does not offer it.
int moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

} // namespace

std::string LibraryIndexRescue::keptName(const std::filesystem::path& index, DateTime now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return index.filename().string() + ".unreadable-" + stamp;
}

std::expected<std::filesystem::path, FileSystemError>
LibraryIndexRescue::setAside(const std::filesystem::path& index, DateTime now) {
    const std::string base = keptName(index, now);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::filesystem::path target =
            index.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        const int error = moveWithoutReplacing(index, target);
        if (error == 0) {
            return target;
        }
        if (error != EEXIST) {
            return std::unexpected(FileSystemError(FileSystemError::Operation::move, index,
                                                   std::error_code(error, std::generic_category())));
        }
    }
    return std::unexpected(FileSystemError(FileSystemError::Operation::move, index,
                                           std::make_error_code(std::errc::file_exists)));
}

} // namespace vz
