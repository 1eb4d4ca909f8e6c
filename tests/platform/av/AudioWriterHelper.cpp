// Writes a 440 Hz stereo tone through AudioSampleBufferFileWriter from a process of its own.
//   tone <file> <max seconds>    real-time pace, prints "appended <seconds>" every 100 ms
//   limited <file> <max bytes>   no pacing, under a file-size limit; prints the finish outcome
#include "platform/av/AudioSampleBufferFileWriter.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

// Builds one buffer of interleaved stereo float samples at 48 kHz, starting at the absolute frame
// firstFrame. Consecutive buffers therefore continue the sine with no phase jump, and each is
// stamped firstFrame / 48000 seconds; for example, firstFrame 4800 gives 0.1 s.
vz::AudioSampleBuffer toneBuffer(std::size_t firstFrame, std::size_t frames) {
    vz::AudioSampleBuffer buffer;
    buffer.sampleRateHz = 48000;
    buffer.channels = 2;
    buffer.sampleFormat = vz::AudioSampleBuffer::SampleFormat::f32;
    buffer.presentationTimeSeconds = static_cast<double>(firstFrame) / 48000;
    // Two channels of 4-byte floats per frame, so 480 frames take 3840 bytes.
    buffer.bytes.resize(frames * 2 * sizeof(float));
    auto* samples = reinterpret_cast<float*>(buffer.bytes.data());
    for (std::size_t i = 0; i < frames; ++i) {
        // Half amplitude, with the same value written to both channels of the frame.
        const auto value = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(firstFrame + i) / 48000));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    return buffer;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s tone|limited <file> <limit>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    constexpr std::size_t kFramesPerBuffer = 480; // 10 ms

    if (mode == "tone") {
        const double maxSeconds = std::stod(argv[3]);
        vz::AudioSampleBufferFileWriter writer(argv[2], "System audio");
        const auto start = std::chrono::steady_clock::now();
        std::size_t written = 0;
        // The check runs before each append, so writing stops at the first multiple of 480 frames
        // at or past maxSeconds; 1.0 gives exactly 48000 frames in 100 buffers.
        for (int i = 0; static_cast<double>(written) / 48000 < maxSeconds; ++i) {
            writer.append(toneBuffer(written, kFramesPerBuffer));
            written += kFramesPerBuffer;
            // Every tenth buffer is 4800 frames, so a line is printed for each 100 ms of audio.
            if (i % 10 == 9) {
                std::printf("appended %.3f\n", static_cast<double>(written) / 48000);
                std::fflush(stdout);
            }
            // Sleeps until wall time matches the audio written so far, measured from start rather
            // than from the last wake-up, so late wake-ups do not add up; after one buffer the
            // target is 10000 µs.
            std::this_thread::sleep_until(start + std::chrono::microseconds(written * 1'000'000 / 48000));
        }
        return writer.finish() ? 0 : 1;
    }
    if (mode == "limited") {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG instead
        // Soft and hard limits both come from the same argument, parsed twice.
        const rlimit limit{static_cast<rlim_t>(std::stoll(argv[3])),
                           static_cast<rlim_t>(std::stoll(argv[3]))};
        setrlimit(RLIMIT_FSIZE, &limit);
        vz::AudioSampleBufferFileWriter writer(argv[2], "System chunk 4", false);
        // 1000 buffers, 10 s of audio, are appended regardless of any append failing once the size
        // limit is reached.
        for (std::size_t written = 0; written < 48000 * 10; written += kFramesPerBuffer) {
            writer.append(toneBuffer(written, kFramesPerBuffer));
        }
        const auto first = writer.finish();
        // A second finish on the same writer is printed too, so the caller sees what a repeated
        // finish reports.
        const auto second = writer.finish();
        std::printf("%s\n%s\n", first ? "finished" : first.error().description().c_str(),
                    second ? "finished" : second.error().description().c_str());
        // Exit 3 marks a failed first finish, apart from 2 for bad usage.
        return first ? 0 : 3;
    }
    return 2;
}
