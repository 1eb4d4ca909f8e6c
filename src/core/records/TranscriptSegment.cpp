#include "core/records/TranscriptSegment.h"

#include "core/text/CanonicalText.h"
#include "core/json/JsonReader.h"

namespace vz {

nlohmann::json TranscriptSegment::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["id"] = id.toString();
    json["start"] = start;
    json["end"] = end;
    json["speakerLabel"] = speakerLabel;
    json["text"] = text;
    if (confidence) {
        json["confidence"] = *confidence;
    }
    return json;
}

std::expected<TranscriptSegment, JsonDecodingError> TranscriptSegment::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    TranscriptSegment segment;
    segment.id = reader.uuid("id");
    segment.start = reader.number("start");
    segment.end = reader.number("end");
    segment.speakerLabel = reader.string("speakerLabel");
    segment.text = reader.string("text");
    segment.confidence = reader.optionalNumber("confidence");
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return segment;
}

bool operator==(const TranscriptSegment& a, const TranscriptSegment& b) {
    return a.id == b.id && a.start == b.start && a.end == b.end &&
           CanonicalText::equal(a.speakerLabel, b.speakerLabel) && CanonicalText::equal(a.text, b.text) &&
           a.confidence == b.confidence;
}

} // namespace vz
