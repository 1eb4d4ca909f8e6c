#pragma once

#include "core/records/DiarizationResult.h"
#include "core/json/JsonDecodingError.h"
#include "core/records/TranscriptSegment.h"
#include "core/base/Uuid.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// The transcript of one chunk or of a whole session.
struct TranscriptDocument {
    Uuid sessionID;
    std::optional<std::string> languageHint;
    std::vector<TranscriptSegment> segments;
    DiarizationResult diarization;

    // One line per segment, "<speakerLabel>: <text>", joined by "\n" with none after the last.
    // This exact text is what a memo's transcript hash is taken of.
    std::string plainText() const;

    nlohmann::json toJson() const;
    static std::expected<TranscriptDocument, JsonDecodingError> fromJson(const nlohmann::json& value);

    friend bool operator==(const TranscriptDocument& a, const TranscriptDocument& b);
};

} // namespace vz
