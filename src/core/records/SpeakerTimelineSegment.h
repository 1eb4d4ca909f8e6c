#pragma once

#include "core/json/JsonDecodingError.h"
#include "core/base/Uuid.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace vz {

// One speaker turn found by the diarizer, on the recording's time scale (seconds).
struct SpeakerTimelineSegment {
    Uuid id;
    double start = 0;
    double end = 0;
    std::string speakerLabel;

    nlohmann::json toJson() const;
    static std::expected<SpeakerTimelineSegment, JsonDecodingError> fromJson(const nlohmann::json& value);

    friend bool operator==(const SpeakerTimelineSegment& a, const SpeakerTimelineSegment& b);
};

} // namespace vz
