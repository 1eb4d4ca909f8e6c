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

    // The first masking rule:
    // `(?i)\b([A-Z0-9_]*(?:TOKEN|SECRET|PASSWORD|API[_-]?KEY|AUTH)[A-Z0-9_]*)=([^\s]+)` written so that it
    // runs in linear time. Written plainly, a long run of name characters full of secret words is searched
    // once per secret word (64 KiB took seconds). The name ends at the first character that is no name
    // character: when that is "=", the last secret word inside decides at once; otherwise only a secret word
    // that reaches over that character (the hyphen of API-KEY) can match, so only the last eight positions
    // before it are tried. It matches exactly what the plain form matches.
    static constexpr const char* kSecretAssignmentPattern =
        R"re((?i)\b((?=[A-Z0-9_]*+=)[A-Z0-9_]*(?:TOKEN|SECRET|PASSWORD|API[_-]?KEY|AUTH)[A-Z0-9_]*+)re"
        R"re(|(?![A-Z0-9_]*+=)[A-Z0-9_]*(?=[A-Z0-9_]{0,8}+(?![A-Z0-9_])))re"
        R"re((?:TOKEN|SECRET|PASSWORD|API[_-]?KEY|AUTH)[A-Z0-9_]*+)=([^\s]+))re";

    // What the whole text becomes when a masking rule fails while it runs: nothing that rule
    // should have hidden may stay readable.
    static constexpr const char* kMaskedText = "<redacted>";

    // Joins lines with single spaces, masks secrets and local paths, and cuts the line to `limit`
    // user-perceived characters with "..." at the end; returns `fallback` when nothing is left.
    static std::string sanitizeExternalProcessOutput(std::string_view output, std::string_view fallback,
                                                     std::size_t limit = kDisplayLimit);
};

} // namespace vz
