/*
 * Tests the JSON exchange with the memo harness. A CodexMemoRequest is built from a transcript,
 * written compactly and read back, and a CodexMemoResponse is read from an answer. Readers check
 * every required key and type and report the failing field as a path, while unknown keys are
 * ignored.
 */
#include "core/memo/CodexMemoRequest.h"
#include "core/memo/CodexMemoResponse.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using Json = nlohmann::json;

// Speakers run B, A, B. The second segment's confidence, like the segment ids, has no place in the
// request.
CodexMemoRequest sampleRequest() {
    TranscriptDocument document;
    document.segments = {
        {Uuid::generate(), 0, 4.5, "Speaker B", "Hi/there", std::nullopt},
        {Uuid::generate(), 4.5, 12, "Speaker A", "Hello", 0.9},
        {Uuid::generate(), 12, 15, "Speaker B", "Bye", std::nullopt},
    };
    return CodexMemoRequest::forTranscript(document, "0.1.0");
}

TEST(CodexMemoRequest, IsBuiltFromTheTranscriptAndWrittenCompactly) {
    const CodexMemoRequest request = sampleRequest();
    // speakerMap is sorted and deduplicated, so B, A, B becomes A then B.
    EXPECT_EQ(request.speakerMap, (std::vector<std::string>{"Speaker A", "Speaker B"}));
    ASSERT_EQ(request.transcript.size(), 3u);
    EXPECT_EQ(request.transcript[1], (CodexMemoTranscriptSegment{4.5, 12, "Speaker A", "Hello"}));
    EXPECT_EQ(request.desiredSchema, "CodexMemoResponse v1");
    EXPECT_FALSE(request.languageHint.has_value());

    const auto text = JsonWriter::compact(request.toJson());
    ASSERT_TRUE(text.has_value());
    // Compact output sorts keys, escapes the slash in "Hi/there", prints whole-valued times
    // without a fraction (0, 12) and omits languageHint while it is unset.
    EXPECT_EQ(
        *text,
        R"({"appVersion":"0.1.0","desiredSchema":"CodexMemoResponse v1","speakerMap":["Speaker A",)"
        R"("Speaker B"],"transcript":[{"end":4.5,"speakerLabel":"Speaker B","start":0,"text":"Hi\/there"},)"
        R"({"end":12,"speakerLabel":"Speaker A","start":4.5,"text":"Hello"},)"
        R"({"end":15,"speakerLabel":"Speaker B","start":12,"text":"Bye"}]})");
    EXPECT_EQ(CodexMemoRequest::fromJson(JsonReader::parse(*text).value()), request);

    // A null languageHint reads the same as an absent one.
    auto withNullHint = request.toJson();
    withNullHint["languageHint"] = nullptr;
    EXPECT_EQ(CodexMemoRequest::fromJson(withNullHint), request);

    auto withHint = request;
    withHint.languageHint = "pt";
    EXPECT_EQ(CodexMemoRequest::fromJson(withHint.toJson()), withHint);
    EXPECT_NE(withHint, request);

    // A NaN time cannot be written as JSON, so compact output fails rather than producing text.
    auto notFinite = request;
    notFinite.transcript[2].end = std::nan("");
    EXPECT_FALSE(JsonWriter::compact(notFinite.toJson()).has_value());
}

// Canonically equivalent labels name one speaker. The map keeps the first segment's spelling and
// still sorts, so the other label comes first.
TEST(CodexMemoRequest, CanonicallyEquivalentLabelsAreOneSpeaker) {
    TranscriptDocument document;
    document.segments = {
        {Uuid::generate(), 0, 1, "Jos\xC3\xA9", "a", std::nullopt},
        {Uuid::generate(), 1, 2, "Jose\xCC\x81", "b", std::nullopt},
        {Uuid::generate(), 2, 3, "Ana", "c", std::nullopt},
    };
    EXPECT_EQ(CodexMemoRequest::forTranscript(document, "1").speakerMap,
              (std::vector<std::string>{"Ana", "Jos\xC3\xA9"}));
}

TEST(CodexMemoExchange, ReadingChecksEveryKeyAndIgnoresExtras) {
    const Json answer =
        Json::parse(R"({"suggestedTitle":"Plan","summary":"S","bulletPoints":[],"topics":["t"],
        "actionItems":["a"],"decisions":[],"questions":["q"],"tags":["x","y"],"confidence":0.9})");
    const auto response = CodexMemoResponse::fromJson(answer);
    ASSERT_TRUE(response.has_value());
    EXPECT_TRUE(response->bulletPoints.empty());
    EXPECT_EQ(response->tags, (std::vector<std::string>{"x", "y"}));
    // The answer's extra "confidence" key is ignored on reading and not written back.
    EXPECT_FALSE(response->toJson().contains("confidence"));

    const auto withSegmentTimes = [](Json start, Json end) {
        return Json{{"appVersion", "1"},
                    {"transcript", {{{"start", start}, {"end", end}, {"speakerLabel", "A"}, {"text", "t"}}}},
                    {"speakerMap", {"A"}},
                    {"desiredSchema", "CodexMemoResponse v1"}};
    };
    // Integer times are accepted and read as doubles.
    const auto integers = CodexMemoRequest::fromJson(withSegmentTimes(0, 12));
    ASSERT_TRUE(integers.has_value());
    EXPECT_EQ(integers->transcript[0].start, 0.0);
    EXPECT_EQ(integers->transcript[0].end, 12.0);

    struct Row {
        const char* name;
        std::optional<JsonDecodingError> error;
        const char* fieldPath;
    };
    // Each helper copies a valid document and applies one change. It returns the read error, or
    // nullopt if reading still succeeds, and runs while the rows are built.
    const auto responseError = [&](auto change) {
        Json json = answer;
        change(json);
        const auto read = CodexMemoResponse::fromJson(json);
        return read ? std::nullopt : std::optional(read.error());
    };
    const auto requestError = [&](Json json) {
        const auto read = CodexMemoRequest::fromJson(json);
        return read ? std::nullopt : std::optional(read.error());
    };
    // fieldPath names the failing key and indexes into lists as tags[1]. It nests into the request
    // as transcript[0].start and is empty when the whole document has the wrong type.
    const Row rows[] = {
        {"answer without questions", responseError([](Json& j) { j.erase("questions"); }), "questions"},
        {"answer with null tags", responseError([](Json& j) { j["tags"] = nullptr; }), "tags"},
        {"number for a text", responseError([](Json& j) { j["summary"] = 3; }), "summary"},
        {"number inside a list", responseError([](Json& j) {
             j["tags"] = {"a", 1};
         }),
         "tags[1]"},
        {"answer that is an array", responseError([](Json& j) { j = Json::array({j}); }), ""},
        {"string for a time", requestError(withSegmentTimes("0", 1)), "transcript[0].start"},
        {"null time", requestError(withSegmentTimes(0, nullptr)), "transcript[0].end"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(row.error.has_value()) << row.name;
        EXPECT_EQ(row.error->fieldPath(), row.fieldPath) << row.name;
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
