#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vz {

// Turns what an external program printed into one short line that is safe to show.
class UserFacingDiagnostics {
public:
    // Every caller in the application passes this limit.
    static constexpr std::size_t kDisplayLimit = 240;

    // Joins lines with single spaces, masks secrets and local paths, and cuts the line to `limit`
    // user-perceived characters with "..." at the end; returns `fallback` when nothing is left.
    static std::string sanitizeExternalProcessOutput(std::string_view output, std::string_view fallback,
                                                     std::size_t limit = kDisplayLimit);
};

} // namespace vz
