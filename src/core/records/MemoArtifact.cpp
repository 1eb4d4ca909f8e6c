/*
 * Converts a session memo to and from JSON and compares two memos. toJson lets the MemoContent
 * base write its own fields and then adds the transcript hash, the generation time and, when set,
 * the harness. fromJson reads the base with an optional title, then the same three keys, and
 * returns the reader's error in place of a partly read memo.
 */
#include "core/records/MemoArtifact.h"

#include "core/base/Sha256.h"
#include "core/text/CanonicalText.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

namespace vz {

std::string MemoArtifact::sourceTranscriptHashOf(std::string_view plainText) {
    return Sha256::hexDigest(plainText);
}

nlohmann::json MemoArtifact::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    writeJson(json);
    json["sourceTranscriptHash"] = sourceTranscriptHash;
    json["generatedAt"] = JsonWriter::dateTime(generatedAt);
    if (memoHarness) {
        // With no harness the key is left out, and fromJson's optional read turns that back into
        // an empty value.
        json["memoHarness"] = rawValue(*memoHarness);
    }
    return json;
}

std::expected<MemoArtifact, JsonDecodingError> MemoArtifact::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    MemoArtifact memo;
    // The title is the one field that may be absent or null although it is no optional.
    static_cast<MemoContent&>(memo) = MemoContent::readJson(reader, MemoContent::Title::optional);
    memo.sourceTranscriptHash = reader.string("sourceTranscriptHash");
    memo.generatedAt = reader.dateTime("generatedAt");
    memo.memoHarness = reader.optionalEnumeration("memoHarness", &memoHarnessFromRawValue);
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return memo;
}

bool operator==(const MemoArtifact& a, const MemoArtifact& b) {
    return static_cast<const MemoContent&>(a) == static_cast<const MemoContent&>(b) &&
           CanonicalText::equal(a.sourceTranscriptHash, b.sourceTranscriptHash) &&
           a.generatedAt == b.generatedAt && a.memoHarness == b.memoHarness;
}

} // namespace vz
