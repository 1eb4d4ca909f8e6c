#include "core/records/ProcessingState.h"

#include <array>

namespace vz {

namespace {

struct StateName {
    ProcessingState state;
    std::string_view raw;
    std::string_view display;
};

constexpr std::array<StateName, 9> kStates{{
    {ProcessingState::idle, "idle", "Idle"},
    {ProcessingState::recording, "recording", "Recording"},
    {ProcessingState::recorded, "recorded", "Recorded"},
    {ProcessingState::transcribing, "transcribing", "Transcribing"},
    {ProcessingState::memoGenerating, "memoGenerating", "Generating memo"},
    {ProcessingState::complete, "complete", "Complete"},
    {ProcessingState::recordingFailed, "recordingFailed", "Recording failed"},
    {ProcessingState::transcriptionFailed, "transcriptionFailed", "Transcription failed"},
    {ProcessingState::memoFailed, "memoFailed", "Memo failed"},
}};

} // namespace

std::string_view rawValue(ProcessingState state) {
    for (const auto& entry : kStates) {
        if (entry.state == state) {
            return entry.raw;
        }
    }
    return {};
}

std::optional<ProcessingState> processingStateFromRawValue(std::string_view text) {
    for (const auto& entry : kStates) {
        if (entry.raw == text) {
            return entry.state;
        }
    }
    return std::nullopt;
}

std::string_view displayName(ProcessingState state) {
    for (const auto& entry : kStates) {
        if (entry.state == state) {
            return entry.display;
        }
    }
    return {};
}

} // namespace vz
