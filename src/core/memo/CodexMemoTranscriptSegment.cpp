/*
 * Converts one transcript segment of a memo request to and from JSON with the keys start, end,
 * speakerLabel and text. fromJson reads all four before checking the reader's error once. Equality
 * compares times exactly and texts canonically.
 */
#include "core/memo/CodexMemoTranscriptSegment.h"

#include "core/text/CanonicalText.h"
#include "core/json/JsonReader.h"

namespace vz {

nlohmann::json CodexMemoTranscriptSegment::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["start"] = start;
    json["end"] = end;
    json["speakerLabel"] = speakerLabel;
    json["text"] = text;
    return json;
}

std::expected<CodexMemoTranscriptSegment, JsonDecodingError>
CodexMemoTranscriptSegment::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    CodexMemoTranscriptSegment segment;
    segment.start = reader.number("start");
    segment.end = reader.number("end");
    segment.speakerLabel = reader.string("speakerLabel");
    segment.text = reader.string("text");
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return segment;
}

bool operator==(const CodexMemoTranscriptSegment& a, const CodexMemoTranscriptSegment& b) {
    // Times use plain double equality, so 1.0 and 1.0000001 differ, while labels and text match
    // across NFC and NFD spellings.
    return a.start == b.start && a.end == b.end && CanonicalText::equal(a.speakerLabel, b.speakerLabel) &&
           CanonicalText::equal(a.text, b.text);
}

} // namespace vz
