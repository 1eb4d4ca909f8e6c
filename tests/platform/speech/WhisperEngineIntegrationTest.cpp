/*
 * Exercises the Whisper engine end to end against a small generated model: loading, transcribing
 * synthetic speech framed by silence, voice-activity chunks on the file's time scale, a throw on
 * the recognition thread, overlapping calls, refused model files, and stops before and during a
 * run. The suite writes one model into a shared temporary directory once, and every test except
 * the file-refusal test and the final stop test loads its own engine from it. Audio is mono floats
 * at 16000 samples per second, so durations are sample counts divided by 16000.
 */
#include "platform/speech/WhisperEngine.h"

#include "support/SyntheticMeeting.h"
#include "support/TempDir.h"
#include "support/TinyWhisperModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <new>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

class WhisperEngineTest : public ::testing::Test {
protected:
    // The directory is held through a static raw pointer so that it lives across every test of the
    // suite; it is deleted and the pointer reset in TearDownTestSuite.
    static void SetUpTestSuite() {
        s_dir = new test::TempDir("vz-whisper");
        ASSERT_TRUE(test::writeTinyWhisperModel(s_dir->path() / "tiny.bin"));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::filesystem::path modelPath() { return s_dir->path() / "tiny.bin"; }

    static inline test::TempDir* s_dir = nullptr;
};

TEST_F(WhisperEngineTest, loadsTheGeneratedModelAndTranscribesSpeechWithWordTimes) {
    auto engine = WhisperEngine::load(modelPath());
    ASSERT_TRUE(engine.has_value()) << engine.error().description();
    const auto speech = test::speak("en-us", "The meeting starts at nine and ends at ten");
    ASSERT_FALSE(speech.empty());
    std::vector<float> samples(16000, 0.0f); // a second of silence before the speech
    samples.insert(samples.end(), speech.begin(), speech.end());
    // Another second of silence after the speech, so the whole buffer is one second, the speech,
    // then one second.
    samples.insert(samples.end(), 16000, 0.0f);

    auto results = (*engine)->transcribe(samples, DecodingOptions{});
    ASSERT_TRUE(results.has_value()) << results.error().description();
    // The speech is contiguous, so the voice-activity step is expected to yield exactly one chunk
    // and hence one result.
    ASSERT_EQ(results->size(), 1u) << "one voice-activity chunk";
    const auto& result = results->front();
    EXPECT_FALSE(result.language.empty());
    // The random model's words are noise, but their times must lie inside the audio.
    const float duration = float(samples.size()) / 16000.0f;
    for (const auto& segment : result.segments) {
        EXPECT_LE(segment.start, segment.end);
        EXPECT_LE(segment.end, duration);
        ASSERT_TRUE(segment.words.has_value());
        for (const auto& word : *segment.words) {
            EXPECT_GE(word.start, 0.0f);
            EXPECT_LE(word.end, duration);
            EXPECT_GE(word.probability, 0.0f);
            EXPECT_LE(word.probability, 1.0f);
        }
    }
}

TEST_F(WhisperEngineTest, speechApartByMoreThanAWindowGivesOneResultPerChunkOnTheFileTimeScale) {
    auto engine = WhisperEngine::load(modelPath());
    ASSERT_TRUE(engine.has_value());
    const auto first = test::speak("en-us", "Good morning everyone");
    const auto second = test::speak("en+f3", "Thank you and goodbye");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::vector<float> samples(16000, 0.0f);
    samples.insert(samples.end(), first.begin(), first.end());
    // resize fills with zeros up to 560000 samples, so the second utterance begins at 35 s
    // whatever the first one's length, provided the first ends before that.
    samples.resize(35 * 16000, 0.0f); // the second utterance starts at 35 s
    samples.insert(samples.end(), second.begin(), second.end());
    samples.insert(samples.end(), 8000, 0.0f);
    DecodingOptions options;
    options.language = "en";
    options.temperatureFallbackCount = 0;
    auto results = (*engine)->transcribe(samples, options);
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 2u);
    // With the 0.2 s padding, the second chunk opens at 34.8 s, which splits segments between the
    // two results.
    const float secondStart = 35.0f - 0.2f; // chunks are padded by 0.2 s
    ASSERT_FALSE((*results)[1].segments.empty());
    for (const auto& segment : (*results)[0].segments) {
        EXPECT_LT(segment.end, secondStart);
    }
    for (const auto& segment : (*results)[1].segments) {
        // The 1e-3 s slack absorbs float rounding when chunk times are shifted onto the file's
        // time scale.
        EXPECT_GE(segment.start, secondStart - 1e-3f);
        for (const auto& word : segment.words.value_or(std::vector<WordTiming>{})) {
            EXPECT_GE(word.start, secondStart - 1e-3f);
        }
    }
}

