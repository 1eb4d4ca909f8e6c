/*
 * Drives LocalSpeechProcessor with scripted engines and a scripted audio loader to pin down its
 * control flow and its static helpers. A Script holds the canned results and records every call.
 * FakeProvider hands out a FakeTranscriber and a FakeDiarizer that share the script, and
 * processor() adds a loader that logs the path it is given. The call lists show the order: the
 * recogniser is loaded, the file is decoded once, and its samples are transcribed and then
 * attributed, while the diarizer's load and diarization are logged apart. HoldingEngines instead
 * parks one step until a stop token fires, so cancellation from another thread can be tested.
 */
#include "media/speech/LocalSpeechProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <latch>
#include <mutex>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// A fixed session lets tests compare the file name handed to attribute, which is this id in upper
// case.
const Uuid kSession = *Uuid::parse("0d7e5a4c-1b2f-4c3d-9e8f-a1b2c3d4e5f6");
// One error value is reused wherever an engine must fail, so pass-through can be checked by
// equality.
const SpeechEngineError kBroken(SpeechEngineError::Case::recognitionFailed, "boom");

// Probability defaults to 0.5; only the confidence test sets other values.
WordTiming word(const char* text, float start, float end, float probability = 0.5f) {
    return {text, start, end, probability};
}

TranscriptionSegment recognised(float start, float end, std::string text,
                                std::optional<std::vector<WordTiming>> words) {
    return {start, end, std::move(text), std::move(words)};
}

SpeakerSegment attributed(float start, float end, std::vector<int> speakers, std::vector<WordTiming> words) {
    return {start, end, std::move(speakers), std::move(words)};
}

// Each turn and segment gets a fresh id, so tests can check that ids survive rebasing and
// relabelling.
SpeakerTimelineSegment turn(double start, double end, std::string label) {
    return {Uuid::generate(), start, end, std::move(label)};
}

TranscriptSegment segment(double start, double end, std::string label, std::string text = "x") {
    return {Uuid::generate(), start, end, std::move(label), std::move(text), std::nullopt};
}

// Engines and loaders that hand back what a test sets and note how they were called.
struct Script {
    // By default: a transcription with no results, an empty payload that succeeds, and one second
    // of silence at 16 kHz. The silence is why the call lists read "transcribe 16000 samples".
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError> transcription =
        std::vector<TranscriptionResult>{};
    std::expected<SpeakerDiarizationPayload, SpeechEngineError> payload = SpeakerDiarizationPayload{};
    std::optional<SpeechEngineError> whisperLoadError;
    std::optional<SpeechEngineError> diarizerLoadError;
    std::expected<std::vector<float>, SpeechEngineError> samples = std::vector<float>(16000, 0.0f);
    // Run on the diarization's thread as its engine is loaded, and as it diarizes.
    std::function<void()> onDiarizerLoad;
    std::function<void()> onDiarize;

    // Main-thread calls in order: "whisper <model>", "samples <path>", "transcribe N samples",
    // "attribute".
    std::vector<std::string> calls;
    // The diarization's own calls: "diarizer" on load, then "diarize N samples".
    std::vector<std::string> diarizerCalls;
    // What the last engine calls received, kept for the assertions made after the call.
    std::optional<DecodingOptions> options;
    std::optional<AppLanguage> attributionLanguage;
    std::vector<TranscriptionResult> diarizedTranscription;
    std::string diarizedFileName;
};

// The diarization runs on a thread of its own; the calls it notes are kept apart from the
// others so their order within each thread can be checked.
struct FakeTranscriber : WhisperTranscribing {
    explicit FakeTranscriber(Script& s) : script(s) {}
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribe(const std::string& path, const DecodingOptions&, std::stop_token = {}) const override {
        // Transcribing by path always fails, so a test passes only if the processor feeds decoded
        // samples instead.
        script.calls.push_back("transcribe file " + path);
        return std::unexpected(kBroken);
    }
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribeSamples(std::span<const float> samples, const DecodingOptions& options,
                      std::stop_token = {}) const override {
        script.calls.push_back("transcribe " + std::to_string(samples.size()) + " samples");
        // Keeps the options so the language test can see how the hint was passed on.
        script.options = options;
        return script.transcription;
    }
    Script& script;
};

