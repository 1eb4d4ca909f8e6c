/*
 * Unit tests of LinuxAudioCaptureService, using a capture backend driven by hand and an ffmpeg
 * runner that only pretends. The tests push timed audio with pushAudio or inject server failures
 * with fail, and then check what start and stop return. Together they cover state checks, the
 * strategy and streams for each mode, start failures, chunk rotation and offsets, gap filling,
 * failures to mix or write, stopping the final mix, and empty recordings. The last test covers the
 * buffer and recorder-meter level formulas. Rig builds a service on a fresh library and collects
 * the level, chunk and failure callbacks under one mutex.
 */
#include "media/capture/CaptureStreamFileOutput.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "media/levels/RecorderLevelMeter.h"
#include "platform/av/AudioFileDecoder.h"
#include "support/FakeCaptureBackend.h"
#include "support/TempDir.h"

#include "media/ffmpeg/FakeFFmpegRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <future>
#include <latch>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::FakeCaptureBackend;

// A service on a fresh library, a hand-driven sound server and an ffmpeg that only pretends.
struct Rig {
    test::TempDir root{"vz-capture"};
    std::shared_ptr<FileStore> store = *FileStore::open(root.path());
    std::shared_ptr<test::FakeFFmpegRunner> runner = std::make_shared<test::FakeFFmpegRunner>();
    std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
    std::unique_ptr<LinuxAudioCaptureService> service;
    Uuid session = Uuid::generate();

    std::mutex mutex;
    std::vector<RecordedAudioChunk> reported;
    std::vector<double> levels;
    std::vector<AudioCaptureError> failures;

    // The ffmpeg path only has to be a path. The fake runner handles every run.
    explicit Rig(double chunkIntervalSeconds = 600) {
        service = std::make_unique<LinuxAudioCaptureService>(
            store, FFmpegAudioTool(runner, std::filesystem::path("/fake/ffmpeg")), backend,
            chunkIntervalSeconds);
    }

    std::expected<void, AudioCaptureError> start(SourceMode mode,
                                                 std::optional<std::string> microphone = {}) {
        return service->start(
            session, mode, microphone,
            [this](double level) {
                std::lock_guard lock(mutex);
                levels.push_back(level);
            },
            [this](const RecordedAudioChunk& chunk) {
                std::lock_guard lock(mutex);
                reported.push_back(chunk);
            },
            [this](const AudioCaptureError& error) {
                std::lock_guard lock(mutex);
                failures.push_back(error);
            });
    }

    std::filesystem::path sessionFile(const std::string& name) const {
        return store->recordingsDirectory() / session.toString() / name;
    }
};

struct ChunkSpan {
    std::int64_t index;
    double startOffset;
    double duration;
};

// Checks the count first, then each chunk's index, start and length, within 0.01 s.
void expectChunks(const std::vector<RecordedAudioChunk>& chunks, const std::vector<ChunkSpan>& expected) {
    ASSERT_EQ(chunks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(chunks[i].index, expected[i].index) << i;
        EXPECT_NEAR(chunks[i].startOffset, expected[i].startOffset, 0.01) << i;
        EXPECT_NEAR(chunks[i].duration, expected[i].duration, 0.01) << i;
    }
}

// Stop when idle and a second start while recording both fail, and neither disturbs the recording
// that is running.
TEST(LinuxAudioCaptureService, StartAndStopRefuseTheWrongState) {
    Rig rig;
    auto idleStop = rig.service->stop();
    ASSERT_FALSE(idleStop);
    EXPECT_EQ(idleStop.error().error.localizedDescription(AppLanguage::english), "No recording is active.");

    ASSERT_TRUE(rig.start(SourceMode::microphoneAndSystem));
    auto second = rig.start(SourceMode::microphone);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().localizedDescription(AppLanguage::english), "A recording is already active.");
    // The first recording goes on unharmed.
    EXPECT_TRUE(rig.backend->running());
    // One second of both streams is pushed before stopping, because a recording with no samples
    // fails at stop.
    rig.backend->pushAudio({CaptureStreamKind::systemAudio, CaptureStreamKind::microphone}, 0, 1);
    ASSERT_TRUE(rig.service->stop());

    auto secondStop = rig.service->stop();
    ASSERT_FALSE(secondStop);
    EXPECT_EQ(secondStop.error().error.localizedDescription(AppLanguage::english), "No recording is active.");
}

