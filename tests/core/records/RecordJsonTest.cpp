/*
 * Tests the JSON form of RecordingSession, RecordedAudioChunk, MemoArtifact and
 * TranscriptDocument. Fixture builders make records and toJson turns them into nlohmann::json.
 * JsonWriter renders that as text, compared byte for byte with files under fixtures/records, and
 * JsonReader plus each type's fromJson read the text back for comparison with operator==. A table
 * of edited JSON objects checks that reading fails with the expected JsonDecodingError kind and
 * field path. Further cases cover leniencies on reading, values the writer refuses, four-digit
 * years, plainText and the equality rules.
 */
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/records/MemoArtifact.h"
#include "core/records/RecordedAudioChunk.h"
#include "core/records/RecordingSession.h"
#include "core/records/TranscriptDocument.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono;

// Both the session and the transcript fixtures carry this id, so their golden files agree with the
// rebuilt records.
const Uuid kSessionId = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");

// Builds a whole-second instant from calendar parts: at(2025, 1, 31, 9, 5, 0) is that day plus 9 h
// 5 min, which the session writes as "2025-01-31T09:05:00Z".
DateTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

// Raw text, so the write test also compares whitespace, key order and escaping.
std::string golden(const std::string& name) {
    return test::readFile(test::fixturesDir() / "records" / name);
}

// On an encoding error this records a failed expectation and returns an empty string, so the
// caller's comparison fails instead of the test stopping.
std::string pretty(const nlohmann::json& json) {
    auto text = JsonWriter::prettyPrinted(json);
    EXPECT_TRUE(text.has_value()) << text.error().description();
    return text.value_or("");
}

// A parse or decode failure is recorded and a default Record comes back, letting the calling test
// carry on to its own comparison.
template <class Record> Record decodeText(const std::string& text) {
    auto json = JsonReader::parse(text);
    EXPECT_TRUE(json.has_value());
    auto record = Record::fromJson(json.value_or(nlohmann::json()));
    EXPECT_TRUE(record.has_value()) << record.error().description();
    return record.value_or(Record{});
}

// Reduces any record's decoding result to its error, or nullopt on success, so rows for different
// record types share one signature.
template <class T>
std::optional<JsonDecodingError> errorOf(const std::expected<T, JsonDecodingError>& result) {
    if (result) {
        return std::nullopt;
    }
    return result.error();
}

// Sets only the six required keys; the round-trip test relies on toJson then emitting exactly six.
RecordingSession sessionWithoutOptionals() {
    return RecordingSession{.id = kSessionId,
                            .title = "Weekly sync",
                            .sourceMode = SourceMode::microphone,
                            .startedAt = at(2025, 1, 31, 9, 5, 0),
                            .duration = 0,
                            .state = ProcessingState::recording};
}

// Both paths hold a space, which must survive the trip to the stored file URL form and back; the
// normalized path is the one bestAudioURL prefers.
RecordedAudioChunk chunkWithSpaceInPath() {
    return RecordedAudioChunk{.index = 1,
                              .startOffset = 600,
                              .duration = 312.5,
                              .mixedAudioURL = "/a b/c.m4a",
                              .normalizedAudioURL = "/a b/c 16k.wav"};
}

// Leaves every list empty; the lists must still be written, since the failure table shows that
// reading a memo without tags fails.
MemoArtifact memoWithEmptyLists() {
    MemoArtifact memo;
    memo.summary = "Nothing was decided.";
    memo.sourceTranscriptHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    memo.generatedAt = at(2025, 1, 31, 10, 0, 0);
    memo.memoHarness = MemoHarness::codex;
    return memo;
}

