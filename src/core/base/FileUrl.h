#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vz {

// The text form of a local file location: "file://" + the absolute path, percent-encoded
// ("/a b/c.m4a" is "file:///a%20b/c.m4a").
class FileUrl {
public:
    // A relative path is taken from the current folder, as a file URL made from it would be.
    static std::string encode(const std::filesystem::path& path);
    // Accepts "file://" with an empty host or "localhost" and an absolute path; a query or
    // fragment is not part of the path. Anything else (another scheme, a relative path, a bad
    // percent escape, a NUL raw or encoded) gives nothing.
    static std::optional<std::filesystem::path> decode(std::string_view text);
};

} // namespace vz
