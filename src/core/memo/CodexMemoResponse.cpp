#include "core/memo/CodexMemoResponse.h"

#include "core/text/CanonicalText.h"
#include "core/json/JsonReader.h"

namespace vz {

MemoArtifact CodexMemoResponse::intoMemo(std::string sourceTranscriptHash, DateTime generatedAt,
                                         MemoHarness harness) && {
    MemoArtifact memo;
    memo.suggestedTitle = std::move(suggestedTitle);
    memo.summary = std::move(summary);
    memo.bulletPoints = std::move(bulletPoints);
    memo.topics = std::move(topics);
    memo.actionItems = std::move(actionItems);
    memo.decisions = std::move(decisions);
    memo.questions = std::move(questions);
    memo.tags = std::move(tags);
    memo.sourceTranscriptHash = std::move(sourceTranscriptHash);
    memo.generatedAt = generatedAt;
    memo.memoHarness = harness;
    return memo;
}

nlohmann::json CodexMemoResponse::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["suggestedTitle"] = suggestedTitle;
    json["summary"] = summary;
    json["bulletPoints"] = bulletPoints;
    json["topics"] = topics;
    json["actionItems"] = actionItems;
    json["decisions"] = decisions;
    json["questions"] = questions;
    json["tags"] = tags;
    return json;
}

std::expected<CodexMemoResponse, JsonDecodingError> CodexMemoResponse::fromJson(const nlohmann::json& value) {
    JsonReader reader(value);
    CodexMemoResponse response;
    response.suggestedTitle = reader.string("suggestedTitle");
    response.summary = reader.string("summary");
    response.bulletPoints = reader.stringList("bulletPoints");
    response.topics = reader.stringList("topics");
    response.actionItems = reader.stringList("actionItems");
    response.decisions = reader.stringList("decisions");
    response.questions = reader.stringList("questions");
    response.tags = reader.stringList("tags");
    if (reader.error()) {
        return std::unexpected(*reader.error());
    }
    return response;
}

bool operator==(const CodexMemoResponse& a, const CodexMemoResponse& b) {
    return CanonicalText::equal(a.suggestedTitle, b.suggestedTitle) &&
           CanonicalText::equal(a.summary, b.summary) &&
           CanonicalText::equal(a.bulletPoints, b.bulletPoints) && CanonicalText::equal(a.topics, b.topics) &&
           CanonicalText::equal(a.actionItems, b.actionItems) &&
           CanonicalText::equal(a.decisions, b.decisions) && CanonicalText::equal(a.questions, b.questions) &&
           CanonicalText::equal(a.tags, b.tags);
}

} // namespace vz
