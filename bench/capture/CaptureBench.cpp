// Records microphone and system audio for 30 seconds while speech plays into both, and compares
// the CPU time this process spent with the CPU time of the ffmpeg program capturing the same two
// sound-server sources for as long and encoding them the same way (native AAC encoder, fast
// coder, 128 kb/s, stereo system audio and mono microphone at 44.1 kHz, fragmented MPEG-4).
// The sound server, the speech players and the final mix are other processes and not counted.
#include "core/library/FileStore.h"
#include "core/process/SystemProcessRunner.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "platform/pulse/PulseCaptureBackend.h"
#include "support/HeadlessSoundServer.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp so the ffmpeg reference runs with this process's own environment.
extern char** environ;

namespace {

// Turns a timeval into fractional seconds, e.g. 2 s and 500000 µs give 2.5.
double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// User plus system time of every thread of this process so far; RUSAGE_SELF leaves children out,
// so the spawned ffmpeg never counts toward our figure.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// cpuSeconds stays -1 when the spawn or the wait fails, which main checks to tell a run that never
// happened from a cheap one; exitStatus stays -1 also for a child ended by a signal.
struct ChildCost {
    double cpuSeconds = -1;
    double wallSeconds = 0;
    int exitStatus = -1;
};

// Runs a program to its end, its output discarded, and measures the CPU time it used.
ChildCost runMeasured(std::vector<std::string> arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and output go to /dev/null while standard error is left alone, so ffmpeg's
    // error-level messages still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The arguments are taken by value so data() yields the writable char pointers that
    // posix_spawnp's argv expects; the strings outlive the spawn.
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ChildCost cost;
    // The clock starts before the spawn, so wallSeconds includes ffmpeg's start-up as well as its
    // recording time.
    const auto wallBefore = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return cost;
    }
    int status = 0;
    rusage usage{};
    // wait4 returns this one child's resource usage, so the CPU figure is ffmpeg's alone.
    if (wait4(pid, &status, 0, &usage) == pid) {
        cost.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        cost.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Set even when the wait failed; main only trusts it when cpuSeconds is not negative.
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    return cost;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vz;
    // An optional first argument sets the recording length in seconds, e.g. "bench_capture 10";
    // without it the length is 30.
    const double recordSeconds = argc > 1 ? std::atof(argv[1]) : 30;

    std::string error;
    auto server = test::HeadlessSoundServer::start(error);
    if (!server) {
        std::fprintf(stderr, "bench_capture: %s\n", error.c_str());
        return 1;
    }
    test::TempDir root("vz-bench-capture");
    auto store = FileStore::open(root.path());
    if (!store) {
        std::fprintf(stderr, "bench_capture: %s\n", store.error().description().c_str());
        return 1;
    }
    // The service writes its recording into the store under the temporary root, next to ffmpeg's
    // files.
    LinuxAudioCaptureService service(*store, FFmpegAudioTool(std::make_shared<SystemProcessRunner>()));
    // Only reported at the end, as evidence that level readings arrived during the recording.
    std::atomic<int> levels{0};

    // One player feeds the speaker sink, whose monitor is the system audio source, the other the
    // sink behind the microphone source, so both captured streams carry speech.
    test::SpeechPlayer speakers(*server, test::HeadlessSoundServer::kSpeakerSink);
    test::SpeechPlayer microphone(*server, test::HeadlessSoundServer::kMicrophoneFeedSink);

    // Measured from just before start to just after the sleep; stop() comes later, so finishing
    // the files is outside our figure.
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    auto started = service.start(
        Uuid::generate(), SourceMode::microphoneAndSystem, std::nullopt, [&](double) { ++levels; },
        [](const RecordedAudioChunk&) {}, nullptr);
    if (!started) {
        std::fprintf(stderr, "bench_capture: %s\n", started.error().description().c_str());
        return 1;
    }
    // This thread only sleeps, so the CPU time gathered meanwhile is the capture's work.
    std::this_thread::sleep_for(std::chrono::duration<double>(recordSeconds));
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();

    auto output = service.stop();
    if (!output) {
        std::fprintf(stderr, "bench_capture: %s\n", output.error().error.description().c_str());
        return 1;
    }
    // Percent of one core, e.g. 0.6 s of CPU in 30 s of wall time gives 2%.
    const double share = 100 * cpu / wall;

    // The reference: ffmpeg records the same two sources for as long, with the same encoder.
    PulseCaptureBackend backend;
    const auto monitor = backend.systemAudioSourceName();
    // Empty when the backend yields no monitor name or the lookup itself fails.
    const std::string monitorName = monitor && *monitor ? **monitor : "";
    // std::to_string prints six decimals, e.g. "30.000000", a form ffmpeg's -t reads as seconds.
    const std::string duration = std::to_string(recordSeconds);
    const auto encoded = [&](const std::string& channels, const std::string& file) {
        // Output options for one file; -frag_duration is in microseconds, so fragments are half a
        // second long.
        return std::vector<std::string>{"-c:a",
                                        "aac",
                                        "-aac_coder",
                                        "fast",
                                        "-b:a",
                                        "128k",
                                        "-ac",
                                        channels,
                                        "-movflags",
                                        "+frag_keyframe+empty_moov+default_base_moof",
                                        "-frag_duration",
                                        "500000",
                                        "-t",
                                        duration,
                                        "-y",
                                        file};
    };
    // Packets of a tenth of a second from the server, as our streams ask for (float samples).
    const auto input = [](int channels, const std::string& source) {
        // The fragment size is in bytes: 4410 frames, 4 bytes per float sample, times channels;
        // stereo gives 35280 bytes, a tenth of a second at 44.1 kHz.
        return std::vector<std::string>{"-f",
                                        "pulse",
                                        "-sample_rate",
                                        "44100",
                                        "-channels",
                                        std::to_string(channels),
                                        "-fragment_size",
                                        std::to_string(4410 * 4 * channels),
                                        "-i",
                                        source};
    };
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-loglevel", "error"};
    for (auto& argument : input(2, monitorName)) {
        command.push_back(std::move(argument));
    }
    for (auto& argument : input(1, test::HeadlessSoundServer::kMicrophoneSource)) {
        command.push_back(std::move(argument));
    }
    // ffmpeg applies options to the output file that follows them, so each -map and its encoding
    // options must come before that file's name; input 0 is the monitor, input 1 the microphone.
    command.insert(command.end(), {"-map", "0:a"});
    for (auto& argument : encoded("2", (root.path() / "ffmpeg-system.m4a").string())) {
        command.push_back(std::move(argument));
    }
    command.insert(command.end(), {"-map", "1:a"});
    for (auto& argument : encoded("1", (root.path() / "ffmpeg-microphone.m4a").string())) {
        command.push_back(std::move(argument));
    }
    // Blocks until ffmpeg stops by itself after the -t duration.
    const ChildCost reference = runMeasured(command);
    if (reference.cpuSeconds < 0 || reference.exitStatus != 0) {
        std::fprintf(stderr, "bench_capture: the ffmpeg reference did not run (status %d)\n",
                     reference.exitStatus);
        return 1;
    }
    // Computed the same way as share, so the ratio compares CPU per second of recording on both
    // sides.
    const double referenceShare = 100 * reference.cpuSeconds / reference.wallSeconds;

    // For the reader: the same two streams with nothing written, to tell the sound-server side
    // from the file encoding.
    const double streamsBefore = cpuSeconds();
    const auto streamsWallBefore = std::chrono::steady_clock::now();
    // The backend alone with a callback that drops every buffer, sampled for at most ten seconds.
    auto streams = backend.start({{CaptureStreamKind::systemAudio, monitorName, 44100, 2},
                                  {CaptureStreamKind::microphone, "", 44100, 1}},
                                 {[](CaptureStreamKind, const AudioSampleBuffer&) {}, nullptr});
    // Stays -1, and is printed as such, when the streams could not start.
    double streamsShare = -1;
    if (streams) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(recordSeconds, 10.0)));
        streamsShare =
            100 * (cpuSeconds() - streamsBefore) /
            std::chrono::duration<double>(std::chrono::steady_clock::now() - streamsWallBefore).count();
        (*streams)->stop();
    }
    std::printf("recorded %.1f s of microphone and system audio: %.3f s of CPU (%.2f%% of one core), "
                "%d level readings\n",
                wall, cpu, share, levels.load());
    std::printf("ffmpeg recording the same sources: %.3f s of CPU in %.1f s (%.2f%% of one core)\n",
                reference.cpuSeconds, reference.wallSeconds, referenceShare);
    std::printf("the two streams alone, nothing written: %.2f%% of one core\n", streamsShare);
    // Target 1.2 means ours may cost a fifth more than ffmpeg, e.g. 2.4% against 2.0% is exactly
    // met.
    const double ratio = share / referenceShare;
    std::printf("BENCH capture_cpu_vs_ffmpeg ours=%.2f%% ref=%.2f%% ratio=%.2f target=<=1.2 met=%s\n", share,
                referenceShare, ratio, ratio <= 1.2 ? "yes" : "no");
    // Exits 0 whether or not the target is met; the met field carries the verdict.
    return 0;
}