// Only the default microphone on its own uses microphoneRecorder. The other cases use
// captureStream. System audio is requested first, as stereo from the speakers' monitor. The
// microphone is requested as mono, with an empty source name when none was chosen. All requests
// use 44100 Hz.
TEST(LinuxAudioCaptureService, PicksTheStrategyAndStreamsForEachMode) {
    const struct Case {
        SourceMode mode;
        std::optional<std::string> microphone;
        LinuxAudioCaptureStartStrategy strategy;
        struct Stream {
            CaptureStreamKind kind;
            std::string source;
            int channels;
        };
        std::vector<Stream> streams;
    } cases[] = {
        {SourceMode::microphone,
         std::nullopt,
         LinuxAudioCaptureStartStrategy::microphoneRecorder,
         {{CaptureStreamKind::microphone, "", 1}}},
        {SourceMode::microphone,
         "usb_mic",
         LinuxAudioCaptureStartStrategy::captureStream,
         {{CaptureStreamKind::microphone, "usb_mic", 1}}},
        // A chosen microphone means nothing when the microphone is not recorded.
        {SourceMode::systemAudio,
         "usb_mic",
         LinuxAudioCaptureStartStrategy::captureStream,
         {{CaptureStreamKind::systemAudio, "fake_speakers.monitor", 2}}},
        {SourceMode::microphoneAndSystem,
         std::nullopt,
         LinuxAudioCaptureStartStrategy::captureStream,
         {{CaptureStreamKind::systemAudio, "fake_speakers.monitor", 2},
          {CaptureStreamKind::microphone, "", 1}}},
    };
    for (const auto& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.start(c.mode, c.microphone));
        EXPECT_EQ(rig.service->activeStartStrategy(), c.strategy);
        ASSERT_EQ(rig.backend->startedRequests.size(), 1u);
        const auto& requests = rig.backend->startedRequests.front();
        ASSERT_EQ(requests.size(), c.streams.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].kind, c.streams[i].kind);
            EXPECT_EQ(requests[i].sourceName, c.streams[i].source);
            EXPECT_EQ(requests[i].channels, c.streams[i].channels);
            EXPECT_EQ(requests[i].sampleRateHz, 44100);
        }
        std::vector<CaptureStreamKind> kinds;
        for (const auto& stream : c.streams) {
            kinds.push_back(stream.kind);
        }
        rig.backend->pushAudio(kinds, 0, 1);
        auto output = rig.service->stop();
        ASSERT_TRUE(output) << output.error().error.message();
        // activeStartStrategy is empty after the stop, which is how the other tests check that the
        // service is idle.
        EXPECT_FALSE(rig.service->activeStartStrategy());
        // Whole-recording files per source exist only where the strategy writes them.
        const bool perSourceFiles = c.strategy == LinuxAudioCaptureStartStrategy::captureStream;
        EXPECT_EQ(std::filesystem::exists(rig.sessionFile("system-audio.m4a")),
                  perSourceFiles && includesSystemAudio(c.mode));
        EXPECT_EQ(std::filesystem::exists(rig.sessionFile("microphone.m4a")),
                  perSourceFiles && includesMicrophone(c.mode));
        EXPECT_TRUE(std::filesystem::exists(output->originalAudioURL));
        EXPECT_EQ(output->originalAudioURL.filename(), "audio.m4a");
        EXPECT_FALSE(output->rawCaptureURL);
    }
}

