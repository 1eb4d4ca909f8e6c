#include "core/records/MemoContent.h"

#include "core/text/CanonicalText.h"

namespace vz {

void MemoContent::writeJson(nlohmann::json& object) const {
    object["suggestedTitle"] = suggestedTitle;
    object["summary"] = summary;
    object["bulletPoints"] = bulletPoints;
    object["topics"] = topics;
    object["actionItems"] = actionItems;
    object["decisions"] = decisions;
    object["questions"] = questions;
    object["tags"] = tags;
}

MemoContent MemoContent::readJson(JsonReader& reader, Title title) {
    MemoContent content;
    content.suggestedTitle = title == Title::required
                                 ? reader.string("suggestedTitle")
                                 : reader.optionalString("suggestedTitle").value_or(std::string());
    content.summary = reader.string("summary");
    content.bulletPoints = reader.stringList("bulletPoints");
    content.topics = reader.stringList("topics");
    content.actionItems = reader.stringList("actionItems");
    content.decisions = reader.stringList("decisions");
    content.questions = reader.stringList("questions");
    content.tags = reader.stringList("tags");
    return content;
}

bool operator==(const MemoContent& a, const MemoContent& b) {
    return CanonicalText::equal(a.suggestedTitle, b.suggestedTitle) &&
           CanonicalText::equal(a.summary, b.summary) &&
           CanonicalText::equal(a.bulletPoints, b.bulletPoints) && CanonicalText::equal(a.topics, b.topics) &&
           CanonicalText::equal(a.actionItems, b.actionItems) &&
           CanonicalText::equal(a.decisions, b.decisions) && CanonicalText::equal(a.questions, b.questions) &&
           CanonicalText::equal(a.tags, b.tags);
}

} // namespace vz
