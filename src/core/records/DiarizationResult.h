#pragma once

#include "core/json/JsonDecodingError.h"
#include "core/records/SpeakerTimelineSegment.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// The speaker analysis of a transcript.
struct DiarizationResult {
    std::int64_t speakerCount = 0;
    std::vector<SpeakerTimelineSegment> speakerTimeline;
    std::optional<std::string> rttm; // the turns as RTTM lines joined by "\n"

    nlohmann::json toJson() const;
    static std::expected<DiarizationResult, JsonDecodingError> fromJson(const nlohmann::json& value);

    friend bool operator==(const DiarizationResult& a, const DiarizationResult& b);
};

} // namespace vz
