#pragma once

#include "core/json/JsonDecodingError.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace vz {

// One transcript segment as a memo request carries it. Times are seconds from the start of the
// recording and accept any JSON number on reading.
struct CodexMemoTranscriptSegment {
    double start = 0;
    double end = 0;
    std::string speakerLabel;
    std::string text;

    nlohmann::json toJson() const;
    static std::expected<CodexMemoTranscriptSegment, JsonDecodingError> fromJson(const nlohmann::json& value);

    friend bool operator==(const CodexMemoTranscriptSegment& a, const CodexMemoTranscriptSegment& b);
};

} // namespace vz
