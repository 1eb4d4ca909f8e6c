#pragma once

#include "core/base/FileSystemError.h"

#include <expected>
#include <filesystem>

namespace vz {

// The library folder used for one run when the default one cannot be opened: a private folder
// of this user under the cache folder, never a fixed name in the shared temporary folder.
class FallbackStoreDirectory {
public:
    static constexpr const char* kName = "VuzadAdoze-Fallback";

    // $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
    static std::expected<std::filesystem::path, FileSystemError> defaultParentDirectory();

    // Creates <parent>/VuzadAdoze-Fallback with mode 0700 when missing, then accepts it only when
    // it is a real directory (not a link) owned by this user that nobody else can enter. An
    // existing folder of another owner or with wider permissions is refused, not repaired.
    static std::expected<std::filesystem::path, FileSystemError> prepare(const std::filesystem::path& parent);
};

} // namespace vz
