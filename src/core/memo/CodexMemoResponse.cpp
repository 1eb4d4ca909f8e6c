/*
 * Turns an agent tool's memo answer into a stored memo. fromJson reads the shared MemoContent
 * fields with the title required, toJson writes them back, and intoMemo moves the content into a
 * MemoArtifact stamped with the transcript hash, the time and the harness.
 */
#include "core/memo/CodexMemoResponse.h"

#include "core/json/JsonReader.h"

namespace vz {

MemoArtifact CodexMemoResponse::intoMemo(std::string_view transcriptPlainText, DateTime generatedAt,
                                         MemoHarness harness) && {
    MemoArtifact memo;
    // Assigning through the base reference copies only the MemoContent part. The rvalue-qualified
    // method moves those texts out, so the response must not be used afterwards.
    static_cast<MemoContent&>(memo) = std::move(*this);
    memo.sourceTranscriptHash = MemoArtifact::sourceTranscriptHashOf(transcriptPlainText);
    memo.generatedAt = generatedAt;
    memo.memoHarness = harness;
    return memo;
}

nlohmann::json CodexMemoResponse::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    writeJson(json);
    return json;
}

std::expected<CodexMemoResponse, JsonDecodingError> CodexMemoResponse::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    // With Title::required a missing title leaves an error in the reader, which the check below
    // returns.
    CodexMemoResponse response{MemoContent::readJson(reader, MemoContent::Title::required)};
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return response;
}

} // namespace vz