// Segment texts hold quotes, a dash, a newline, a tab and non-ASCII letters to exercise escaping.
// The second segment leaves its last optional value out, and the RTTM text spans two lines.
TranscriptDocument transcriptWithDiarization() {
    const auto id = [](const char* text) { return *Uuid::parse(text); };
    TranscriptDocument document{.sessionID = kSessionId, .languageHint = "pt"};
    document.segments = {
        {id("B1B2C3D4-0000-4000-8000-00000000000A"), 0, 4.25, "Speaker A", "Olá, \"todos\" — and/or you.",
         0.875},
        {id("B1B2C3D4-0000-4000-8000-00000000000B"), 4.25, 9, "Speaker B", "Line one\nline\ttwo",
         std::nullopt},
    };
    document.diarization.speakerCount = 2;
    document.diarization.speakerTimeline = {
        {id("A1B2C3D4-0000-4000-8000-000000000001"), 0, 4.25, "Speaker A"},
        {id("A1B2C3D4-0000-4000-8000-000000000002"), 4.25, 9, "Speaker B"},
    };
    document.diarization.rttm = "SPEAKER meeting 1 0.000 4.250 <NA> <NA> Speaker_A <NA> <NA>\n"
                                "SPEAKER meeting 1 4.250 4.750 <NA> <NA> Speaker_B <NA> <NA>";
    return document;
}

// The files under fixtures/records were written by hand from the layout rules.
TEST(RecordJson, WritesTheHandWrittenGoldenFilesByteForByte) {
    EXPECT_EQ(pretty(sessionWithoutOptionals().toJson()), golden("session-no-optionals.json"));
    EXPECT_EQ(pretty(chunkWithSpaceInPath().toJson()), golden("chunk-path-with-space.json"));
    EXPECT_EQ(pretty(memoWithEmptyLists().toJson()), golden("memo-empty-lists.json"));
    EXPECT_EQ(pretty(transcriptWithDiarization().toJson()), golden("transcript-with-diarization.json"));
}

TEST(RecordJson, ReadsTheGoldenFilesBackToEqualRecords) {
    // Each golden file must decode to the very record that wrote it, so the reader and the writer
    // agree on every field.
    EXPECT_EQ(decodeText<RecordingSession>(golden("session-no-optionals.json")), sessionWithoutOptionals());
    EXPECT_EQ(decodeText<RecordedAudioChunk>(golden("chunk-path-with-space.json")), chunkWithSpaceInPath());
    EXPECT_EQ(decodeText<MemoArtifact>(golden("memo-empty-lists.json")), memoWithEmptyLists());
    EXPECT_EQ(decodeText<TranscriptDocument>(golden("transcript-with-diarization.json")),
              transcriptWithDiarization());
}

TEST(RecordJson, FullSessionRoundTripsAndLeavesNoKeyForAbsentOptionals) {
    RecordingSession session = sessionWithoutOptionals();
    // The six keys are id, title, sourceMode, startedAt, duration and state; an absent optional
    // leaves no key at all, not even a null one.
    EXPECT_EQ(session.toJson().size(), 6u);

    session.endedAt = at(2025, 1, 31, 9, 45, 12);
    session.duration = 2412.75;
    session.originalAudioPath = "/home/u/.local/share/VuzadAdoze/Sessions/x/recording.m4a";
    session.normalizedAudioPath = "/home/u/x/recording 16k.wav";
    session.rawCapturePath = "/r";
    session.transcriptPath = "/t.json";
    session.memoPath = "/m.json";
    session.state = ProcessingState::memoFailed;
    session.statusMessage = "Memo failed";
    session.errorMessage = "Codex CLI was not found.";
    const auto json = session.toJson();
    // The eight optionals set above add to the six required keys: 6 + 8 = 14.
    EXPECT_EQ(json.size(), 14u);
    EXPECT_EQ(decodeText<RecordingSession>(pretty(json)), session);

    RecordedAudioChunk chunk{.index = 0, .startOffset = 0, .duration = 600, .mixedAudioURL = "/m.m4a"};
    const auto chunkJson = chunk.toJson();
    EXPECT_FALSE(chunkJson.contains("normalizedAudioURL"));
    EXPECT_FALSE(chunkJson.contains("systemAudioURL"));
    EXPECT_FALSE(chunkJson.contains("microphoneAudioURL"));
    // With only the mixed file set, bestAudioURL returns it.
    EXPECT_EQ(chunk.bestAudioURL(), "/m.m4a");
}

