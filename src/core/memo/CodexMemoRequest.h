#pragma once

#include "core/memo/CodexMemoTranscriptSegment.h"
#include "core/json/JsonDecodingError.h"
#include "core/records/TranscriptDocument.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// What either memo harness hands its agent tool: the transcript with a little metadata. It is
// sent as compact JSON (`JsonWriter::compact`).
struct CodexMemoRequest {
    static constexpr const char* kDesiredSchema = "CodexMemoResponse v1";

    std::string appVersion;
    std::optional<std::string> languageHint;
    std::vector<CodexMemoTranscriptSegment> transcript;
    std::vector<std::string> speakerMap; // each label of the transcript once, in ascending order
    std::string desiredSchema;

    // The request for `document`: one entry per segment in transcript order, the distinct
    // speaker labels sorted, and the fixed schema name.
    static CodexMemoRequest forTranscript(const TranscriptDocument& document, std::string appVersion);

    nlohmann::json toJson() const;
    static std::expected<CodexMemoRequest, JsonDecodingError> fromJson(const nlohmann::json& value);

    friend bool operator==(const CodexMemoRequest& a, const CodexMemoRequest& b);
};

} // namespace vz