struct FakeDiarizer : SpeakerDiarizing {
    explicit FakeDiarizer(Script& s) : script(s) {}
    std::expected<DiarizationOutput, SpeechEngineError> diarizeSamples(std::span<const float> samples,
                                                                       std::stop_token = {}) const override {
        script.diarizerCalls.push_back("diarize " + std::to_string(samples.size()) + " samples");
        if (script.onDiarize) {
            script.onDiarize();
        }
        // A failed payload makes the diarization itself return that error, before any attribution.
        if (!script.payload) {
            return std::unexpected(script.payload.error());
        }
        // The output is empty; attribute ignores it and returns the scripted payload.
        return DiarizationOutput{};
    }
    SpeakerDiarizationPayload attribute(const DiarizationOutput&,
                                        const std::vector<TranscriptionResult>& transcription,
                                        const std::string& fileName, AppLanguage language) const override {
        script.calls.push_back("attribute");
        script.diarizedTranscription = transcription;
        script.diarizedFileName = fileName;
        script.attributionLanguage = language;
        return *script.payload;
    }
    Script& script;
};

struct FakeProvider : SpeechEngineProviding {
    explicit FakeProvider(Script& s) : script(s) {}
    std::expected<std::shared_ptr<const WhisperTranscribing>, SpeechEngineError>
    whisperTranscriber(const std::string& name, std::stop_token = {}) override {
        script.calls.push_back("whisper " + name);
        if (script.whisperLoadError) {
            return std::unexpected(*script.whisperLoadError);
        }
        // Each load builds a new transcriber bound to the same script, so results set after
        // processor() still apply.
        return std::make_shared<const FakeTranscriber>(script);
    }
    std::expected<std::shared_ptr<const SpeakerDiarizing>, SpeechEngineError>
    speakerDiarizer(std::stop_token = {}) override {
        script.diarizerCalls.push_back("diarizer");
        // Runs before the error check, so a throw here happens during the engine's load itself.
        if (script.onDiarizerLoad) {
            script.onDiarizerLoad();
        }
        if (script.diarizerLoadError) {
            return std::unexpected(*script.diarizerLoadError);
        }
        return std::make_shared<const FakeDiarizer>(script);
    }
    Script& script;
};

class LocalSpeechProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Labels follow the system languages; pin them to English.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
            // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG in message lookup, so
            // clearing them leaves LANG alone to decide the label language.
            unsetenv(name);
        }
        setenv("LANG", "en_US.UTF-8", 1);
    }

    LocalSpeechProcessor processor() {
        // Builds a new processor on every call. The loader captures this, so it returns whatever
        // script.samples holds at the time it runs.
        return LocalSpeechProcessor("large-v3-v20240930_626MB", std::make_shared<FakeProvider>(script),
                                    [this](const std::string& path) {
                                        script.calls.push_back("samples " + path);
                                        return script.samples;
                                    });
    }

    Script script;
};

TEST_F(LocalSpeechProcessorTest, aTranscriptWithoutSegmentsFailsBeforeAnyAttribution) {
    // Two results, neither with segments, count as an empty transcript.
    script.transcription = std::vector<TranscriptionResult>{{"en", {}}, {"en", {}}};
    auto result = processor().transcribeAndDiarize("/rec/chunk.m4a", kSession, "en", 0);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().isEmptyTranscript());
    // Loading comes before decoding, and nothing is logged after transcription, so attribute never
    // runs.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"whisper large-v3-v20240930_626MB",
                                                      "samples /rec/chunk.m4a", "transcribe 16000 samples"}));
}

