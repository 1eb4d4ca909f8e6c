#pragma once

#include "core/base/IsoDateTime.h"
#include "core/json/JsonDecodingError.h"
#include "core/records/MemoArtifact.h"
#include "core/records/MemoHarness.h"
#include "core/records/MemoContent.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// The memo answer an agent tool sends back; all eight keys are required, extra keys ignored.
struct CodexMemoResponse : MemoContent {
    nlohmann::json toJson() const;
    static std::expected<CodexMemoResponse, JsonDecodingError> fromJson(const nlohmann::json& value);

    // The memo made of this answer, its texts moved over, for the transcript of `transcriptPlainText`.
    MemoArtifact intoMemo(std::string_view transcriptPlainText, DateTime generatedAt, MemoHarness harness) &&;
};

} // namespace vz
