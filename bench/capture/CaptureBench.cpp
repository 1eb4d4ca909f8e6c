// Records microphone and system audio for 30 seconds while speech plays into both, and prints
// the CPU time this process spent in that time as a share of one core. The sound server, the
// speech players and ffmpeg are other processes and are not counted.
#include "core/library/FileStore.h"
#include "core/process/SystemProcessRunner.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "platform/pulse/PulseCaptureBackend.h"
#include "support/HeadlessSoundServer.h"
#include "support/TempDir.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    using namespace vz;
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
    LinuxAudioCaptureService service(*store, FFmpegAudioTool(std::make_shared<SystemProcessRunner>()));
    std::atomic<int> levels{0};

    test::SpeechPlayer speakers(*server, test::HeadlessSoundServer::kSpeakerSink);
    test::SpeechPlayer microphone(*server, test::HeadlessSoundServer::kMicrophoneFeedSink);

    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    auto started = service.start(
        Uuid::generate(), SourceMode::microphoneAndSystem, std::nullopt, [&](double) { ++levels; },
        [](const RecordedAudioChunk&) {});
    if (!started) {
        std::fprintf(stderr, "bench_capture: %s\n", started.error().description().c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(recordSeconds));
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();

    auto output = service.stop();
    if (!output) {
        std::fprintf(stderr, "bench_capture: %s\n", output.error().description().c_str());
        return 1;
    }
    const double share = 100 * cpu / wall;

    // For the reader: the same two streams with nothing written, to tell the sound-server side
    // from the file encoding.
    PulseCaptureBackend backend;
    const auto monitor = backend.systemAudioSourceName();
    const double streamsBefore = cpuSeconds();
    const auto streamsWallBefore = std::chrono::steady_clock::now();
    auto streams =
        backend.start({{CaptureStreamKind::systemAudio, monitor && *monitor ? **monitor : "", 44100, 2},
                       {CaptureStreamKind::microphone, "", 44100, 1}},
                      {[](CaptureStreamKind, const AudioSampleBuffer&) {}, nullptr});
    double streamsShare = -1;
    if (streams) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(recordSeconds, 10.0)));
        streamsShare =
            100 * (cpuSeconds() - streamsBefore) /
            std::chrono::duration<double>(std::chrono::steady_clock::now() - streamsWallBefore).count();
        (*streams)->stop();
    }
    std::printf("recorded %.1f s of microphone and system audio: %.3f s of CPU, %d level readings\n", wall,
                cpu, levels.load());
    std::printf("the two streams alone, nothing written: %.2f%% of one core\n", streamsShare);
    std::printf("BENCH capture_cpu_share ours=%.2f%% ref=- ratio=- target=<=2%% met=%s\n", share,
                share <= 2 ? "yes" : "no");
    return 0;
}