TEST_F(LocalSpeechProcessorTest, shiftsSegmentsAndTurnsByTheChunkOffset) {
    const std::vector<WordTiming> words = {word(" Hello", 3.0f, 3.4f), word(" there", 3.5f, 4.0f)};
    script.transcription =
        std::vector<TranscriptionResult>{{"en", {recognised(3.0f, 4.0f, " Hello there", words)}}};
    SpeakerDiarizationPayload payload;
    payload.speakerCount = 1;
    payload.timeline = {turn(2.5, 4.5, "Speaker A")};
    payload.attributedSegments = {{attributed(3.0f, 4.0f, {0}, words)}};
    payload.rttm = "SPEAKER X 1 3.000 1.000 Hello there <NA> A <NA> <NA>";
    script.payload = payload;
    // 600 s of samples at 16 kHz, so every stamp lies inside the file and only the 1200 s offset
    // moves it. The segment 3.0-4.0 becomes 1203-1204, and the turn 2.5-4.5 becomes 1202.5-1204.5.
    script.samples = std::vector<float>(600 * 16000, 0.0f);

    auto document = processor().transcribeAndDiarize("/rec/chunk.m4a", kSession, "en", 1200);
    ASSERT_TRUE(document.has_value()) << document.error().description();
    EXPECT_EQ(document->sessionID, kSession);
    ASSERT_EQ(document->segments.size(), 1u);
    EXPECT_NEAR(document->segments[0].start, 1203.0, 1e-6);
    EXPECT_NEAR(document->segments[0].end, 1204.0, 1e-6);
    EXPECT_EQ(document->segments[0].speakerLabel, "Speaker A");
    // The text loses its leading space; segments built from attribution carry no confidence.
    EXPECT_EQ(document->segments[0].text, "Hello there");
    EXPECT_EQ(document->segments[0].confidence, std::nullopt);
    ASSERT_EQ(document->diarization.speakerTimeline.size(), 1u);
    // Turns keep their ids when shifted.
    EXPECT_EQ(document->diarization.speakerTimeline[0].id, payload.timeline[0].id);
    EXPECT_DOUBLE_EQ(document->diarization.speakerTimeline[0].start, 1202.5);
    EXPECT_DOUBLE_EQ(document->diarization.speakerTimeline[0].end, 1204.5);
    EXPECT_EQ(document->diarization.speakerCount, 1);
    EXPECT_EQ(document->diarization.rttm, payload.rttm);
    // The diarizer saw the recognition results and the session id as the file identifier.
    EXPECT_EQ(script.diarizedTranscription, *script.transcription);
    EXPECT_EQ(script.diarizedFileName, "0D7E5A4C-1B2F-4C3D-9E8F-A1B2C3D4E5F6");
    // The file is decoded once and the same samples reach both engines.
    EXPECT_EQ(script.calls,
              (std::vector<std::string>{"whisper large-v3-v20240930_626MB", "samples /rec/chunk.m4a",
                                        "transcribe 9600000 samples", "attribute"}));
    EXPECT_EQ(script.diarizerCalls, (std::vector<std::string>{"diarizer", "diarize 9600000 samples"}));
}

TEST_F(LocalSpeechProcessorTest, stampsFarBeyondTheFileAreRebasedBeforeTheOffset) {
    const std::vector<WordTiming> words = {word(" late", 1805.0f, 1806.0f)};
    script.transcription =
        std::vector<TranscriptionResult>{{"en", {recognised(1805.0f, 2400.0f, " late", words)}}};
    SpeakerDiarizationPayload payload;
    payload.speakerCount = 1;
    payload.timeline = {turn(10, 20, "Speaker A")}; // within the file: left alone
    payload.attributedSegments = {{attributed(1805.0f, 1806.0f, {0}, words),
                                   attributed(2399.0f, 2400.0f, {0}, {word(" end", 2399.0f, 2400.0f)})}};
    script.payload = payload;
    script.samples = std::vector<float>(600 * 16000, 0.0f); // the duration comes from the samples
    auto document = processor().transcribeAndDiarize("/rec/chunk.m4a", kSession, "en", 600);
    ASSERT_TRUE(document.has_value());
    ASSERT_EQ(document->segments.size(), 2u);
    // Every segment stamp lies more than a second past the 600 s end of the file, so segments are
    // rebased by their earliest start, 1805. 1805 becomes 0 and then 600 with the offset; 2399
    // becomes 594 and then 1194.
    EXPECT_DOUBLE_EQ(document->segments[0].start, 600.0);
    EXPECT_DOUBLE_EQ(document->segments[1].start, 600.0 + 594.0);
    // The timeline is judged on its own: its 10 s turn lies inside the file, so it only takes the
    // 600 s offset.
    EXPECT_DOUBLE_EQ(document->diarization.speakerTimeline[0].start, 610.0);
}