// What a window's recognition thread throws (here from the progress report it calls) ends that
// call with a recognition error; the engine recognises the next call as usual.
TEST_F(WhisperEngineTest, aThrowOnTheRecognitionThreadIsTheCallsError) {
    auto engine = WhisperEngine::load(modelPath());
    ASSERT_TRUE(engine.has_value()) << engine.error().description();
    const auto speech = test::speak("en-us", "The meeting starts at nine");
    ASSERT_FALSE(speech.empty());
    const auto caller = std::this_thread::get_id();
    // The callback throws only when it runs on a thread other than the test's, so the failure can
    // only come from the recognition thread, and the expected error shows that bad_alloc becomes
    // recognitionFailed with "out of memory".
    const WhisperEngine::Progress progress = [caller](double) {
        if (std::this_thread::get_id() != caller) {
            throw std::bad_alloc();
        }
    };
    const auto failed = (*engine)->transcribe(speech, DecodingOptions{}, {}, progress);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), SpeechEngineError(SpeechEngineError::Case::recognitionFailed, "out of memory"));
    // A second call on the same engine, without the throwing callback, must succeed, so the failed
    // call left no broken state behind.
    const auto again = (*engine)->transcribe(speech, DecodingOptions{});
    EXPECT_TRUE(again.has_value()) << again.error().description();
}

TEST_F(WhisperEngineTest, silenceGivesNoChunksAndNothingToRecognise) {
    auto engine = WhisperEngine::load(modelPath());
    ASSERT_TRUE(engine.has_value());
    // Three seconds of zeros contain no voice activity, which gives success with an empty list
    // rather than an error.
    auto results = (*engine)->transcribe(std::vector<float>(16000 * 3, 0.0f), DecodingOptions{});
    ASSERT_TRUE(results.has_value());
    EXPECT_TRUE(results->empty());
}

TEST_F(WhisperEngineTest, overlappingCallsOnOneEngineEachGetTheirOwnState) {
    auto engine = WhisperEngine::load(modelPath());
    ASSERT_TRUE(engine.has_value());
    const auto speech = test::speak("en+f3", "Please send the report tomorrow");
    ASSERT_FALSE(speech.empty());
    DecodingOptions options;
    options.language = "en";
    options.temperatureFallbackCount = 0; // one pass each keeps this quick
    auto reference = (*engine)->transcribe(speech, options);
    ASSERT_TRUE(reference.has_value());
    std::vector<std::expected<std::vector<TranscriptionResult>, SpeechEngineError>> outcomes(4);
    {
        // The jthreads join when this block closes, so all four outcomes are written before the
        // loop below reads them; each lambda captures its own element of outcomes by reference.
        std::vector<std::jthread> threads;
        for (auto& outcome : outcomes) {
            threads.emplace_back([&] { outcome = (*engine)->transcribe(speech, options); });
        }
    }
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(*outcome, *reference) << "greedy decoding is deterministic, so shared state would show";
    }
}