// Without a monitor, both modes that include system audio fail with missingDisplay. The service
// stays idle, and both microphone strategies then record normally.
TEST(LinuxAudioCaptureService, WithoutAMonitorSystemAudioFailsAndTheServiceStaysUsable) {
    Rig rig;
    rig.backend->monitor.reset();
    for (const auto mode : {SourceMode::systemAudio, SourceMode::microphoneAndSystem}) {
        auto started = rig.start(mode);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().kind(), AudioCaptureError::Case::missingDisplay);
        EXPECT_FALSE(rig.service->activeStartStrategy());
    }
    // Microphone recordings do not need the output's monitor.
    ASSERT_TRUE(rig.start(SourceMode::microphone, "usb_mic"));
    rig.backend->pushAudio(CaptureStreamKind::microphone, 0, 1);
    EXPECT_TRUE(rig.service->stop());
    ASSERT_TRUE(rig.start(SourceMode::microphone));
    rig.backend->pushAudio(CaptureStreamKind::microphone, 0, 1);
    EXPECT_TRUE(rig.service->stop());
}

// A missing source becomes recordingFailed, with the server's detail in parentheses. Nothing is
// left active and no microphone file is written.
TEST(LinuxAudioCaptureService, AFailedStartCleansUpAndLeavesTheServiceIdle) {
    Rig rig;
    rig.backend->startFailure = SoundServerError(SoundServerError::Case::sourceMissing, "No such entity");
    auto started = rig.start(SourceMode::microphone, "unplugged_mic");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind(), AudioCaptureError::Case::recordingFailed);
    EXPECT_EQ(started.error().localizedDescription(AppLanguage::english),
              "The audio source is not available. (No such entity)");
    EXPECT_FALSE(rig.service->activeStartStrategy());
    EXPECT_FALSE(rig.service->stop());
    EXPECT_FALSE(std::filesystem::exists(rig.sessionFile("microphone.m4a")));

    // The store failing to make the session's folder fails the start the same way.
    rig.backend->startFailure.reset();
    // A regular file placed where the recordings folder goes stops the session folder from being
    // made. That start also fails, and the backend ends up not running.
    std::filesystem::remove_all(rig.store->recordingsDirectory());
    test::writeFile(rig.store->recordingsDirectory(), "not a folder");
    started = rig.start(SourceMode::microphoneAndSystem);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind(), AudioCaptureError::Case::recordingFailed);
    EXPECT_FALSE(rig.backend->running());
    EXPECT_FALSE(rig.service->activeStartStrategy());

    std::filesystem::remove(rig.store->recordingsDirectory());
    ASSERT_TRUE(rig.start(SourceMode::microphoneAndSystem));
    EXPECT_TRUE(rig.backend->running());
}

// Access denied is blamed on the microphone whenever the mode records it, and on system audio only
// when system audio is recorded alone. Failed streams and a missing server name no input.
TEST(LinuxAudioCaptureService, ARefusedOrMissingSourceNamesTheInputItIsAbout) {
    using Server = SoundServerError::Case;
    using Source = AudioCaptureError::Source;
    struct Case {
        const char* name;
        Server server;
        SourceMode mode;
        std::optional<std::string> microphone;
        Source source;
    };
    const Case cases[] = {
        {"refused with a microphone asked for", Server::accessDenied, SourceMode::microphoneAndSystem,
         std::nullopt, Source::microphone},
        {"chosen microphone missing", Server::sourceMissing, SourceMode::microphone, "unplugged_mic",
         Source::microphone},
        {"default microphone refused", Server::accessDenied, SourceMode::microphone, std::nullopt,
         Source::microphone},
        {"system audio alone refused", Server::accessDenied, SourceMode::systemAudio, std::nullopt,
         Source::systemAudio},
        {"system audio alone missing", Server::sourceMissing, SourceMode::systemAudio, std::nullopt,
         Source::systemAudio},
        {"a broken stream says nothing of the input", Server::streamFailed, SourceMode::microphoneAndSystem,
         std::nullopt, Source::unspecified},
        {"no server says nothing of the input", Server::serverUnavailable, SourceMode::microphone,
         std::nullopt, Source::unspecified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.backend->startFailure = SoundServerError(c.server, "detail");
        auto started = rig.start(c.mode, c.microphone);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().source(), c.source);
        EXPECT_FALSE(rig.service->activeStartStrategy());
    }
}