TEST_F(LocalSpeechProcessorTest, normalizeRebasesOnlyWhenEveryStampLiesMoreThanASecondPastTheEnd) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> stamps;
        std::optional<double> duration;
        std::vector<std::pair<double, double>> expected;
    };
    // Rebasing subtracts the earliest start from every stamp, and only when that start is more
    // than one second past the duration. So 601 stays put, while 601.5 goes to 0 and its end, 700,
    // goes to 98.5. With no duration, or a zero one, nothing moves. An end lying before its start
    // comes out no earlier than the rebased start.
    const std::vector<Case> cases = {
        {"all beyond", {{1805, 1810}, {2390, 2400}}, 600, {{0, 5}, {585, 595}}},
        {"near the end", {{590, 595}, {600, 605}}, 600, {{590, 595}, {600, 605}}},
        {"earliest start just inside the margin", {{601, 700}}, 600, {{601, 700}}},
        {"earliest start past the margin", {{601.5, 700}}, 600, {{0, 98.5}}},
        {"no duration", {{1805, 1810}}, std::nullopt, {{1805, 1810}}},
        {"zero duration", {{1805, 1810}}, 0.0, {{1805, 1810}}},
        {"end before start stays ordered", {{1805, 1800}}, 600, {{0, 0}}},
    };
    for (const auto& c : cases) {
        std::vector<TranscriptSegment> segments;
        std::vector<SpeakerTimelineSegment> timeline;
        for (auto [start, end] : c.stamps) {
            segments.push_back(segment(start, end, "Speaker A"));
            timeline.push_back(turn(start, end, "Speaker A"));
        }
        const auto fixedSegments = LocalSpeechProcessor::normalizeLocalSegments(segments, c.duration);
        const auto fixedTimeline = LocalSpeechProcessor::normalizeLocalTimeline(timeline, c.duration);
        ASSERT_EQ(fixedSegments.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_DOUBLE_EQ(fixedSegments[i].start, c.expected[i].first) << c.name;
            EXPECT_DOUBLE_EQ(fixedSegments[i].end, c.expected[i].second) << c.name;
            // Rebasing keeps ids. The timeline is checked against the same expected stamps.
            EXPECT_EQ(fixedSegments[i].id, segments[i].id) << c.name;
            EXPECT_DOUBLE_EQ(fixedTimeline[i].start, c.expected[i].first) << c.name;
            EXPECT_DOUBLE_EQ(fixedTimeline[i].end, c.expected[i].second) << c.name;
        }
    }
    // An empty list has no earliest start and must come back empty.
    EXPECT_TRUE(LocalSpeechProcessor::normalizeLocalSegments({}, 600.0).empty());
}

TEST_F(LocalSpeechProcessorTest, bestLabelTakesTheLongestOverlapAndTheEarlierTurnOnATie) {
    const std::vector<SpeakerTimelineSegment> timeline = {turn(8, 12, "Speaker A"), turn(12, 16, "Speaker B"),
                                                          turn(20, 30, "Speaker C")};
    struct Case {
        double start, end;
        std::optional<std::string> expected;
    };
    // Overlap is measured against every turn. An exact tie goes to the earlier turn, and a shared
    // endpoint alone gives no label.
    const std::vector<Case> cases = {
        {10, 14, "Speaker A"},      // 2 s each: the first wins
        {11, 15, "Speaker B"},      // 1 s against 3 s
        {16.5, 19.5, std::nullopt}, // in the gap
        {16, 20, std::nullopt},     // touching both ends is no overlap
        {25, 26, "Speaker C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalSpeechProcessor::bestSpeakerLabel(segment(c.start, c.end, "old"), timeline),
                  c.expected)
            << c.start << "-" << c.end;
    }
    // An empty timeline gives no label.
    EXPECT_EQ(LocalSpeechProcessor::bestSpeakerLabel(segment(1, 2, "old"), {}), std::nullopt);
}