TEST(RecordJson, FractionOfASecondIsDroppedSoTheReadBackSessionDiffers) {
    RecordingSession session = sessionWithoutOptionals();
    // The 250 ms are dropped on writing, so the text reads 09:05:00 and the decoded startedAt
    // equals at(...) but not the in-memory session.
    session.startedAt += milliseconds{250};
    const auto text = pretty(session.toJson());
    EXPECT_NE(text.find("\"2025-01-31T09:05:00Z\""), std::string::npos);
    const auto back = decodeText<RecordingSession>(text);
    EXPECT_EQ(back.startedAt, at(2025, 1, 31, 9, 5, 0));
    EXPECT_NE(back, session);
}

// Every row must fail to read (or, for the last kind, to write) and name the field at fault.
TEST(RecordJson, FailureTable) {
    const auto sessionJson = [] { return sessionWithoutOptionals().toJson(); };
    const auto memoJson = [] { return memoWithEmptyLists().toJson(); };
    const auto transcriptJson = [] { return transcriptWithDiarization().toJson(); };

    // One failure case: a builder that edits valid JSON and returns the decoding error, the kind
    // expected, and the field path the error must name.
    struct Row {
        const char* name;
        std::function<std::optional<JsonDecodingError>()> read;
        JsonDecodingError::Case kind;
        const char* fieldPath;
    };
    const auto readSession = [](nlohmann::json json) { return errorOf(RecordingSession::fromJson(json)); };
    const auto readMemo = [](nlohmann::json json) { return errorOf(MemoArtifact::fromJson(json)); };
    const auto readTranscript = [](nlohmann::json json) {
        return errorOf(TranscriptDocument::fromJson(json));
    };
    const auto readChunk = [](nlohmann::json json) { return errorOf(RecordedAudioChunk::fromJson(json)); };
    using K = JsonDecodingError::Case;
    const std::vector<Row> rows = {
        {"display name as source mode",
         [&] {
             auto j = sessionJson();
             // Only the stored spelling of a source mode is accepted; another spelling of the same
             // mode is corrupt data, not a type mismatch.
             j["sourceMode"] = "Microphone";
             return readSession(j);
         },
         K::dataCorrupted, "sourceMode"},
        {"unknown state",
         [&] {
             auto j = sessionJson();
             j["state"] = "done";
             return readSession(j);
         },
         K::dataCorrupted, "state"},
        {"harness with a capital letter",
         [&] {
             auto j = memoJson();
             j["memoHarness"] = "Codex";
             return readMemo(j);
         },
         K::dataCorrupted, "memoHarness"},
        {"missing title",
         [&] {
             auto j = sessionJson();
             j.erase("title");
             return readSession(j);
         },
         K::keyNotFound, "title"},
        {"null for a required key",
         [&] {
             auto j = sessionJson();
             // A null where a value is required is valueNotFound, distinct from the keyNotFound of
             // an absent key.
             j["duration"] = nullptr;
             return readSession(j);
         },
         K::valueNotFound, "duration"},
        {"memo without tags",
         [&] {
             auto j = memoJson();
             j.erase("tags");
             return readMemo(j);
         },
         K::keyNotFound, "tags"},
        {"memo with null tags",
         [&] {
             auto j = memoJson();
             j["tags"] = nullptr;
             return readMemo(j);
         },
         K::valueNotFound, "tags"},
        {"number inside a list of texts",
         [&] {
             auto j = memoJson();
             // The path indexes into the list, so the error names the element at fault: topics[1]
             // is the number 3.
             j["topics"] = {"a", 3};
             return readMemo(j);
         },
         K::typeMismatch, "topics[1]"},
        {"date with a fraction",
         [&] {
             auto j = sessionJson();
             // This row and the four that follow reject variants of the stored date form: a
             // fraction, no time, an offset instead of Z, a five-digit year and a negative year.
             j["startedAt"] = "2025-01-31T09:05:00.250Z";
             return readSession(j);
         },
         K::dataCorrupted, "startedAt"},
        {"date without a time",
         [&] {
             auto j = sessionJson();
             j["startedAt"] = "2025-01-31";
             return readSession(j);
         },
         K::dataCorrupted, "startedAt"},
        {"date with an offset instead of Z",
         [&] {
             auto j = sessionJson();
             j["endedAt"] = "2025-01-31T09:05:00+01:00";
             return readSession(j);
         },
         K::dataCorrupted, "endedAt"},
        {"five-digit year",
         [&] {
             auto j = sessionJson();
             j["startedAt"] = "10000-01-01T00:00:00Z";
             return readSession(j);
         },
         K::dataCorrupted, "startedAt"},
        {"negative year",
         [&] {
             auto j = sessionJson();
             j["endedAt"] = "-0001-12-31T23:59:59Z";
             return readSession(j);
         },
         K::dataCorrupted, "endedAt"},
        {"lower-case uuid of the wrong length",
         [&] {
             auto j = sessionJson();
             // Besides being lower case, the last group is one digit short, so this row fails
             // whether or not lower case alone would be accepted.
             j["id"] = "0f8fad5b-d9cb-469f-a165-70867728950";
             return readSession(j);
         },
         K::dataCorrupted, "id"},
        {"text where a number belongs",
         [&] {
             auto j = sessionJson();
             // Numeric text is not coerced: a string where a number belongs is a type mismatch.
             j["duration"] = "600";
             return readSession(j);
         },
         K::typeMismatch, "duration"},
        {"fraction where an Int belongs",
         [&] {
             auto j = chunkWithSpaceInPath().toJson();
             // 1.5 is a number of the right JSON type but not an integer value, so it counts as
             // corrupt data rather than a type mismatch.
             j["index"] = 1.5;
             return readChunk(j);
         },
         K::dataCorrupted, "index"},
        {"location that is not a file URL",
         [&] {
             auto j = chunkWithSpaceInPath().toJson();
             // Locations are stored as file URLs; a bare path, even the fixture's own, is
             // rejected.
             j["mixedAudioURL"] = "/a b/c.m4a";
             return readChunk(j);
         },
         K::dataCorrupted, "mixedAudioURL"},
        {"file URL with a raw NUL",
         [&] {
             auto j = chunkWithSpaceInPath().toJson();
             // Parsed from JSON text so that the NUL ends up inside the string; a C++ literal
             // assigned directly would stop at it.
             j["normalizedAudioURL"] = nlohmann::json::parse(R"("file:///a\u0000b.wav")");
             return readChunk(j);
         },
         K::dataCorrupted, "normalizedAudioURL"},
        {"transcript without diarization",
         [&] {
             auto j = transcriptJson();
             j.erase("diarization");
             return readTranscript(j);
         },
         K::keyNotFound, "diarization"},
        {"bad segment fails the whole transcript",
         [&] {
             auto j = transcriptJson();
             // Nested errors carry the full path from the record's root, joining keys with dots
             // and adding list indexes in brackets.
             j["segments"][1].erase("text");
             return readTranscript(j);
         },
         K::keyNotFound, "segments[1].text"},
        {"bad timeline turn fails the whole transcript",
         [&] {
             auto j = transcriptJson();
             j["diarization"]["speakerTimeline"][0]["start"] = "0";
             return readTranscript(j);
         },
         K::typeMismatch, "diarization.speakerTimeline[0].start"},
        {"record that is not an object", [&] { return readSession(nlohmann::json::array()); },
         K::typeMismatch, ""},
    };
    for (const auto& row : rows) {
        const auto error = row.read();
        ASSERT_TRUE(error.has_value()) << row.name;
        EXPECT_EQ(error->kind(), row.kind) << row.name;
        EXPECT_EQ(error->fieldPath(), row.fieldPath) << row.name;
        // The description must quote the path; for the empty root path, find matches at position
        // 0.
        EXPECT_NE(error->description().find(row.fieldPath), std::string::npos) << row.name;
    }

    // Leniencies the format allows on reading.
    auto extra = sessionJson();
    // Unknown keys are ignored on reading.
    extra["addedByALaterVersion"] = {1, 2};
    EXPECT_EQ(RecordingSession::fromJson(extra), sessionWithoutOptionals());
    auto nullOptional = sessionJson();
    // A null optional reads as absent, the same as omitting the key.
    nullOptional["endedAt"] = nullptr;
    nullOptional["statusMessage"] = nullptr;
    EXPECT_EQ(RecordingSession::fromJson(nullOptional), sessionWithoutOptionals());
    auto noTitle = memoJson();
    // suggestedTitle reads as empty when missing yet is written back, while a missing memoHarness
    // stays absent on writing too.
    noTitle.erase("suggestedTitle");
    noTitle.erase("memoHarness");
    auto memo = MemoArtifact::fromJson(noTitle);
    ASSERT_TRUE(memo.has_value());
    EXPECT_EQ(memo->suggestedTitle, "");
    EXPECT_FALSE(memo->memoHarness.has_value());
    EXPECT_TRUE(memo->toJson().contains("suggestedTitle"));
    EXPECT_FALSE(memo->toJson().contains("memoHarness"));

    // A Double that is not a finite number cannot be written: nothing comes out.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        RecordingSession session = sessionWithoutOptionals();
        // toJson accepts NaN and infinity; it is JsonWriter that refuses them, naming the field.
        session.duration = bad;
        const auto written = JsonWriter::prettyPrinted(session.toJson());
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().kind(), JsonEncodingError::Case::invalidNumber);
        EXPECT_EQ(written.error().fieldPath(), "duration");
    }

    // Nor can a date outside the years the stored form spells: it must not become another date.
    RecordingSession farFuture = sessionWithoutOptionals();
    // Year 10000 has five digits; both the pretty and the compact writer must refuse it, and the
    // description quotes the key.
    farFuture.endedAt = DateTime{sys_days{year{10000} / 1 / 1}};
    for (const auto& written :
         {JsonWriter::prettyPrinted(farFuture.toJson()), JsonWriter::compact(farFuture.toJson())}) {
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().kind(), JsonEncodingError::Case::invalidDate);
        EXPECT_EQ(written.error().fieldPath(), "endedAt");
        EXPECT_NE(written.error().description().find("\"endedAt\""), std::string::npos);
    }
    MemoArtifact farFutureMemo = memoWithEmptyLists();
    // A memo's date is refused the same way, so the check covers more than session fields.
    farFutureMemo.generatedAt = DateTime{sys_days{year{10000} / 1 / 1}};
    const auto memoWritten = JsonWriter::prettyPrinted(farFutureMemo.toJson());
    ASSERT_FALSE(memoWritten.has_value());
    EXPECT_EQ(memoWritten.error().kind(), JsonEncodingError::Case::invalidDate);
    EXPECT_EQ(memoWritten.error().fieldPath(), "generatedAt");
}

