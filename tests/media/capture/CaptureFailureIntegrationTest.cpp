/*
 * Runs real recordings against a headless sound server and then disturbs the server while they
 * run. One test suspends the microphone source to make a hole in its audio. One kills the server.
 * One kills a helper process that is recording, at a random moment. Recording bundles a temporary
 * library, a session id and a service that uses the system ffmpeg. It collects failures from the
 * failure callback under a mutex, with a condition variable that a test can wait on. Each check
 * decodes the written files and compares their lengths with what the test knows was played or
 * reached the writers.
 */
#include "core/process/SystemProcessRunner.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "platform/av/AudioFileDecoder.h"
#include "support/AudioFixtures.h"
#include "support/HeadlessSoundServer.h"
#include "support/SoundServerTest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::HeadlessSoundServer;
using namespace std::chrono_literals;

// Gives the length as samples ÷ channels ÷ rate, using 44100 Hz when the rate cannot be probed.
// For example, 441000 stereo samples at 44100 Hz give 5 s. A decode error is recorded as a test
// failure and the function returns 0, so any duration check that follows fails too.
double decodedSeconds(const std::filesystem::path& file, int channels) {
    const auto samples = AudioFileDecoder::readAll(file);
    if (!samples) {
        ADD_FAILURE() << file << ": " << samples.error().description();
        return 0;
    }
    const auto rate = test::probeEntry(file, "stream=sample_rate");
    return static_cast<double>(samples->size()) / channels / (rate ? std::stod(*rate) : 44100.0);
}