TEST_F(LocalSpeechProcessorTest, relabellingTakesTheWholeFileTimelineAndKeepsSegmentsInGaps) {
    TranscriptDocument merged;
    merged.sessionID = kSession;
    merged.languageHint = "en";
    merged.segments = {segment(10, 14, "Speaker B", "one"), segment(17, 18, "Speaker C", "two")};
    merged.segments[0].confidence = 0.8;
    // The old diarization (3 speakers, one turn, RTTM "old") is all to be replaced.
    merged.diarization = {3, {turn(0, 1, "Speaker Z")}, "old"};
    SpeakerDiarizationPayload payload;
    payload.speakerCount = 2;
    payload.timeline = {turn(8, 12, "Speaker A"), turn(12, 16, "Speaker B")};
    payload.rttm = "";
    script.payload = payload;

    auto relabelled = processor().relabelSpeakers(merged, "/rec/full.m4a");
    ASSERT_TRUE(relabelled.has_value());
    // 10-14 overlaps A and B by 2 s each, so it takes A. 17-18 overlaps no turn and keeps Speaker
    // C.
    EXPECT_EQ(relabelled->segments[0].speakerLabel, "Speaker A");
    EXPECT_EQ(relabelled->segments[0].id, merged.segments[0].id);
    // Relabelling changes only labels: ids, confidence and the language hint are kept.
    EXPECT_EQ(relabelled->segments[0].confidence, 0.8);
    EXPECT_EQ(relabelled->segments[1].speakerLabel, "Speaker C");
    EXPECT_EQ(relabelled->languageHint, "en");
    EXPECT_EQ(relabelled->diarization.speakerCount, 2);
    EXPECT_EQ(relabelled->diarization.speakerTimeline, payload.timeline);
    EXPECT_EQ(relabelled->diarization.rttm, std::optional<std::string>(""));
    // During relabelling, attribution gets an empty transcription, with the session id as the file
    // name.
    EXPECT_TRUE(script.diarizedTranscription.empty());
    EXPECT_EQ(script.diarizedFileName, "0D7E5A4C-1B2F-4C3D-9E8F-A1B2C3D4E5F6");
}

TEST_F(LocalSpeechProcessorTest, relabellingWithAnEmptyTimelineReturnsTheDocumentUnchanged) {
    TranscriptDocument merged;
    merged.sessionID = kSession;
    merged.segments = {segment(10, 14, "Speaker B")};
    merged.diarization = {2, {turn(0, 5, "Speaker B")}, "SPEAKER x"};
    script.payload = SpeakerDiarizationPayload{};
    auto relabelled = processor().relabelSpeakers(merged, "/rec/full.m4a");
    ASSERT_TRUE(relabelled.has_value());
    // An empty timeline leaves even the old diarization, with its count and RTTM, in place.
    EXPECT_EQ(*relabelled, merged);
}

TEST_F(LocalSpeechProcessorTest, languageIsTheHintWhenGivenElseTheFirstDetectedOne) {
    struct Case {
        std::optional<std::string> hint;
        std::optional<std::string> expected;
    };
    // The hint wins whenever it is present, even when empty. With no hint, the first result's
    // detected language, "pt", is used.
    for (const auto& c : std::vector<Case>{{std::nullopt, "pt"}, {"es", "es"}, {"", ""}}) {
        // Reset so that options from the previous round cannot satisfy this round's check.
        script = Script{};
        script.transcription =
            std::vector<TranscriptionResult>{{"pt", {recognised(0, 1, " Olá", std::nullopt)}},
                                             {"es", {recognised(1, 2, " hola", std::nullopt)}}};
        auto document = processor().transcribeAndDiarize("/rec/a.m4a", kSession, c.hint, 0);
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->languageHint, c.expected);
        ASSERT_TRUE(script.options.has_value());
        // The hint, or its absence, reaches the recogniser unchanged.
        EXPECT_EQ(script.options->language, c.hint);
    }
}

TEST_F(LocalSpeechProcessorTest, segmentsComeFromAttributedTextOrFallBackToTheRecogniser) {
    // Both paths below use this recognition: words with probabilities 0.5 and 0.25, a blank
    // segment, and a segment with an empty word list.
    const std::vector<TranscriptionResult> transcription = {
        {"en",
         {recognised(0, 1, "  First part ",
                     std::vector<WordTiming>{word(" First", 0, 0.5f, 0.5f), word(" part", 0.5f, 1, 0.25f)}),
          recognised(1, 2, "   ", std::nullopt)}},
        {"en", {recognised(2, 3, "\nThird", std::vector<WordTiming>{})}}};

    // Blank attributed texts are dropped; several speakers give the unknown label.
    auto segments = LocalSpeechProcessor::makeTranscriptSegments(
        transcription, {{attributed(0, 1, {1}, {word(" First", 0, 0.5f), word(" part", 0.5f, 1)}),
                         attributed(1, 2, {0}, {word("  ", 1, 2)})},
                        {attributed(2, 3, {0, 1}, {word(" Third", 2, 3)})}});
    // Speaker index 1 is labelled "Speaker B". The text is the attributed words joined and
    // trimmed, so " First part" becomes "First part".
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].speakerLabel, "Speaker B");
    EXPECT_EQ(segments[0].text, "First part");
    EXPECT_EQ(segments[1].speakerLabel, "Unknown Speaker");
    EXPECT_EQ(segments[1].text, "Third");
    EXPECT_NE(segments[0].id, segments[1].id);

    // Nothing attributed: every recognised segment, blank ones too, with the unknown label.
    auto fallback =
        LocalSpeechProcessor::makeTranscriptSegments(transcription, {{attributed(0, 1, {0}, {})}, {}});
    ASSERT_EQ(fallback.size(), 3u);
    EXPECT_EQ(fallback[0].text, "First part");
    // Confidence is the mean word probability, (0.5 + 0.25) / 2 = 0.375. With no words, or an
    // empty word list, there is no confidence.
    EXPECT_EQ(fallback[0].confidence, 0.375);
    EXPECT_EQ(fallback[1].text, "");
    EXPECT_EQ(fallback[1].confidence, std::nullopt);
    EXPECT_EQ(fallback[2].text, "Third");
    EXPECT_EQ(fallback[2].confidence, std::nullopt);
    for (const auto& s : fallback) {
        EXPECT_EQ(s.speakerLabel, "Unknown Speaker");
    }
}

