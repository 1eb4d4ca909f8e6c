#pragma once

#include "core/base/FileSystemError.h"

#include <expected>
#include <filesystem>
#include <string_view>

namespace vz {

// Replaces a file in one step: the new bytes go to a temporary file beside the target, which
// is flushed to disk and then renamed over the target, and the folder is flushed so that the
// rename itself survives a power cut. Readers see either the old file or the new one, never a
// mix, and a failure at any point leaves the old file as it was and removes the temporary.
// A new file is readable by its owner only (0600); a replaced one keeps its owner's permissions.
//
// Usage: create(), append() as often as needed, commit(). An object that goes away without a
// successful commit() removes its temporary file.
class AtomicFile {
public:
    static std::expected<AtomicFile, FileSystemError> create(std::filesystem::path target);

    // Creates, fills and commits in one call.
    static std::expected<void, FileSystemError> write(const std::filesystem::path& target,
                                                      std::string_view bytes);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    std::expected<void, FileSystemError> append(std::string_view bytes);

    // Flushes, renames over the target and flushes the folder. After a failure the temporary
    // file is gone and the target is untouched (or, if only the final folder flush failed,
    // already replaced).
    std::expected<void, FileSystemError> commit();

    // Whether a file name has the form of this class's temporaries (".name.tmp-" and twelve
    // lower-case hexadecimal digits), so that what a killed process left can be recognised.
    static bool isTemporaryName(std::string_view filename);

    const std::filesystem::path& target() const { return m_target; }
    const std::filesystem::path& temporaryPath() const { return m_temporary; }

private:
    AtomicFile(std::filesystem::path target, std::filesystem::path temporary, int fd)
        : m_target(std::move(target)), m_temporary(std::move(temporary)), m_fd(fd) {}

    void discard() noexcept;

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    int m_fd = -1;
};

} // namespace vz
