#include "core/records/MemoArtifact.h"

#include "core/text/CanonicalText.h"
#include "core/json/JsonReader.h"

namespace vz {

nlohmann::json MemoArtifact::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["suggestedTitle"] = suggestedTitle;
    json["summary"] = summary;
    json["bulletPoints"] = bulletPoints;
    json["topics"] = topics;
    json["actionItems"] = actionItems;
    json["decisions"] = decisions;
    json["questions"] = questions;
    json["tags"] = tags;
    json["sourceTranscriptHash"] = sourceTranscriptHash;
    json["generatedAt"] = IsoDateTime::format(generatedAt);
    if (memoHarness) {
        json["memoHarness"] = rawValue(*memoHarness);
    }
    return json;
}

std::expected<MemoArtifact, JsonDecodingError> MemoArtifact::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    MemoArtifact memo;
    // The one field that may be absent or null although it is no optional.
    memo.suggestedTitle = reader.optionalString("suggestedTitle").value_or(std::string());
    memo.summary = reader.string("summary");
    memo.bulletPoints = reader.stringList("bulletPoints");
    memo.topics = reader.stringList("topics");
    memo.actionItems = reader.stringList("actionItems");
    memo.decisions = reader.stringList("decisions");
    memo.questions = reader.stringList("questions");
    memo.tags = reader.stringList("tags");
    memo.sourceTranscriptHash = reader.string("sourceTranscriptHash");
    memo.generatedAt = reader.dateTime("generatedAt");
    memo.memoHarness = reader.optionalEnumeration("memoHarness", &memoHarnessFromRawValue);
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return memo;
}

bool operator==(const MemoArtifact& a, const MemoArtifact& b) {
    return CanonicalText::equal(a.suggestedTitle, b.suggestedTitle) &&
           CanonicalText::equal(a.summary, b.summary) &&
           CanonicalText::equal(a.bulletPoints, b.bulletPoints) && CanonicalText::equal(a.topics, b.topics) &&
           CanonicalText::equal(a.actionItems, b.actionItems) &&
           CanonicalText::equal(a.decisions, b.decisions) && CanonicalText::equal(a.questions, b.questions) &&
           CanonicalText::equal(a.tags, b.tags) &&
           CanonicalText::equal(a.sourceTranscriptHash, b.sourceTranscriptHash) &&
           a.generatedAt == b.generatedAt && a.memoHarness == b.memoHarness;
}

} // namespace vz
