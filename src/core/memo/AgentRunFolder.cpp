/*
 * Creates the private scratch folder of one agent run and writes files into it in one step.
 * `create` picks a fresh name under the temporary folder and makes it with mode 0700, so an
 * existing folder is an error rather than being reused. The move constructor empties the source's
 * path, so only the object that still holds a path removes the tree in its destructor. `writeFile`
 * writes into a hidden `mkostemp` file beside the target, syncs and closes it, then renames it
 * over the target, so the target is only ever replaced by a fully written file.
 */
#include "core/memo/AgentRunFolder.h"

#include "core/base/ScopedFd.h"
#include "core/base/Uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vz {

namespace fs = std::filesystem;

namespace {

std::unexpected<FileSystemError> failure(FileSystemError::Operation operation, const fs::path& path,
                                         int error) {
    return std::unexpected(FileSystemError(operation, path, std::error_code(error, std::generic_category())));
}

// Loops because `write` may accept only part of the buffer. An interrupted call is retried, and a
// write of zero bytes is reported as EIO so the loop cannot spin forever.
std::expected<void, int> writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::unexpected(n < 0 ? errno : EIO);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace

std::expected<AgentRunFolder, FileSystemError> AgentRunFolder::create(std::string_view prefix) {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) {
        return std::unexpected(FileSystemError(FileSystemError::Operation::resolve, "TMPDIR", error));
    }
    fs::path path = temporary / (std::string(prefix) + Uuid::generate().toString());
    if (::mkdir(path.c_str(), 0700) != 0) {
        return failure(FileSystemError::Operation::createDirectory, path, errno);
    }
    return AgentRunFolder(std::move(path));
}

AgentRunFolder::AgentRunFolder(AgentRunFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

AgentRunFolder::~AgentRunFolder() {
    if (!m_path.empty()) {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
}

std::expected<fs::path, FileSystemError> AgentRunFolder::writeFile(std::string_view name,
                                                                   std::string_view bytes) const {
    const fs::path target = m_path / name;
    std::string leaf = ".";
    leaf.append(name).append(".XXXXXX");
    std::string temporary = (m_path / leaf).string();
    // `mkostemp` fills in the trailing XXXXXX in place, so `temporary` must be a writable buffer.
    // The leading dot keeps the half-written file hidden beside its target.
    ScopedFd fd(::mkostemp(temporary.data(), O_CLOEXEC)); // mode 0600
    if (!fd) {
        return failure(FileSystemError::Operation::write, target, errno);
    }
    auto written = writeAll(fd.get(), bytes);
    if (written && ::fsync(fd.get()) != 0) {
        written = std::unexpected(errno);
    }
    // `release` hands the descriptor to this `close`, so `ScopedFd` does not close it a second
    // time. An error from `close` still fails the write, because `close` can report a write that
    // did not make it out.
    if (written && ::close(fd.release()) != 0) {
        written = std::unexpected(errno);
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = std::unexpected(errno);
    }
    // Any failed step removes the temporary file. The target is untouched until the rename, so a
    // failure never leaves a partial target behind.
    if (!written) {
        ::unlink(temporary.c_str());
        return failure(FileSystemError::Operation::write, target, written.error());
    }
    return target;
}

} // namespace vz
