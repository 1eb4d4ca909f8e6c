#pragma once

#include "core/base/FileSystemError.h"
#include "core/base/IsoDateTime.h"

#include <expected>
#include <filesystem>
#include <string>

namespace vz {

// Keeps a library index that cannot be read: it is renamed, byte for byte as it was, to
// "<index>.unreadable-<UTC yyyyMMddTHHmmssZ>" beside itself before anything could replace it.
// An existing file is never overwritten; a taken name gets "-2", "-3", ... appended.
class LibraryIndexRescue {
public:
    static std::string keptName(const std::filesystem::path& index, DateTime now);

    // The kept file's location.
    static std::expected<std::filesystem::path, FileSystemError> setAside(const std::filesystem::path& index,
                                                                          DateTime now);
};

} // namespace vz