// The longest stretch of digital silence in mono samples, in seconds, measured in 50 ms windows.
double longestSilenceSeconds(const std::vector<float>& mono, int rateHz) {
    // The window is one twentieth of the rate: 800 samples at 16000 Hz. Each window quieter than
    // 1e-4 RMS extends the current run, and any louder window resets it. A final partial window is
    // never measured. For example, 25 quiet windows in a row give 25 × 800 / 16000 = 1.25 s.
    const auto window = static_cast<std::size_t>(rateHz / 20);
    std::size_t run = 0;
    std::size_t longest = 0;
    for (std::size_t begin = 0; begin + window <= mono.size(); begin += window) {
        run = test::channelRms(mono, 1, 0, begin, begin + window) < 1e-4 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return static_cast<double>(longest * window) / rateHz;
}

// The default chunk length of 600 s keeps a recording of a few seconds in one chunk. No capture
// backend is passed to the service.
struct Recording {
    test::TempDir root{"vz-capture-failure"};
    std::shared_ptr<FileStore> store = *FileStore::open(root.path());
    Uuid session = Uuid::generate();
    LinuxAudioCaptureService service;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<AudioCaptureError> failures;

    explicit Recording(double chunkSeconds = 600)
        : service(store, FFmpegAudioTool(std::make_shared<SystemProcessRunner>()), nullptr, chunkSeconds) {}

    std::expected<void, AudioCaptureError> start(SourceMode mode,
                                                 std::optional<std::string> microphone = {}) {
        // The failure callback appends the error under the mutex and wakes every waiter, so a test
        // can block until a failure arrives.
        return service.start(session, mode, std::move(microphone), nullptr, nullptr,
                             [this](const AudioCaptureError& error) {
                                 std::lock_guard lock(mutex);
                                 failures.push_back(error);
                                 changed.notify_all();
                             });
    }

    std::filesystem::path file(const std::string& name) const {
        return store->recordingsDirectory() / session.toString() / name;
    }
};

class HoleOnSoundServer : public test::SoundServerTest {};

// A source that stops delivering for a while (here suspended, as a stalled device would be)
// leaves silence of that length in its file, and the recording goes on.
TEST_F(HoleOnSoundServer, AHoleInTheMiddleIsSilenceAndTheFileKeepsTheRecordingsLength) {
    Recording recording;
    double shortestHole = 0;
    double longestHole = 0;
    {
        test::SpeechPlayer speakers(*server, HeadlessSoundServer::kSpeakerSink);
        test::SpeechPlayer microphone(*server, HeadlessSoundServer::kMicrophoneFeedSink);
        ASSERT_TRUE(recording.start(SourceMode::microphoneAndSystem, HeadlessSoundServer::kMicrophoneSource));
        std::this_thread::sleep_for(2500ms);
        // The hole lasts from some moment of the first command to some moment of the second; on a
        // loaded machine either may take a while, so the bounds come from the clock around them.
        const auto suspendCalled = std::chrono::steady_clock::now();
        ASSERT_TRUE(server->pactl({"suspend-source", HeadlessSoundServer::kMicrophoneSource, "1"}));
        const auto suspended = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(2s);
        const auto resumeCalled = std::chrono::steady_clock::now();
        ASSERT_TRUE(server->pactl({"suspend-source", HeadlessSoundServer::kMicrophoneSource, "0"}));
        const auto resumed = std::chrono::steady_clock::now();
        // The shortest possible hole runs from the return of the suspend command to the call of
        // the resume command, and the longest from the suspend call to the resume return. For
        // example, if each command takes 0.1 s around the 2 s sleep, the bounds are 2.0 s and 2.2
        // s.
        shortestHole = std::chrono::duration<double>(resumeCalled - suspended).count();
        longestHole = std::chrono::duration<double>(resumed - suspendCalled).count();
        std::this_thread::sleep_for(2500ms);
    }
    auto output = recording.service.stop();
    ASSERT_TRUE(output) << output.error().error.description();
    // A hole is not a failure: no failure is reported, and the stop succeeds while still counting
    // at least one gap.
    EXPECT_TRUE(recording.failures.empty());
    EXPECT_GE(output->audioGapCount, 1u);
    // The server notices a suspended source within a few hundred milliseconds either way.
    constexpr double kSlack = 0.7;
    EXPECT_GE(output->audioGapSeconds, shortestHole - kSlack);
    EXPECT_LE(output->audioGapSeconds, longestHole + kSlack);

    // The system file is stereo and the microphone file mono. Because the hole is filled, the
    // microphone file stays within 0.4 s of the system file's length.
    const double systemSeconds = decodedSeconds(recording.file("system-audio.m4a"), 2);
    const double microphoneSeconds = decodedSeconds(recording.file("microphone.m4a"), 1);
    EXPECT_GT(systemSeconds, 4);
    EXPECT_NEAR(microphoneSeconds, systemSeconds, 0.4);

    // The hole is there as silence, about as long as the source was away.
    const auto microphone = AudioFileDecoder::readAll(recording.file("microphone.m4a"), 16000);
    ASSERT_TRUE(microphone);
    const double silence = longestSilenceSeconds(*microphone, 16000);
    EXPECT_GE(silence, shortestHole - kSlack);
    EXPECT_LE(silence, longestHole + kSlack);
}

class KilledSoundServer : public test::SoundServerTest {};

TEST_F(KilledSoundServer, TheFailureIsReportedOnceAtOnceAndTheStopKeepsEveryFile) {
    // Chunks of one second mean that several chunks have already rotated by the time the server is
    // killed.
    Recording recording(1);
    {
        test::SpeechPlayer speakers(*server, HeadlessSoundServer::kSpeakerSink);
        test::SpeechPlayer microphone(*server, HeadlessSoundServer::kMicrophoneFeedSink);
        ASSERT_TRUE(recording.start(SourceMode::microphoneAndSystem));
        std::this_thread::sleep_for(2500ms);
        server->kill();
        // The wait happens while the players are still alive. The lock is released at the end of
        // the block, before stop is called.
        std::unique_lock lock(recording.mutex);
        ASSERT_TRUE(recording.changed.wait_for(lock, 10s, [&] { return !recording.failures.empty(); }))
            << "the recording's failure was not reported while it ran";
    }
    auto output = recording.service.stop();
    ASSERT_FALSE(output);
    // Killing the server is reported only once, and only as recordingFailed. The partial result
    // still names the mixed file and both per-source files, and each of them decodes to more than
    // half a second.
    EXPECT_EQ(recording.failures.size(), 1u);
    EXPECT_EQ(output.error().error.kind(), AudioCaptureError::Case::recordingFailed);
    ASSERT_TRUE(output.error().partial);
    const auto& partial = *output.error().partial;
    EXPECT_EQ(partial.originalAudioURL, recording.file("audio.m4a"));
    ASSERT_TRUE(partial.systemAudioURL);
    ASSERT_TRUE(partial.microphoneAudioURL);
    for (const auto& [file, channels] : {std::pair{partial.originalAudioURL, 2},
                                         {*partial.systemAudioURL, 2},
                                         {*partial.microphoneAudioURL, 1}}) {
        SCOPED_TRACE(file.string());
        EXPECT_GT(decodedSeconds(file, channels), 0.5);
    }
    // All the audio went into chunks, each finished and listed.
    EXPECT_TRUE(partial.failedChunks.empty());
    ASSERT_FALSE(partial.chunks.empty());
    double chunkSeconds = 0;
    for (const auto& chunk : partial.chunks) {
        EXPECT_TRUE(std::filesystem::exists(chunk.mixedAudioURL)) << chunk.index;
        chunkSeconds += chunk.duration;
    }
    // Since no chunk failed, the listed chunks together cover the system file's length, within 0.3
    // s.
    EXPECT_NEAR(chunkSeconds, decodedSeconds(*partial.systemAudioURL, 2), 0.3);
}

class CrashOnSoundServer : public test::SoundServerTest {};

TEST_F(CrashOnSoundServer, AKilledRecordingLosesAtMostOneSecondOfEachSource) {
    test::SpeechPlayer speakers(*server, HeadlessSoundServer::kSpeakerSink);
    test::SpeechPlayer microphone(*server, HeadlessSoundServer::kMicrophoneFeedSink);
    std::random_device device;
    // The seed is written into the trace, so a failing run of kill moments can be repeated.
    const unsigned seed = device();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> moment(0.2, 4.0);
    SCOPED_TRACE("seed " + std::to_string(seed));

    for (int run = 0; run < 5; ++run) {
        const double killAt = moment(random);
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(killAt) + " s");
        test::TempDir root("vz-capture-crash");
        int ends[2];
        // The duplicate that dup2 makes on the helper's standard output does not carry
        // close-on-exec. Closing the write end in this process afterwards means that read returns
        // 0 once the helper is dead.
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        std::string helper = VZ_CAPTURE_CRASH_HELPER;
        std::string libraryRoot = root.path().string();
        char* argv[] = {helper.data(), libraryRoot.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);

        double system = 0;
        double microphone = 0;
        std::string pending;
        char bytes[512];
        // Reads until either source has reached the chosen moment, or the pipe ends. Each complete
        // line overwrites the two totals with the helper's latest report. A partial line waits in
        // pending until its newline arrives.
        while (std::max(system, microphone) < killAt) {
            const ssize_t count = ::read(ends[0], bytes, sizeof bytes);
            if (count <= 0) {
                break;
            }
            pending.append(bytes, static_cast<std::size_t>(count));
            std::size_t newline;
            while ((newline = pending.find('\n')) != std::string::npos) {
                std::sscanf(pending.c_str(), "reached %lf %lf", &system, &microphone);
                pending.erase(0, newline + 1);
            }
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(ends[0]);
        // The helper must still be running when SIGKILL arrives. If it exited on its own, the test
        // did not measure a crash.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended before it was killed";

        const auto sessions = (*FileStore::open(root.path()))->recordingsDirectory();
        ASSERT_TRUE(std::filesystem::is_directory(sessions));
        std::size_t files = 0;
        // Checks every .m4a file left after the kill. Files with "system" in their name are stereo
        // and take the system total, and the others are mono and take the microphone total. For
        // example, if the writer reached 3.4 s, the file must decode to at least 2.4 s.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sessions)) {
            if (entry.path().extension() != ".m4a") {
                continue;
            }
            ++files;
            SCOPED_TRACE(entry.path().filename().string());
            const std::string name = entry.path().filename().string();
            const bool isSystem = name.find("system") != std::string::npos;
            const double reached = isSystem ? system : microphone;
            EXPECT_GE(decodedSeconds(entry.path(), isSystem ? 2 : 1), reached - 1)
                << "reached the writer: " << reached << " s";
        }
        // Before the first fragment nothing is on disk; after a second, each source's files are.
        if (std::min(system, microphone) > 1.2) {
            EXPECT_EQ(files, 4u) << "two whole-recording files and the open chunk's two";
        }
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
