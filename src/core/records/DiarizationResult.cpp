/*
 * Converts a speaker analysis to and from JSON and compares two of them. toJson writes the count,
 * the timeline as an array of each segment's own JSON and, when set, the RTTM text; fromJson reads
 * the same keys back through one JsonReader.
 */
#include "core/records/DiarizationResult.h"

#include "core/text/CanonicalText.h"
#include "core/json/JsonReader.h"

namespace vz {

nlohmann::json DiarizationResult::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["speakerCount"] = speakerCount;
    nlohmann::json timeline = nlohmann::json::array();
    for (const auto& turn : speakerTimeline) {
        timeline.push_back(turn.toJson());
    }
    json["speakerTimeline"] = std::move(timeline);
    // With no RTTM the key is left out, which fromJson reads back as an empty optional.
    if (rttm) {
        json["rttm"] = *rttm;
    }
    return json;
}

std::expected<DiarizationResult, JsonDecodingError> DiarizationResult::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    DiarizationResult result;
    result.speakerCount = reader.integer("speakerCount");
    result.speakerTimeline = reader.recordList<SpeakerTimelineSegment>("speakerTimeline");
    result.rttm = reader.optionalString("rttm");
    // All three fields are read before this single check, and on any error no partly read result
    // is returned.
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return result;
}

bool operator==(const DiarizationResult& a, const DiarizationResult& b) {
    return a.speakerCount == b.speakerCount && a.speakerTimeline == b.speakerTimeline &&
           CanonicalText::equal(a.rttm, b.rttm);
}

} // namespace vz