TEST_F(LocalSpeechProcessorTest, engineAndLoaderErrorsPassThroughUnchanged) {
    const SpeechEngineError unreadable(SpeechEngineError::Case::audioUnreadable, "bad file");
    const SpeechEngineError offline(SpeechEngineError::Case::downloadFailed, "offline");
    // Each breakage fails one step: recogniser load, recognition, decoding, diarizer load,
    // diarization. The expected list gives, in the same order, the error each must return.
    const std::vector<std::function<void(Script&)>> breakages = {
        [&](Script& s) { s.whisperLoadError = offline; },
        [&](Script& s) { s.transcription = std::unexpected(kBroken); },
        [&](Script& s) { s.samples = std::unexpected(unreadable); },
        [&](Script& s) { s.diarizerLoadError = offline; },
        [&](Script& s) { s.payload = std::unexpected(kBroken); },
    };
    const std::vector<SpeechEngineError> expected = {offline, kBroken, unreadable, offline, kBroken};
    for (std::size_t i = 0; i < breakages.size(); ++i) {
        script = Script{};
        // A spoken segment, so an empty transcript is never the reason the call fails.
        script.transcription =
            std::vector<TranscriptionResult>{{"en", {recognised(0, 1, " hi", std::nullopt)}}};
        breakages[i](script);
        auto result = processor().transcribeAndDiarize("/rec/a.m4a", kSession, "en", 0);
        ASSERT_FALSE(result.has_value()) << i;
        ASSERT_NE(result.error().engineError(), nullptr) << i;
        // The error must come back equal to the engine's own, not wrapped in a new one.
        EXPECT_EQ(*result.error().engineError(), expected[i]) << i;
    }
}

