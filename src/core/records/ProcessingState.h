#pragma once

#include <optional>
#include <string_view>

namespace vz {

// The stage a session stands at. Any state may follow any other; the application model makes
// the transitions. Stored by the case names.
enum class ProcessingState {
    idle,
    recording,
    recorded,
    transcribing,
    memoGenerating,
    complete,
    recordingFailed,
    transcriptionFailed,
    memoFailed,
};

std::string_view rawValue(ProcessingState state);
// Exact match of a stored value (case-sensitive, no trimming).
std::optional<ProcessingState> processingStateFromRawValue(std::string_view text);
// Fixed English name; the interface shows its own translated names.
std::string_view displayName(ProcessingState state);

} // namespace vz
