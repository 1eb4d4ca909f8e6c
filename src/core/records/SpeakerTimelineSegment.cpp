#include "core/records/SpeakerTimelineSegment.h"

#include "core/text/CanonicalText.h"
#include "core/json/JsonReader.h"

namespace vz {

nlohmann::json SpeakerTimelineSegment::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["id"] = id.toString();
    json["start"] = start;
    json["end"] = end;
    json["speakerLabel"] = speakerLabel;
    return json;
}

std::expected<SpeakerTimelineSegment, JsonDecodingError>
SpeakerTimelineSegment::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    SpeakerTimelineSegment segment;
    segment.id = reader.uuid("id");
    segment.start = reader.number("start");
    segment.end = reader.number("end");
    segment.speakerLabel = reader.string("speakerLabel");
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return segment;
}

bool operator==(const SpeakerTimelineSegment& a, const SpeakerTimelineSegment& b) {
    return a.id == b.id && a.start == b.start && a.end == b.end &&
           CanonicalText::equal(a.speakerLabel, b.speakerLabel);
}

} // namespace vz