// Offsets are counted from the first packet, so starting at 37.5 s does not shift them. 1350 s
// cuts into 600, 600 and 1350 − 1200 = 150 s.
TEST(LinuxAudioCaptureService, ALongRecordingRotatesIntoFullChunksAndAMeasuredLastOne) {
    for (const auto mode : {SourceMode::microphone, SourceMode::systemAudio}) {
        Rig rig;
        ASSERT_TRUE(rig.start(mode));
        const auto kind =
            mode == SourceMode::microphone ? CaptureStreamKind::microphone : CaptureStreamKind::systemAudio;
        // 1,350 s on a clock that does not start at zero.
        rig.backend->pushAudio(kind, 37.5, 1350, 0.5, 2000);
        auto output = rig.service->stop();
        ASSERT_TRUE(output) << output.error().error.message();
        expectChunks(output->chunks, {{0, 0, 600}, {1, 600, 600}, {2, 1200, 150}});
        // Every chunk also came through the callback, in index order.
        ASSERT_EQ(rig.reported.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(rig.reported[i], output->chunks[i]);
        }
        EXPECT_TRUE(output->failedChunks.empty());
    }
}

// In the 600.6 s case, the last packet runs from 599.9 to 600.6 s. It opens no second chunk, and
// the first chunk is still reported as 600 s. At 601.3 s, a second chunk appears, starting on the
// grid at 600 s and lasting 601.3 − 600 = 1.3 s.
TEST(LinuxAudioCaptureService, ALastChunkIsNeverLongerThanTheInterval) {
    const struct Case {
        const char* name;
        double seconds; // 0.7-s packets from 0 s; one of them crosses 600 s when there are 858
        std::vector<ChunkSpan> chunks;
    } cases[] = {
        {"stops inside the interval", 420, {{0, 0, 420}}},
        {"last packet crosses the boundary", 600.6, {{0, 0, 600}}},
        {"the next chunk has begun", 601.3, {{0, 0, 600}, {1, 600, 1.3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.start(SourceMode::systemAudio));
        rig.backend->pushAudio(CaptureStreamKind::systemAudio, 0, c.seconds, 0.7, 2000);
        auto output = rig.service->stop();
        ASSERT_TRUE(output) << output.error().error.message();
        expectChunks(output->chunks, c.chunks);
    }
}

// After a long jump, chunk 1 starts at the resume time and not on the 600 s grid. Even at 1300 s,
// which the grid would number 2, it stays index 1. A 3 s gap is filled, so 100 + 3 + 100 = 203 s
// form a single chunk.
TEST(LinuxAudioCaptureService, ChunkOffsetsSayWhereTheAudioSitsAfterATimestampJump) {
    const struct Case {
        const char* name;
        double resumeAt; // the audio runs 0..100 s, then resumes here for 100 s
        std::vector<ChunkSpan> chunks;
    } cases[] = {
        // The chunk before the jump ends where its audio ends; the next index starts where the
        // audio resumes, however far away.
        {"jump within the first interval", 300, {{0, 0, 100}, {1, 300, 100}}},
        {"jump past one interval", 800, {{0, 0, 100}, {1, 800, 100}}},
        {"jump past two intervals", 1300, {{0, 0, 100}, {1, 1300, 100}}},
        // A short gap is filled with silence: one chunk on the usual grid.
        {"short gap", 103, {{0, 0, 203}}},
    };
    for (const auto& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.start(SourceMode::systemAudio));
        rig.backend->pushAudio(CaptureStreamKind::systemAudio, 0, 100, 0.5, 2000);
        rig.backend->pushAudio(CaptureStreamKind::systemAudio, c.resumeAt, 100, 0.5, 2000);
        auto output = rig.service->stop();
        ASSERT_TRUE(output) << c.name;
        SCOPED_TRACE(c.name);
        expectChunks(output->chunks, c.chunks);
    }
}

// The system audio runs from 10 to 15 s. The microphone covers 11–12 s and 13.5–15 s. Both the
// late start and the pause are padded, so each file matches the system's 5 s.
TEST(LinuxAudioCaptureService, ShortGapsAreFilledWithSilenceInTheFiles) {
    Rig rig;
    ASSERT_TRUE(rig.start(SourceMode::microphoneAndSystem));
    // The microphone starts 1 s late and pauses from 2 s to 3.5 s; the system audio runs on.
    rig.backend->pushAudio(CaptureStreamKind::systemAudio, 10, 5);
    rig.backend->pushAudio(CaptureStreamKind::microphone, 11, 1);
    rig.backend->pushAudio(CaptureStreamKind::microphone, 13.5, 1.5);
    auto output = rig.service->stop();
    ASSERT_TRUE(output);
    ASSERT_EQ(output->chunks.size(), 1u);
    ASSERT_TRUE(output->chunks[0].microphoneAudioURL);
    for (const auto& file : {rig.sessionFile("microphone.m4a"), *output->chunks[0].microphoneAudioURL,
                             *output->chunks[0].systemAudioURL}) {
        const auto seconds = AudioFileDecoder::durationSeconds(file);
        ASSERT_TRUE(seconds) << file;
        // AAC adds a frame or two of priming; without the filling the microphone would be 2.5 s.
        EXPECT_NEAR(*seconds, 5, 0.1) << file;
    }
}

// With a 2 s interval, 5 s gives chunks 0 (0–2 s), 1 (2–4 s) and 2 (4–5 s). Only chunk 1's mix
// fails. The good chunks keep their own indices, so the list skips 1. The failed chunk carries the
// runner's message and its two per-source files, which stay on disk.
TEST(LinuxAudioCaptureService, AChunkThatCannotBeMixedIsReportedWithTheFilesThatExist) {
    Rig rig(2);
    rig.runner->failWhenOutputContains = "chunk-0001.m4a";
    ASSERT_TRUE(rig.start(SourceMode::microphoneAndSystem));
    rig.backend->pushAudio({CaptureStreamKind::systemAudio, CaptureStreamKind::microphone}, 0, 5);
    auto output = rig.service->stop();
    ASSERT_TRUE(output) << output.error().error.message();
    expectChunks(output->chunks, {{0, 0, 2}, {2, 4, 1}});
    ASSERT_EQ(output->failedChunks.size(), 1u);
    const auto& failed = output->failedChunks.front();
    EXPECT_EQ(failed.index, 1);
    EXPECT_NEAR(failed.startOffset, 2, 0.01);
    EXPECT_NEAR(failed.duration, 2, 0.01);
    EXPECT_EQ(failed.reason, "Conversion failed: invalid data");
    ASSERT_EQ(failed.keptFiles.size(), 2u);
    EXPECT_EQ(failed.keptFiles[0].filename(), "chunk-0001-system.m4a");
    EXPECT_EQ(failed.keptFiles[1].filename(), "chunk-0001-microphone.m4a");
    for (const auto& file : failed.keptFiles) {
        EXPECT_TRUE(std::filesystem::exists(file));
    }
}

// A folder standing where a file goes makes that one file fail to write; everything else must
// still be finished, and the failure must not pass for success.
TEST(LinuxAudioCaptureService, AFileThatCannotBeWrittenFailsOnlyWhatItHolds) {
    struct Case {
        const char* name;
        const char* blocked; // relative to the session folder
        bool stopFails;
        std::vector<ChunkSpan> chunks;
        std::vector<std::int64_t> failedChunks;
    };
    // When the whole system file is blocked, the stop fails and names system audio, but the
    // microphone file and the chunks are finished. When only chunk 0's system file is blocked, the
    // stop succeeds. Chunk 0 moves to failedChunks and keeps just its microphone file.
    const Case cases[] = {
        {"whole system file", "system-audio.m4a", true, {{0, 0, 2}, {1, 2, 1}}, {}},
        {"first chunk's system file", "Chunks/chunk-0000-system.m4a", false, {{1, 2, 1}}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(2);
        // A folder with an entry inside stands at the path where the file should be written.
        std::filesystem::create_directories(rig.sessionFile(c.blocked) / "in-the-way");
        ASSERT_TRUE(rig.start(SourceMode::microphoneAndSystem));
        rig.backend->pushAudio({CaptureStreamKind::systemAudio, CaptureStreamKind::microphone}, 0, 3);
        auto output = rig.service->stop();
        ASSERT_EQ(!output, c.stopFails);
        // On failure, the partial output is checked the same way as a successful one.
        const RecordingOutput& result = output ? *output : *output.error().partial;
        if (!output) {
            EXPECT_NE(output.error().error.message().find("System audio"), std::string::npos)
                << output.error().error.message();
            EXPECT_FALSE(result.systemAudioURL);
        }
        EXPECT_EQ(result.microphoneAudioURL, rig.sessionFile("microphone.m4a"));
        const auto microphoneSeconds = AudioFileDecoder::durationSeconds(rig.sessionFile("microphone.m4a"));
        ASSERT_TRUE(microphoneSeconds);
        EXPECT_NEAR(*microphoneSeconds, 3, 0.1);
        expectChunks(result.chunks, c.chunks);
        ASSERT_EQ(result.failedChunks.size(), c.failedChunks.size());
        for (std::size_t i = 0; i < c.failedChunks.size(); ++i) {
            const auto& failed = result.failedChunks[i];
            EXPECT_EQ(failed.index, c.failedChunks[i]);
            EXPECT_NE(failed.reason.find("System chunk 0"), std::string::npos) << failed.reason;
            ASSERT_EQ(failed.keptFiles.size(), 1u);
            EXPECT_EQ(failed.keptFiles[0].filename(), "chunk-0000-microphone.m4a");
        }
    }
}

TEST(LinuxAudioCaptureService, ASessionFileThatCannotBeWrittenIsReportedWhileRecording) {
    Rig rig;
    std::filesystem::create_directories(rig.sessionFile("system-audio.m4a") / "in-the-way");
    ASSERT_TRUE(rig.start(SourceMode::microphoneAndSystem));
    const auto reported = [&] {
        std::lock_guard lock(rig.mutex);
        return !rig.failures.empty();
    };
    // The file is made with its first fragment on the writer's own thread; the failure shows at
    // a packet after that.
    double at = 0;
    // Pushes 0.1 s of both streams at a time, for up to 60 s of audio, until a failure is
    // reported. After the first second, it sleeps between pushes to give the writer's thread time
    // to reach the file.
    for (; at < 60 && !reported(); at += 0.1) {
        rig.backend->pushAudio({CaptureStreamKind::systemAudio, CaptureStreamKind::microphone}, at, 0.1);
        if (at > 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(reported()) << "not reported after " << at << " s of audio";
    // A later server failure adds no second report, because a recording reports once.
    rig.backend->fail(SoundServerError(SoundServerError::Case::connectionLost));
    {
        std::lock_guard lock(rig.mutex);
        ASSERT_EQ(rig.failures.size(), 1u) << "one report per recording";
        EXPECT_NE(rig.failures[0].message().find("System audio"), std::string::npos)
            << rig.failures[0].message();
    }
    EXPECT_FALSE(rig.service->stop());
}

// An ffmpeg whose run making the session's "audio.m4a" lasts until its caller's stop token asks
// it to stop; every other run is the fake's.
class StallingFFmpegRunner : public test::FakeFFmpegRunner {
public:
    // Counted down when the mixing run for "audio.m4a" starts, so the test knows the stop has
    // reached the final mix.
    std::latch entered{1};

    // Runs whose last argument is not named "audio.m4a" go to the fake unchanged. The run for the
    // final mix blocks on a wait whose predicate is always false, so only a stop request ends it,
    // and the run then returns cancelled.
    std::expected<ProcessResult, ProcessRunnerError> run(const std::filesystem::path& executable,
                                                         const std::vector<std::string>& arguments,
                                                         const ProcessRunOptions& options,
                                                         std::stop_token stopToken) override {
        if (arguments.empty() || std::filesystem::path(arguments.back()).filename() != "audio.m4a") {
            return FakeFFmpegRunner::run(executable, arguments, options, stopToken);
        }
        entered.count_down();
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, stopToken, [] { return false; });
        return std::unexpected(ProcessRunnerError::cancelled());
    }
};

// The stop runs on another thread with a stop token, and the test waits until the final mix has
// begun.
TEST(LinuxAudioCaptureService, TheFinalMixRunsOutsideTheLockAndStopsOnRequest) {
    test::TempDir root("vz-capture");
    auto store = *FileStore::open(root.path());
    auto runner = std::make_shared<StallingFFmpegRunner>();
    auto backend = std::make_shared<FakeCaptureBackend>();
    LinuxAudioCaptureService service(store, FFmpegAudioTool(runner, std::filesystem::path("/fake/ffmpeg")),
                                     backend);
    ASSERT_TRUE(service.start(Uuid::generate(), SourceMode::microphoneAndSystem, std::nullopt, nullptr,
                              nullptr, nullptr));
    backend->pushAudio({CaptureStreamKind::systemAudio, CaptureStreamKind::microphone}, 0, 1);

    std::stop_source stopSource;
    auto stopping = std::async(std::launch::async, [&] { return service.stop(stopSource.get_token()); });
    runner->entered.wait();
    // While the mix runs the service is idle and takes the next recording.
    EXPECT_FALSE(service.activeStartStrategy());
    ASSERT_TRUE(
        service.start(Uuid::generate(), SourceMode::systemAudio, std::nullopt, nullptr, nullptr, nullptr));

    // Cancelling the mix makes the stop fail. The partial output still lists both per-source
    // files, and the system file stands in for the mixed one.
    stopSource.request_stop();
    auto output = stopping.get();
    ASSERT_FALSE(output);
    ASSERT_TRUE(output.error().partial);
    EXPECT_TRUE(output.error().partial->systemAudioURL);
    EXPECT_TRUE(output.error().partial->microphoneAudioURL);
    EXPECT_EQ(output.error().partial->originalAudioURL, *output.error().partial->systemAudioURL)
        << "without the mix the best file on disk stands for the recording";
}

// With 1 s chunks, 1.5 s of audio gives chunks of 1 s and 0.5 s. The two server failures produce
// one report, carrying the first failure's message, and the stop returns that same error.
TEST(LinuxAudioCaptureService, ALostServerIsReportedAtOnceAndTheStopKeepsTheFiles) {
    Rig rig(1);
    ASSERT_TRUE(rig.start(SourceMode::microphoneAndSystem));
    rig.backend->pushAudio({CaptureStreamKind::systemAudio, CaptureStreamKind::microphone}, 0, 1.5);
    rig.backend->fail(SoundServerError(SoundServerError::Case::connectionLost));
    rig.backend->fail(SoundServerError(SoundServerError::Case::streamFailed));
    {
        std::lock_guard lock(rig.mutex);
        ASSERT_EQ(rig.failures.size(), 1u);
        EXPECT_EQ(rig.failures[0].localizedDescription(AppLanguage::english),
                  "The connection to the sound server was lost.");
    }
    auto output = rig.service->stop();
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().error.localizedDescription(AppLanguage::english),
              "The connection to the sound server was lost.");
    EXPECT_FALSE(rig.service->activeStartStrategy());
    // What was captured is finished, mixed and listed, so the application can keep it.
    ASSERT_TRUE(output.error().partial);
    const auto& partial = *output.error().partial;
    EXPECT_EQ(partial.originalAudioURL, rig.sessionFile("audio.m4a"));
    EXPECT_EQ(partial.systemAudioURL, rig.sessionFile("system-audio.m4a"));
    EXPECT_EQ(partial.microphoneAudioURL, rig.sessionFile("microphone.m4a"));
    expectChunks(partial.chunks, {{0, 0, 1}, {1, 1, 0.5}});
    for (const auto& file :
         {partial.originalAudioURL, *partial.systemAudioURL, *partial.microphoneAudioURL}) {
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
    EXPECT_EQ(rig.failures.size(), 1u);
}

// Both the default microphone and a chosen one are stopped without any audio pushed, so both
// strategies are covered.
TEST(LinuxAudioCaptureService, ARecordingWithoutSamplesFailsAtTheStop) {
    for (const auto& microphone : {std::optional<std::string>(), std::optional<std::string>("usb_mic")}) {
        Rig rig;
        ASSERT_TRUE(rig.start(SourceMode::microphone, microphone));
        auto output = rig.service->stop();
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error().error.localizedDescription(AppLanguage::english),
                  "No microphone or system audio samples were captured.");
        EXPECT_FALSE(rig.service->activeStartStrategy());
    }
}

// Each test buffer holds 200 interleaved samples over 2 channels at 1000 Hz, which is 0.1 s. Full
// scale reads as 1 and silence reads at the 0.04 floor. A format the meter does not know reads as
// 0.
TEST(CaptureLevels, BufferLevelsAndRecorderMeterLevels) {
    auto constant = [](AudioSampleBuffer::SampleFormat format, double value) {
        AudioSampleBuffer buffer;
        buffer.sampleRateHz = 1000;
        buffer.channels = 2;
        buffer.sampleFormat = format;
        // Each sample's bytes are copied in the machine's own byte order.
        for (int i = 0; i < 200; ++i) {
            if (format == AudioSampleBuffer::SampleFormat::f32) {
                const float sample = static_cast<float>(value);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&sample);
                buffer.bytes.insert(buffer.bytes.end(), bytes, bytes + 4);
            } else {
                const auto sample = static_cast<std::int16_t>(value);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&sample);
                buffer.bytes.insert(buffer.bytes.end(), bytes, bytes + 2);
            }
        }
        return buffer;
    };
    EXPECT_DOUBLE_EQ(CaptureStreamFileOutput::rmsLevel(constant(AudioSampleBuffer::SampleFormat::s16, 32767)),
                     1);
    EXPECT_DOUBLE_EQ(CaptureStreamFileOutput::rmsLevel(constant(AudioSampleBuffer::SampleFormat::s16, 0)),
                     0.04);
    EXPECT_NEAR(CaptureStreamFileOutput::rmsLevel(constant(AudioSampleBuffer::SampleFormat::f32, 0.1)), 0.35,
                1e-6);
    EXPECT_DOUBLE_EQ(CaptureStreamFileOutput::rmsLevel(constant(AudioSampleBuffer::SampleFormat::other, 1)),
                     0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row gives an average and a peak in dB. The rows fit (peak + 72) / 72 for peaks of −12
    // dB (60/72) and −36 dB (0.5), even when the average is NaN. Peaks at or above 0 dB clamp to
    // 1, a −80 dB peak with a −72 dB average sits at the 0.04 floor, and two NaNs give 0.
    const struct {
        float average;
        float peak;
        double level;
    } meter[] = {
        {-36, -12, 60.0f / 72.0f}, {-72, -80, 0.04}, {-100, 0, 1}, {-100, 3, 1},
        {nan, -36, 0.5},           {nan, nan, 0},
    };
    for (const auto& m : meter) {
        EXPECT_DOUBLE_EQ(RecorderLevelMeter::normalizedRecorderLevel(m.average, m.peak), m.level)
            << m.average << " " << m.peak;
    }

    // The meter reads every 0.08 s of audio: 0.8 s of silence gives ten readings at the floor.
    std::vector<double> levels;
    RecorderLevelMeter recorderMeter([&](double level) { levels.push_back(level); });
    recorderMeter.add(test::FakeCaptureBackend::packet(0, 0.8, 8000, 0));
    EXPECT_EQ(levels, std::vector<double>(10, 0.04));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
