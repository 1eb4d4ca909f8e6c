#pragma once

#include "core/base/IsoDateTime.h"
#include "core/json/JsonDecodingError.h"
#include "core/records/MemoHarness.h"
#include "core/records/MemoContent.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// The structured memo of a session, as a memo harness wrote it. Its title may be empty: an older
// memo without one reads as empty.
struct MemoArtifact : MemoContent {
    std::string sourceTranscriptHash; // SHA-256 of the transcript's plain text, lower-case hex
    DateTime generatedAt{};
    std::optional<MemoHarness> memoHarness;

    // What `sourceTranscriptHash` holds for a transcript of this plain text.
    static std::string sourceTranscriptHashOf(std::string_view plainText);

    nlohmann::json toJson() const;
    static std::expected<MemoArtifact, JsonDecodingError> fromJson(const nlohmann::json& value);

    friend bool operator==(const MemoArtifact& a, const MemoArtifact& b);
};

} // namespace vz
