/*
 * Records about eight seconds in each source mode, using the system ffmpeg against a headless
 * sound server with three-second chunks. It then checks the session's files, the chunk list and
 * its names and offsets, the chunk callback, and the live levels. Each Case says which per-source
 * whole-recording files the mode should leave. The suite name for each instance comes from
 * Case::name.
 */
#include "core/process/SystemProcessRunner.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "platform/av/AudioFileDecoder.h"
#include "support/HeadlessSoundServer.h"
#include "support/SoundServerTest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::HeadlessSoundServer;
using namespace std::chrono_literals;

class CaptureOnSoundServer : public test::SoundServerTest {};

struct Case {
    const char* name;
    SourceMode mode;
    std::optional<std::string> microphone;
    bool systemFiles;     // per-source system-audio files
    bool microphoneFiles; // per-source microphone files
};

// Lets the test framework print a parameter by its name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class RecordsOnSoundServer : public CaptureOnSoundServer, public testing::WithParamInterface<Case> {};

// Records about eight seconds with three-second chunks while speech plays into both the
// speakers and the virtual microphone.
TEST_P(RecordsOnSoundServer, WritesSessionFilesAndChunksAndReportsLevels) {
    const Case& c = GetParam();
    test::TempDir root("vz-capture-it");
    auto store = FileStore::open(root.path());
    ASSERT_TRUE(store);
    // No backend is passed, and the chunk interval is 3 s.
    LinuxAudioCaptureService service(*store, FFmpegAudioTool(std::make_shared<SystemProcessRunner>()),
                                     nullptr, 3);
    const Uuid session = Uuid::generate();

    std::mutex mutex;
    std::vector<RecordedAudioChunk> reported;
    std::vector<double> levels;
    {
        test::SpeechPlayer speakers(*server, HeadlessSoundServer::kSpeakerSink);
        test::SpeechPlayer microphone(*server, HeadlessSoundServer::kMicrophoneFeedSink);
        // Both callbacks append under the mutex, and the results are read back only after stop,
        // under the same mutex.
        auto started = service.start(
            session, c.mode, c.microphone,
            [&](double level) {
                std::lock_guard lock(mutex);
                levels.push_back(level);
            },
            [&](const RecordedAudioChunk& chunk) {
                std::lock_guard lock(mutex);
                reported.push_back(chunk);
            },
            nullptr);
        ASSERT_TRUE(started) << started.error().description();
        std::this_thread::sleep_for(8s);
    }
    auto output = service.stop();
    ASSERT_TRUE(output) << output.error().error.description();

    const auto folder = (*store)->recordingsDirectory() / session.toString();
    EXPECT_EQ(output->originalAudioURL, folder / "audio.m4a");
    ASSERT_TRUE(output->normalizedAudioURL);
    EXPECT_EQ(*output->normalizedAudioURL, folder / "audio-16khz-mono.wav");
    EXPECT_FALSE(output->rawCaptureURL);
    // duration is measured against the 8 s sleep. The decoded file only needs to exceed 4 s,
    // because the time before audio starts flowing is not in the file.
    EXPECT_GE(output->duration, 8);
    EXPECT_EQ(std::filesystem::exists(folder / "system-audio.m4a"), c.systemFiles);
    EXPECT_EQ(std::filesystem::exists(folder / "microphone.m4a"), c.microphoneFiles);
    const auto recorded = AudioFileDecoder::durationSeconds(output->originalAudioURL);
    ASSERT_TRUE(recorded);
    EXPECT_GT(*recorded, 4);

    // Chunks: every one reported through the callback, in order, and listed by the stop.
    std::lock_guard lock(mutex);
    EXPECT_EQ(reported, output->chunks);
    EXPECT_TRUE(output->failedChunks.empty());
    ASSERT_GE(output->chunks.size(), 2u);
    // Chunk i starts at 3i s. Every chunk except the last is exactly 3 s, and the last one holds
    // the remainder, between 0.1 s and 3 s. The name pads the index with "000", which matches four
    // digits only while i is below 10. About eight seconds gives three chunks.
    for (std::size_t i = 0; i < output->chunks.size(); ++i) {
        const auto& chunk = output->chunks[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(chunk.index, static_cast<std::int64_t>(i));
        EXPECT_NEAR(chunk.startOffset, 3.0 * static_cast<double>(i), 1e-9);
        if (i + 1 < output->chunks.size()) {
            EXPECT_DOUBLE_EQ(chunk.duration, 3);
        } else {
            EXPECT_GT(chunk.duration, 0.1);
            EXPECT_LE(chunk.duration, 3);
        }
        const std::string stem = "chunk-000" + std::to_string(i);
        EXPECT_EQ(chunk.mixedAudioURL, folder / "Chunks" / (stem + ".m4a"));
        EXPECT_TRUE(std::filesystem::exists(chunk.mixedAudioURL));
        ASSERT_TRUE(chunk.normalizedAudioURL);
        EXPECT_EQ(*chunk.normalizedAudioURL, folder / "Chunks" / (stem + "-16khz-mono.wav"));
        EXPECT_GT(std::filesystem::file_size(*chunk.normalizedAudioURL), 1000u);
        EXPECT_EQ(chunk.systemAudioURL.has_value(), c.systemFiles);
        if (c.systemFiles) {
            EXPECT_EQ(*chunk.systemAudioURL, folder / "Chunks" / (stem + "-system.m4a"));
        }
        // In the defaultMicrophone case, the microphone is recorded without a per-source file, so
        // the chunk's microphone file is the mixed file itself.
        ASSERT_TRUE(chunk.microphoneAudioURL.has_value() || !includesMicrophone(c.mode));
        if (c.microphoneFiles) {
            EXPECT_EQ(*chunk.microphoneAudioURL, folder / "Chunks" / (stem + "-microphone.m4a"));
        } else if (includesMicrophone(c.mode)) {
            // The default microphone alone is written straight into the chunk's file.
            EXPECT_EQ(*chunk.microphoneAudioURL, chunk.mixedAudioURL);
        }
    }

    // Live levels: speech lifts them well above the floor.
    ASSERT_FALSE(levels.empty());
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.2);
    // Every reported level stays within 0 to 1.
    EXPECT_TRUE(std::all_of(levels.begin(), levels.end(), [](double l) { return l >= 0 && l <= 1; }));
}

// The chosenMicrophone case names the virtual microphone source. defaultMicrophone leaves the
// choice to the server and, by its Case, writes no per-source microphone files.
INSTANTIATE_TEST_SUITE_P(
    Modes, RecordsOnSoundServer,
    testing::Values(Case{"systemAudio", SourceMode::systemAudio, std::nullopt, true, false},
                    Case{"microphoneAndSystem", SourceMode::microphoneAndSystem, std::nullopt, true, true},
                    Case{"chosenMicrophone", SourceMode::microphone, HeadlessSoundServer::kMicrophoneSource,
                         false, true},
                    Case{"defaultMicrophone", SourceMode::microphone, std::nullopt, false, false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
