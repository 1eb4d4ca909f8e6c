/*
 * Builds the request a memo harness sends to its agent tool from a transcript, and converts it to
 * and from JSON. forTranscript copies every segment in order and derives the speaker list. toJson
 * writes the five keys and leaves languageHint out when it is absent. fromJson reads all fields
 * through one JsonReader and then returns the reader's error if any read failed. Equality compares
 * every text canonically, so NFC and NFD spellings of the same request are equal.
 */
#include "core/memo/CodexMemoRequest.h"

#include "core/text/CanonicalText.h"
#include "core/json/JsonReader.h"

#include <algorithm>
#include <map>

namespace vz {

CodexMemoRequest CodexMemoRequest::forTranscript(const TranscriptDocument& document, std::string appVersion) {
    CodexMemoRequest request;
    request.appVersion = std::move(appVersion);
    request.languageHint = document.languageHint;
    request.desiredSchema = kDesiredSchema;
    // Canonically equivalent labels are one speaker; the NFC form's UTF-8 bytes sort in code
    // point order. The first spelling met in the transcript is the one listed.
    std::map<std::string, std::string> labels;
    // Each segment is copied unchanged; only the speaker list is deduplicated.
    for (const auto& segment : document.segments) {
        request.transcript.push_back({segment.start, segment.end, segment.speakerLabel, segment.text});
        // try_emplace keeps the first value stored under a key. If "Zoë" is met composed and later
        // decomposed, both spellings give the same NFC key, so the composed one, met first, is the
        // one listed.
        labels.try_emplace(CanonicalText::nfc(segment.speakerLabel), segment.speakerLabel);
    }
    // Iterating the map gives labels in ascending order of their NFC keys, so speakerMap is sorted
    // and never holds two equivalent labels. Moving out of the map is fine because it is discarded
    // afterwards.
    for (auto& [key, label] : labels) {
        request.speakerMap.push_back(std::move(label));
    }
    return request;
}

nlohmann::json CodexMemoRequest::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["appVersion"] = appVersion;
    // An absent hint writes no key at all rather than null; fromJson reads it back with
    // optionalString.
    if (languageHint) {
        json["languageHint"] = *languageHint;
    }
    nlohmann::json segments = nlohmann::json::array();
    for (const auto& segment : transcript) {
        segments.push_back(segment.toJson());
    }
    json["transcript"] = std::move(segments);
    json["speakerMap"] = speakerMap;
    json["desiredSchema"] = desiredSchema;
    return json;
}

std::expected<CodexMemoRequest, JsonDecodingError> CodexMemoRequest::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    CodexMemoRequest request;
    request.appVersion = reader.string("appVersion");
    request.languageHint = reader.optionalString("languageHint");
    request.transcript = reader.recordList<CodexMemoTranscriptSegment>("transcript");
    request.speakerMap = reader.stringList("speakerMap");
    request.desiredSchema = reader.string("desiredSchema");
    // All five fields are read before this single check, so one test covers every missing or
    // mistyped key, and the partly filled request is dropped.
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return request;
}

bool operator==(const CodexMemoRequest& a, const CodexMemoRequest& b) {
    // Segments are compared with their own operator==, which compares their texts canonically too.
    return CanonicalText::equal(a.appVersion, b.appVersion) &&
           CanonicalText::equal(a.languageHint, b.languageHint) && a.transcript == b.transcript &&
           CanonicalText::equal(a.speakerMap, b.speakerMap) &&
           CanonicalText::equal(a.desiredSchema, b.desiredSchema);
}

} // namespace vz
