#pragma once

#include "core/json/JsonDecodingError.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

namespace vz {

// One finished chunk of a recording. The four locations are stored as file URL texts.
struct RecordedAudioChunk {
    std::int64_t index = 0; // position in the recording from 0; also the chunk's identity
    double startOffset = 0; // seconds from the start of the recording
    double duration = 0;    // seconds
    std::filesystem::path mixedAudioURL;
    std::optional<std::filesystem::path> normalizedAudioURL;
    std::optional<std::filesystem::path> systemAudioURL;
    std::optional<std::filesystem::path> microphoneAudioURL;

    std::int64_t id() const { return index; }
    // The normalized file when there is one, else the mixed one.
    const std::filesystem::path& bestAudioURL() const;

    nlohmann::json toJson() const;
    static std::expected<RecordedAudioChunk, JsonDecodingError> fromJson(const nlohmann::json& value);

    friend bool operator==(const RecordedAudioChunk& a, const RecordedAudioChunk& b) = default;
};

} // namespace vz