// Whatever the diarization's thread throws ends that thread as the call's error; the program goes on.
TEST_F(LocalSpeechProcessorTest, aThrowOnTheDiarizationThreadIsTheCallsError) {
    struct Case {
        const char* name;
        std::function<void(Script&)> breakage;
        std::string detail;
    };
    // Each throw must become a diarizationFailed error whose description contains the detail: "out
    // of memory" for bad_alloc, "file system error: " for filesystem_error, and "internal error: "
    // for the out_of_range below.
    const std::vector<Case> cases = {
        {"the engine's load runs out of memory",
         [](Script& s) { s.onDiarizerLoad = [] { throw std::bad_alloc(); }; }, "out of memory"},
        {"the diarization meets a file-system error",
         [](Script& s) {
             s.onDiarize = [] {
                 throw std::filesystem::filesystem_error("cannot open", std::filesystem::path("/x"),
                                                         std::make_error_code(std::errc::io_error));
             };
         },
         "file system error: "},
        {"the diarization reads out of range",
         [](Script& s) { s.onDiarize = [] { (void)std::vector<int>().at(2); }; }, "internal error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh script clears the hook set by the previous case.
        script = Script{};
        script.transcription =
            std::vector<TranscriptionResult>{{"en", {recognised(0, 1, " hi", std::nullopt)}}};
        c.breakage(script);
        auto result = processor().transcribeAndDiarize("/rec/a.m4a", kSession, "en", 0);
        ASSERT_FALSE(result.has_value());
        ASSERT_NE(result.error().engineError(), nullptr);
        EXPECT_EQ(result.error().engineError()->kind(), SpeechEngineError::Case::diarizationFailed);
        EXPECT_NE(result.error().engineError()->description().find(c.detail), std::string::npos)
            << result.error().engineError()->description();
    }
}

TEST_F(LocalSpeechProcessorTest, everyLabelOfOneCallIsInTheLanguageReadAtItsStart) {
    setenv("LANG", "pt_BR.UTF-8", 1);
    const std::vector<WordTiming> words = {word(" Olá", 0.0f, 0.5f)};
    script.transcription = std::vector<TranscriptionResult>{{"pt", {recognised(0.0f, 0.5f, " Olá", words)}}};
    SpeakerDiarizationPayload payload;
    // Speaker 1 and an empty speaker list cover both a named label and the unknown label.
    payload.attributedSegments = {{attributed(0.0f, 0.5f, {1}, words), attributed(0.5f, 1.0f, {}, words)}};
    script.payload = payload;
    // The system language changes while the call runs: the labels must not mix languages.
    auto processor = LocalSpeechProcessor("large-v3-v20240930_626MB", std::make_shared<FakeProvider>(script),
                                          [this](const std::string&) {
                                              // The loader runs after the recogniser's load and
                                              // before labels are made. Switching LANG here checks
                                              // that the language was read before that point.
                                              setenv("LANG", "es_ES.UTF-8", 1);
                                              return script.samples;
                                          });
    auto document = processor.transcribeAndDiarize("/rec/a.m4a", kSession, "pt", 0);
    ASSERT_TRUE(document.has_value());
    // Attribution is told the starting language as well, not the one set during the call.
    EXPECT_EQ(script.attributionLanguage, AppLanguage::portugueseBrazil);
    ASSERT_EQ(document->segments.size(), 2u);
    EXPECT_EQ(document->segments[0].speakerLabel, "Pessoa B");
    EXPECT_EQ(document->segments[1].speakerLabel, "Pessoa desconhecida");
}

// Engines that hold at a chosen step until the caller's stop reaches them, noting when they got
// there, so a test can stop a call in the middle of its work.
class HoldingEngines : public SpeechEngineProviding, public WhisperTranscribing, public SpeakerDiarizing {
public:
    enum class Hold { none, recognition, diarization };
    // speech decides whether recognition yields one segment or an empty transcript.
    explicit HoldingEngines(Hold hold, bool speech = true) : m_hold(hold), m_speech(speech) {}

    std::expected<std::shared_ptr<const WhisperTranscribing>, SpeechEngineError>
    whisperTranscriber(const std::string&, std::stop_token = {}) override {
        // Aliases a null owner, so the returned pointer never owns or frees this. The test keeps
        // the engines alive through its own shared_ptr.
        return std::shared_ptr<const WhisperTranscribing>(std::shared_ptr<void>(), this);
    }
    std::expected<std::shared_ptr<const SpeakerDiarizing>, SpeechEngineError>
    speakerDiarizer(std::stop_token = {}) override {
        return std::shared_ptr<const SpeakerDiarizing>(std::shared_ptr<void>(), this);
    }
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribe(const std::string&, const DecodingOptions&, std::stop_token = {}) const override {
        return std::unexpected(kBroken);
    }
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribeSamples(std::span<const float>, const DecodingOptions&,
                      std::stop_token stop = {}) const override {
        if (m_hold == Hold::recognition) {
            // Holds here until stopped; holdUntil counts the latch down first, so the test sees
            // that the step was reached.
            return holdUntil(stop, recognising);
        }
        // Counts down even without a hold, so the test's wait on this latch never blocks.
        recognising.count_down();
        std::vector<TranscriptionResult> results{{"en", {}}};
        if (m_speech) {
            results[0].segments.push_back(recognised(0, 1, " hi", std::nullopt));
        }
        return results;
    }
    std::expected<DiarizationOutput, SpeechEngineError>
    diarizeSamples(std::span<const float>, std::stop_token stop = {}) const override {
        if (m_hold == Hold::diarization) {
            return holdUntil(stop, diarizing);
        }
        diarizing.count_down();
        return DiarizationOutput{};
    }
    SpeakerDiarizationPayload attribute(const DiarizationOutput&, const std::vector<TranscriptionResult>&,
                                        const std::string&, AppLanguage) const override {
        return {};
    }

    // Each counts down once when its step is reached, held or not, and the test waits on both.
    mutable std::latch recognising{1};
    mutable std::latch diarizing{1};

private:
    // Far beyond any stop bound: a stop that never arrives fails the test with the engine's own
    // error instead of hanging it.
    static constexpr auto kHoldLimit = std::chrono::seconds(60);

    // Parks the calling thread. It counts the latch down, then waits on a condition no one
    // notifies, with a predicate that is never true, so only a stop request or the time limit ends
    // the wait. The error is cancelled when a stop was requested, and recognitionFailed otherwise.
    static std::unexpected<SpeechEngineError> holdUntil(std::stop_token stop, std::latch& reached) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        reached.count_down();
        // The stop_token overload of wait_for registers a stop callback that wakes this wait, so
        // request_stop ends it at once.
        never.wait_for(lock, stop, kHoldLimit, [] { return false; });
        return std::unexpected(SpeechEngineError(stop.stop_requested()
                                                     ? SpeechEngineError::Case::cancelled
                                                     : SpeechEngineError::Case::recognitionFailed,
                                                 "held to the end"));
    }

    Hold m_hold;
    bool m_speech;
};

