#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vz {

// What a recording captures. Stored by the case names.
enum class SourceMode {
    microphone,
    systemAudio,
    microphoneAndSystem,
};

inline constexpr std::array kAllSourceModes{SourceMode::microphone, SourceMode::systemAudio,
                                            SourceMode::microphoneAndSystem};

// The stored value, which is also the mode's identity.
std::string_view rawValue(SourceMode mode);
// Exact match of a stored value (case-sensitive, no trimming).
std::optional<SourceMode> sourceModeFromRawValue(std::string_view text);
bool includesMicrophone(SourceMode mode);
bool includesSystemAudio(SourceMode mode);
// Fixed English name; the interface shows its own translated names.
std::string_view displayName(SourceMode mode);

} // namespace vz
