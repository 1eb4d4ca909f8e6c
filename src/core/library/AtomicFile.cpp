/*
 * Replaces a file's contents by writing a uniquely named hidden temporary beside it, forcing it to
 * disk, renaming it over the target and then forcing the folder to disk. An object owns its
 * temporary while m_fd is at least 0, and discard() closes and unlinks it. Moves hand the
 * descriptor over and leave -1 behind, so at most one object removes a given temporary. Calls go
 * create(), any number of append(), then commit().
 */
#include "core/library/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vz {

namespace {

using Op = FileSystemError::Operation;

// A bare name such as "notes.json" has an empty parent; "." keeps the later open and the folder
// flush working on the current directory.
std::filesystem::path folderOf(const std::filesystem::path& target) {
    auto folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::string_view kHexDigits = "0123456789abcdef";
// Twelve hexadecimal digits take 48 of the generator's 64 bits, four bits per digit.
constexpr std::size_t kSuffixLength = 12;

// ".name.tmp-1a2b3c4d5e6f": hidden, and named after its target so a leftover is recognisable.
std::filesystem::path temporaryNameFor(const std::filesystem::path& target) {
    // Each thread gets its own generator, seeded once, so no lock is needed.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string suffix;
    auto value = generator();
    // Digits come from the lowest four bits first, so a value ending in 0x3f starts the suffix
    // with "f3".
    for (std::size_t i = 0; i < kSuffixLength; ++i, value >>= 4) {
        suffix += kHexDigits[value & 0xf];
    }
    // Appended piece by piece: GCC 12 at -O3 warns falsely about `"." + std::string`.
    std::string name = ".";
    name += target.filename().string();
    name += kTemporaryMark;
    name += suffix;
    return folderOf(target) / name;
}

} // namespace

std::expected<AtomicFile, FileSystemError> AtomicFile::create(std::filesystem::path target) {
    // A target such as "dir/" has no file name to build a temporary name from.
    if (target.filename().empty()) {
        return std::unexpected(
            FileSystemError(Op::write, target, std::make_error_code(std::errc::is_a_directory)));
    }
    // The files hold meetings: a new one is the owner's alone, and a replaced one keeps the
    // owner's permissions without those of group and others.
    struct stat existing {};
    // When no target exists, the temporary keeps the 0600 given by open().
    const bool hasExisting = ::stat(target.c_str(), &existing) == 0;

    for (int attempt = 0; attempt < 64; ++attempt) {
        auto temporary = temporaryNameFor(target);
        // O_EXCL turns a name clash into EEXIST, which is retried with a new suffix, up to 64
        // times.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return std::unexpected(FileSystemError::fromErrno(Op::write, target));
        }
        // The object is built before fchmod so that, if fchmod fails, its destructor closes and
        // unlinks the temporary. The target has been moved into it, so the error below reads
        // file.m_target.
        AtomicFile file(std::move(target), std::move(temporary), fd);
        // Only the owner's bits are kept, so 0644 becomes 0600.
        if (hasExisting && ::fchmod(fd, existing.st_mode & 0700) != 0) {
            return std::unexpected(FileSystemError::fromErrno(Op::write, file.m_target));
        }
        return file;
    }
    return std::unexpected(FileSystemError(Op::write, target, std::make_error_code(std::errc::file_exists)));
}

bool AtomicFile::isTemporaryName(std::string_view filename) {
    // 1 + 5 + 12 = 18. A name must be longer than this, so the part between the dot and ".tmp-"
    // has at least one character.
    const std::size_t fixed = 1 + kTemporaryMark.size() + kSuffixLength;
    if (filename.size() <= fixed || filename.front() != '.') {
        return false;
    }
    const auto suffix = filename.substr(filename.size() - kSuffixLength);
    return filename.substr(filename.size() - kSuffixLength - kTemporaryMark.size(), kTemporaryMark.size()) ==
               kTemporaryMark &&
           suffix.find_first_not_of(kHexDigits) == std::string_view::npos;
}

std::expected<void, FileSystemError> AtomicFile::write(const std::filesystem::path& target,
                                                       std::string_view bytes) {
    auto file = create(target);
    if (!file) {
        return std::unexpected(file.error());
    }
    // append() has already discarded the temporary on failure, and the destructor does the same on
    // any early return.
    if (auto written = file->append(bytes); !written) {
        return written;
    }
    return file->commit();
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::move(other.m_temporary)),
      m_fd(std::exchange(other.m_fd, -1)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        // The temporary this object still holds is removed before it takes over the other one.
        discard();
        m_target = std::move(other.m_target);
        m_temporary = std::move(other.m_temporary);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() noexcept {
    // After a successful commit m_fd is -1, so the renamed file is left alone.
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temporary.c_str());
        m_fd = -1;
    }
}

std::expected<void, FileSystemError> AtomicFile::append(std::string_view bytes) {
    if (m_fd < 0) {
        return std::unexpected(
            FileSystemError(Op::write, m_target, std::make_error_code(std::errc::bad_file_descriptor)));
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            auto error = FileSystemError::fromErrno(Op::write, m_target);
            discard();
            return std::unexpected(error);
        }
        // A write may be partial: after 4 of 10 bytes, the remaining 6 are written on the next
        // pass.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

std::expected<void, FileSystemError> AtomicFile::commit() {
    if (m_fd < 0) {
        return std::unexpected(
            FileSystemError(Op::write, m_target, std::make_error_code(std::errc::bad_file_descriptor)));
    }
    if (::fsync(m_fd) != 0) {
        auto error = FileSystemError::fromErrno(Op::write, m_target);
        discard();
        return std::unexpected(error);
    }
    // The descriptor is taken out before close, so neither discard() nor the destructor closes it
    // again. Each failure below therefore unlinks the temporary itself.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        auto error = FileSystemError::fromErrno(Op::write, m_target);
        ::unlink(m_temporary.c_str());
        return std::unexpected(error);
    }
    // Because the temporary sits in the target's own folder, the rename stays on one file system
    // and replaces the target in one step.
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        auto error = FileSystemError::fromErrno(Op::write, m_target);
        ::unlink(m_temporary.c_str());
        return std::unexpected(error);
    }
    // Without this the rename may be lost on a crash even though the data blocks are on disk.
    const int folder = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // At this point the target has already been replaced, even though an error is returned.
    if (folder < 0) {
        return std::unexpected(FileSystemError::fromErrno(Op::write, m_target));
    }
    const int synced = ::fsync(folder);
    // errno is saved first because close() may change it.
    const int syncError = errno;
    ::close(folder);
    // Some file systems cannot flush a folder and say so with EINVAL; the rename has happened.
    if (synced != 0 && syncError != EINVAL) {
        return std::unexpected(
            FileSystemError(Op::write, m_target, std::error_code(syncError, std::generic_category())));
    }
    return {};
}

} // namespace vz
