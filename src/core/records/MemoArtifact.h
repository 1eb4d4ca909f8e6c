#pragma once

#include "core/base/IsoDateTime.h"
#include "core/json/JsonDecodingError.h"
#include "core/memo/MemoHarness.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// The structured memo of a session, as a memo harness wrote it.
struct MemoArtifact {
    std::string suggestedTitle; // may be empty; an older memo without one reads as empty
    std::string summary;
    std::vector<std::string> bulletPoints;
    std::vector<std::string> topics;
    std::vector<std::string> actionItems;
    std::vector<std::string> decisions;
    std::vector<std::string> questions;
    std::vector<std::string> tags;
    std::string sourceTranscriptHash; // SHA-256 of the transcript's plain text, lower-case hex
    DateTime generatedAt{};
    std::optional<MemoHarness> memoHarness;

    nlohmann::json toJson() const;
    static std::expected<MemoArtifact, JsonDecodingError> fromJson(const nlohmann::json& value);

    friend bool operator==(const MemoArtifact& a, const MemoArtifact& b);
};

} // namespace vz
