#pragma once

#include "core/base/IsoDateTime.h"
#include "core/json/JsonDecodingError.h"
#include "core/records/MemoArtifact.h"
#include "core/memo/MemoHarness.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <vector>

namespace vz {

// The memo answer an agent tool sends back; all eight keys are required, extra keys ignored.
struct CodexMemoResponse {
    std::string suggestedTitle;
    std::string summary;
    std::vector<std::string> bulletPoints;
    std::vector<std::string> topics;
    std::vector<std::string> actionItems;
    std::vector<std::string> decisions;
    std::vector<std::string> questions;
    std::vector<std::string> tags;

    nlohmann::json toJson() const;
    static std::expected<CodexMemoResponse, JsonDecodingError> fromJson(const nlohmann::json& value);

    // The memo made of this answer, its texts moved over.
    MemoArtifact intoMemo(std::string sourceTranscriptHash, DateTime generatedAt, MemoHarness harness) &&;

    friend bool operator==(const CodexMemoResponse& a, const CodexMemoResponse& b);
};

} // namespace vz