// Dates past 2262 used to come back as dates of the 1700s, and the next save wrote them so.
TEST(RecordJson, SessionDatesAcrossTheFourDigitYearsComeBackAsWritten) {
    // Each pair is read, written again, and must come back the same both as text and as a record.
    // The pairs reach the first and the last four-digit years, and one starts in 2262 itself.
    for (const auto& [started, ended] : {std::pair{"2300-01-31T09:05:00Z", "2300-01-31T10:00:00Z"},
                                         std::pair{"0001-01-01T00:00:00Z", "1600-03-01T00:00:00Z"},
                                         std::pair{"2262-04-11T23:47:16Z", "9999-12-31T23:59:59Z"}}) {
        SCOPED_TRACE(started);
        auto json = sessionWithoutOptionals().toJson();
        json["startedAt"] = started;
        json["endedAt"] = ended;
        const auto session = RecordingSession::fromJson(json);
        ASSERT_TRUE(session.has_value()) << session.error().description();
        const auto again = session->toJson();
        EXPECT_EQ(again["startedAt"], started);
        EXPECT_EQ(again["endedAt"], ended);
        EXPECT_EQ(decodeText<RecordingSession>(pretty(again)), *session);
    }
}

TEST(RecordJson, PlainTextJoinsOneLinePerSegment) {
    // Gives each label-and-text pair its own segment with a fresh id and fixed times; only label
    // and text appear in the expected output.
    const auto document = [](std::vector<std::pair<std::string, std::string>> lines) {
        TranscriptDocument doc;
        for (auto& [label, text] : lines) {
            doc.segments.push_back({Uuid::generate(), 0, 1, label, text, std::nullopt});
        }
        return doc;
    };
    // Lines are joined by newlines with none at the end. An empty text keeps its "label: " prefix,
    // no segments give empty text, and spaces and inner newlines are kept as they are.
    EXPECT_EQ(document({{"Speaker A", "Hello"}, {"Speaker B", "Hi there."}}).plainText(),
              "Speaker A: Hello\nSpeaker B: Hi there.");
    EXPECT_EQ(document({{"Speaker A", ""}}).plainText(), "Speaker A: ");
    EXPECT_EQ(document({}).plainText(), "");
    EXPECT_EQ(document({{" A ", " two\nlines "}}).plainText(), " A :  two\nlines ");
}

