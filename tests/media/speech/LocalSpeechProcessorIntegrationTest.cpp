/*
 * Runs LocalSpeechProcessor on the real recogniser and diarizer over a synthetic two-voice clip,
 * and checks the default audio loaders on a text file and on a generated stereo tone. The
 * processing test places the clip at a 600 s offset. It then checks that segments and turns land
 * inside that window, that labels are Speaker A or B, and that the diarizer's cache folders exist.
 * It also checks that relabelling against the whole file gives unshifted times and an empty RTTM.
 */
#include "media/speech/LocalSpeechProcessor.h"
#include "media/speech/ReusingSpeechEngineProvider.h"
#include "platform/speech/SpeechAudioLoader.h"
#include "platform/speech/SpeechModelStore.h"

#include "support/SyntheticMeeting.h"
#include "support/SpeechHome.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// The whole default path on the real engines: model cache under Documents, recogniser, diarizer,
// audio decoding. The generated model's words are noise; what matters is that every step runs.
TEST(LocalSpeechProcessorIntegration, transcribesSyntheticSpeechWithTheDefaultEngines) {
    test::TempDir home;
    ASSERT_TRUE(test::useSpeechHome(home));
    const std::string& modelName = test::kSpeechModelName;

    const auto meeting = test::makeSyntheticMeeting({"en-us", "en+f3"}, 12, 21);
    ASSERT_FALSE(meeting.samples.empty());
    const auto audio = home / "chunk.wav";
    ASSERT_TRUE(test::writeWav(audio.string(), meeting.samples));

    LocalSpeechProcessor processor(modelName, std::make_shared<ReusingSpeechEngineProvider>());
    const Uuid session = Uuid::generate();
    // No language hint is given, so any languageHint in the result must come from detection.
    auto document = processor.transcribeAndDiarize(audio, session, std::nullopt, 600);
    ASSERT_TRUE(document.has_value()) << document.error().description();
    EXPECT_EQ(document->sessionID, session);
    ASSERT_TRUE(document->languageHint.has_value());
    EXPECT_FALSE(document->segments.empty());
    // This is the clip's window in session time; segment ends may pass it by up to 1e-3.
    const double end = 600 + meeting.durationSeconds();
    for (const auto& segment : document->segments) {
        EXPECT_GE(segment.start, 600);
        EXPECT_LE(segment.end, end + 1e-3);
    }
    EXPECT_EQ(document->diarization.speakerCount, 2);
    ASSERT_FALSE(document->diarization.speakerTimeline.empty());
    for (const auto& turn : document->diarization.speakerTimeline) {
        EXPECT_GE(turn.start, 600);
        EXPECT_TRUE(turn.speakerLabel == "Speaker A" || turn.speakerLabel == "Speaker B")
            << turn.speakerLabel;
    }
    ASSERT_TRUE(document->diarization.rttm.has_value());
    // An empty RTTM is accepted; a non-empty one must name the session as its file, on channel 1.
    if (!document->diarization.rttm->empty()) {
        EXPECT_TRUE(document->diarization.rttm->starts_with("SPEAKER " + session.toString() + " 1 "));
    }
    // The diarizer wrote its parameter folders into its cache on first load.
    const auto diarizerCache = SpeechModelStore::standard().diarizerRepositoryFolder();
    for (const char* folder : {"speaker_segmenter", "speaker_embedder", "speaker_clusterer"}) {
        EXPECT_TRUE(std::filesystem::is_directory(diarizerCache / folder)) << folder;
    }

    // Re-labelling against the whole file takes whole-file times.
    auto relabelled = processor.relabelSpeakers(*document, audio);
    ASSERT_TRUE(relabelled.has_value()) << relabelled.error().description();
    EXPECT_EQ(relabelled->diarization.speakerCount, 2);
    // Relabelling does not add the chunk's 600 s, so the first turn starts before it.
    EXPECT_LT(relabelled->diarization.speakerTimeline.front().start, 600);
    EXPECT_EQ(relabelled->diarization.rttm, std::optional<std::string>(""));
}

TEST(LocalSpeechProcessorIntegration, anUnreadableFileIsReported) {
    test::TempDir home;
    test::writeFile(home / "not-audio.wav", "this is text");
    const auto samples = LocalSpeechProcessor::defaultLoadAudioSamples((home / "not-audio.wav").string());
    ASSERT_FALSE(samples.has_value());
    // Text in a .wav file fails as audioUnreadable, and the duration reader returns no value
    // rather than zero.
    EXPECT_EQ(samples.error().kind(), SpeechEngineError::Case::audioUnreadable);
    EXPECT_EQ(SpeechAudioLoader::durationSeconds(home / "not-audio.wav"), std::nullopt);
}

TEST(LocalSpeechProcessorIntegration, defaultLoadersMixToMonoAt16kHz) {
    test::TempDir dir;
    // One second of stereo at 44.1 kHz, the same tone (amplitude 1/8) on both sides: summed to
    // one channel it peaks near 0.25, averaged it would peak near 0.125.
    const auto file = dir / "stereo.wav";
    // Needs ffmpeg on the PATH. The pan filter copies channel 0 into both channels, so the two
    // sides carry the same tone.
    const std::string command =
        "ffmpeg -nostdin -loglevel error -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=1' "
        "-filter_complex '[0:a]pan=stereo|c0=c0|c1=c0' -y '" +
        file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto samples = LocalSpeechProcessor::defaultLoadAudioSamples(file.string());
    ASSERT_TRUE(samples.has_value()) << samples.error().description();
    // One second at 16 kHz, with 1% allowed for the edges of resampling.
    EXPECT_NEAR(static_cast<double>(samples->size()), 16000.0, 160.0);
    float peak = 0;
    for (float s : *samples) {
        peak = std::max(peak, std::abs(s));
    }
    EXPECT_GT(peak, 0.2f);
    EXPECT_LT(peak, 0.3f);
    auto duration = SpeechAudioLoader::durationSeconds(file);
    ASSERT_TRUE(duration.has_value());
    // The duration is read from the 44.1 kHz file itself, not from the resampled samples.
    EXPECT_NEAR(*duration, 1.0, 0.01);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
