#include "core/records/TranscriptDocument.h"

#include "core/text/CanonicalText.h"
#include "core/json/JsonReader.h"

namespace vz {

std::string TranscriptDocument::plainText() const {
    std::string text;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            text.push_back('\n');
        }
        text += segments[i].speakerLabel;
        text += ": ";
        text += segments[i].text;
    }
    return text;
}

nlohmann::json TranscriptDocument::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["sessionID"] = sessionID.toString();
    if (languageHint) {
        json["languageHint"] = *languageHint;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const auto& segment : segments) {
        list.push_back(segment.toJson());
    }
    json["segments"] = std::move(list);
    json["diarization"] = diarization.toJson();
    return json;
}

std::expected<TranscriptDocument, JsonDecodingError>
TranscriptDocument::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    TranscriptDocument document;
    document.sessionID = reader.uuid("sessionID");
    document.languageHint = reader.optionalString("languageHint");
    document.segments = reader.recordList<TranscriptSegment>("segments");
    document.diarization = reader.record<DiarizationResult>("diarization");
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return document;
}

bool operator==(const TranscriptDocument& a, const TranscriptDocument& b) {
    return a.sessionID == b.sessionID && CanonicalText::equal(a.languageHint, b.languageHint) &&
           a.segments == b.segments && a.diarization == b.diarization;
}

} // namespace vz