TEST(RecordJson, EqualityComparesTextsCanonicallyAndNumbersByValue) {
    RecordingSession a = sessionWithoutOptionals();
    RecordingSession b = a;
    // Texts compare after canonical Unicode normalization, so these two spellings are equal.
    a.title = "Caf\xC3\xA9";  // precomposed e-acute
    b.title = "Cafe\xCC\x81"; // e + combining acute
    EXPECT_EQ(a, b);
    // An optional set on one side only makes the records differ.
    b.statusMessage = "Recording";
    EXPECT_NE(a, b);

    RecordedAudioChunk c1 = chunkWithSpaceInPath();
    RecordedAudioChunk c2 = c1;
    c2.duration = 312;
    EXPECT_NE(c1, c2);
    // Doubles compare by value, so NaN equals nothing, not even NaN, and the two chunks stay
    // unequal.
    c1.duration = c2.duration = std::nan("");
    EXPECT_NE(c1, c2);

    TranscriptDocument t1 = transcriptWithDiarization();
    TranscriptDocument t2 = t1;
    // Segment order is part of equality: swapping two segments makes the documents differ.
    std::swap(t2.segments[0], t2.segments[1]);
    EXPECT_NE(t1, t2);
}

TEST(RecordJson, BestAudioPrefersTheNormalizedFile) {
    RecordingSession session = sessionWithoutOptionals();
    // With no audio path set the result is nullopt; the original path is used until a normalized
    // path is set, which then wins.
    EXPECT_FALSE(session.bestAudioPath().has_value());
    session.originalAudioPath = "/o.m4a";
    EXPECT_EQ(session.bestAudioPath(), "/o.m4a");
    session.normalizedAudioPath = "/n.wav";
    EXPECT_EQ(session.bestAudioPath(), "/n.wav");
    EXPECT_EQ(chunkWithSpaceInPath().bestAudioURL(), "/a b/c 16k.wav");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