TEST_F(LocalSpeechProcessorTest, aStopFromAnotherThreadEndsTheCallWhereverItsWorkIs) {
    using Hold = HoldingEngines::Hold;
    struct Case {
        const char* name;
        Hold hold;
        bool speech;
        bool stop;
        std::optional<SpeechEngineError::Case> expected; // none: the empty-transcript error
    };
    const std::vector<Case> cases = {
        {"stopped while recognising", Hold::recognition, true, true, SpeechEngineError::Case::cancelled},
        {"stopped while diarizing, after recognition", Hold::diarization, true, true,
         SpeechEngineError::Case::cancelled},
        // No stop at all: an empty transcript itself ends the diarization still under way.
        {"nothing recognised while diarizing", Hold::diarization, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own engines, because a latch counts down only once.
        auto engines = std::make_shared<HoldingEngines>(c.hold, c.speech);
        LocalSpeechProcessor processor("m", engines,
                                       [](const std::string&) { return std::vector<float>(16000, 0.0f); });
        std::stop_source stop;
        // Starts as a value, so the failure check proves the call wrote its own result.
        std::expected<TranscriptDocument, SpeechProcessingFailure> result = TranscriptDocument{};
        std::jthread call([&] {
            result = processor.transcribeAndDiarize("/rec/a.m4a", kSession, "en", 0, stop.get_token());
        });
        // Both engines have reached their step: the call is in the middle of its work.
        engines->recognising.wait();
        engines->diarizing.wait();
        const auto asked = std::chrono::steady_clock::now();
        if (c.stop) {
            stop.request_stop();
        }
        call.join();
        // Room for a loaded machine, far below the engines' hold.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
        ASSERT_FALSE(result.has_value());
        if (c.expected) {
            ASSERT_NE(result.error().engineError(), nullptr);
            EXPECT_EQ(result.error().engineError()->kind(), *c.expected);
        } else {
            // No stop was sent, so the processor itself ended the held diarization. The empty
            // transcript is the error reported, not cancellation.
            EXPECT_TRUE(result.error().isEmptyTranscript());
        }
    }
}

TEST_F(LocalSpeechProcessorTest, aStopFromAnotherThreadEndsRelabelling) {
    auto engines = std::make_shared<HoldingEngines>(HoldingEngines::Hold::diarization);
    LocalSpeechProcessor processor("m", engines,
                                   [](const std::string&) { return std::vector<float>(16000, 0.0f); });
    std::stop_source stop;
    std::expected<TranscriptDocument, SpeechProcessingFailure> result = TranscriptDocument{};
    // Relabelling holds in diarization; its stop arrives through the token passed as the last
    // argument.
    std::jthread call(
        [&] { result = processor.relabelSpeakers(TranscriptDocument{}, "/rec/full.m4a", stop.get_token()); });
    engines->diarizing.wait();
    stop.request_stop();
    call.join();
    ASSERT_FALSE(result.has_value());
    ASSERT_NE(result.error().engineError(), nullptr);
    // The held diarization reports cancelled because the stop was requested.
    EXPECT_EQ(result.error().engineError()->kind(), SpeechEngineError::Case::cancelled);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