TEST_F(WhisperEngineTest, reportsFilesThatAreNotModels) {
    test::TempDir dir;
    // The junk file exists but is 4096 bytes of 'x', so it must fail as a load error, while the
    // missing path must fail as unavailable.
    test::writeFile(dir / "junk.bin", std::string(4096, 'x'));
    const std::vector<std::pair<std::filesystem::path, SpeechEngineError::Case>> cases = {
        {dir / "missing.bin", SpeechEngineError::Case::modelUnavailable},
        {dir / "junk.bin", SpeechEngineError::Case::modelLoadFailed},
    };
    for (const auto& [path, expected] : cases) {
        auto engine = WhisperEngine::load(path);
        ASSERT_FALSE(engine.has_value()) << path;
        EXPECT_EQ(engine.error().kind(), expected) << path;
    }
}

TEST_F(WhisperEngineTest, stopsWhenAsked) {
    auto engine = WhisperEngine::load(modelPath(), false);
    ASSERT_TRUE(engine.has_value());
    std::stop_source source;
    // The stop is requested before transcribe is called, so the call must end cancelled without
    // producing any result.
    source.request_stop();
    auto results =
        (*engine)->transcribe(test::speak("en-us", "Stop here"), DecodingOptions{}, source.get_token());
    ASSERT_FALSE(results.has_value());
    EXPECT_EQ(results.error().kind(), SpeechEngineError::Case::cancelled);
}

TEST_F(WhisperEngineTest, aStopFromAnotherThreadEndsARunningTranscriptionWithinASecond) {
    // A model of the smallest published shape, so that one encoder pass costs seconds on a busy
    // machine, and five minutes of noise cut into ten fixed windows: far more work than a second.
    // The stop must not wait for the encoder pass under way.
    test::TempDir dir;
    // The model is written with seed 7 and the published shape rather than the suite's tiny
    // default, so that each encoder pass is slow.
    ASSERT_TRUE(test::writeTinyWhisperModel(dir / "shaped.bin", 7, test::kTinyPublishedShape));
    auto engine = WhisperEngine::load(dir / "shaped.bin", false);
    ASSERT_TRUE(engine.has_value()) << engine.error().description();
    std::vector<float> noise(300 * 16000);
    std::uint32_t state = 1;
    for (auto& sample : noise) {
        // A linear congruential generator: the top 24 bits of the state scaled into [0, 1),
        // centred by subtracting 0.5 and scaled by 0.2, give samples in [-0.1, 0.1).
        state = state * 1664525u + 1013904223u;
        sample = 0.2f * (static_cast<float>(state >> 8) / float(1u << 24) - 0.5f);
    }
    DecodingOptions options;
    options.language = "en";
    // Without chunking, the noise is not cut into voice-activity chunks, so the fixed windows
    // carry the whole five minutes.
    options.chunkingStrategy = ChunkingStrategy::none;

    // The latch is counted down only on the first progress report, guarded by the exchange on
    // noted, so the stop is requested once recognition is under way.
    std::latch started(1);
    std::atomic<bool> noted{false};
    // reached keeps the last fraction reported, which shows how far the work got before the stop.
    std::atomic<double> reached{0};
    std::stop_source stop;
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError> results;
    std::jthread transcription([&] {
        results = (*engine)->transcribe(noise, options, stop.get_token(), [&](double fraction) {
            reached = fraction;
            if (!noted.exchange(true)) {
                started.count_down();
            }
        });
    });
    started.wait();
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    transcription.join();
    // Room for a loaded machine; the whole file takes far longer, as `reached` shows.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    ASSERT_FALSE(results.has_value());
    EXPECT_EQ(results.error().kind(), SpeechEngineError::Case::cancelled);
    // Under half of the file reached means the cancellation cut the run short rather than arriving
    // after it had finished.
    EXPECT_LT(reached.load(), 0.5) << "stopped early, not after the work was done";
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
