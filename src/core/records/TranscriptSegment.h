#pragma once

#include "core/json/JsonDecodingError.h"
#include "core/base/Uuid.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>

namespace vz {

// One stretch of speech with its speaker. Times are seconds from the start of the recording.
struct TranscriptSegment {
    Uuid id;
    double start = 0;
    double end = 0;
    std::string speakerLabel;
    std::string text;
    std::optional<double> confidence;

    nlohmann::json toJson() const;
    static std::expected<TranscriptSegment, JsonDecodingError> fromJson(const nlohmann::json& value);

    friend bool operator==(const TranscriptSegment& a, const TranscriptSegment& b);
};

} // namespace vz
