#pragma once

#include "core/base/IsoDateTime.h"
#include "core/json/JsonDecodingError.h"
#include "core/records/ProcessingState.h"
#include "core/records/SourceMode.h"
#include "core/base/Uuid.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>

namespace vz {

// One entry of the library. The five paths are plain absolute file-system paths.
struct RecordingSession {
    Uuid id;
    std::string title;
    SourceMode sourceMode = SourceMode::microphone;
    DateTime startedAt{};
    std::optional<DateTime> endedAt;
    double duration = 0; // seconds; 0 until the recording stops
    std::optional<std::string> originalAudioPath;
    std::optional<std::string> normalizedAudioPath;
    std::optional<std::string> rawCapturePath;
    std::optional<std::string> transcriptPath;
    std::optional<std::string> memoPath;
    ProcessingState state = ProcessingState::idle;
    std::optional<std::string> statusMessage;
    std::optional<std::string> errorMessage;

    // The normalized file when there is one, else the recorded one (which may be absent too).
    std::optional<std::string> bestAudioPath() const;

    nlohmann::json toJson() const;
    static std::expected<RecordingSession, JsonDecodingError> fromJson(const nlohmann::json& value);

    friend bool operator==(const RecordingSession& a, const RecordingSession& b);
};

} // namespace vz
