// Audio file figures:
//  - the AAC writer's encode speed for 48 kHz stereo, in multiples of real time;
//  - the waveform of a 2-hour 48 kHz stereo AAC file (made here by the writer) in 96 levels,
//    timed beside `ffmpeg -v quiet -i FILE -f null -` on the same file, and the analyser's peak
//    memory growth, measured in a fresh process of its own.
//
// Usage: bench_audio_files [--keep DIR]   (DIR keeps the 2-hour file between runs)
#include "media/levels/AudioWaveformAnalyzer.h"
#include "platform/av/AudioSampleBufferFileWriter.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRateHz = 48000;
constexpr double kLongFileSeconds = 2 * 3600;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ten seconds of two voices that come and go over a little noise, different on each side,
// cut into 10 ms buffers and replayed in a loop.
std::vector<vz::AudioSampleBuffer> patternBuffers() {
    constexpr int kFrames = 10 * kRateHz;
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> noise(-0.02F, 0.02F);
    std::vector<float> samples(static_cast<std::size_t>(kFrames) * 2);
    for (int i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRateHz;
        const double envelopeA = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 0.3 * t);
        const double envelopeB = 0.5 + 0.5 * std::cos(2 * std::numbers::pi * 0.2 * t);
        const double voiceA = envelopeA * (0.3 * std::sin(2 * std::numbers::pi * 180 * t) +
                                           0.1 * std::sin(2 * std::numbers::pi * 540 * t));
        const double voiceB = envelopeB * (0.25 * std::sin(2 * std::numbers::pi * 260 * t) +
                                           0.08 * std::sin(2 * std::numbers::pi * 1300 * t));
        samples[2 * static_cast<std::size_t>(i)] = static_cast<float>(voiceA + 0.4 * voiceB) + noise(random);
        samples[2 * static_cast<std::size_t>(i) + 1] =
            static_cast<float>(0.4 * voiceA + voiceB) + noise(random);
    }
    std::vector<vz::AudioSampleBuffer> buffers;
    constexpr std::size_t kFramesPerBuffer = kRateHz / 100;
    for (std::size_t frame = 0; frame < static_cast<std::size_t>(kFrames); frame += kFramesPerBuffer) {
        vz::AudioSampleBuffer buffer;
        buffer.sampleRateHz = kRateHz;
        buffer.channels = 2;
        buffer.sampleFormat = vz::AudioSampleBuffer::SampleFormat::f32;
        buffer.bytes.resize(kFramesPerBuffer * 2 * sizeof(float));
        std::memcpy(buffer.bytes.data(), samples.data() + frame * 2, buffer.bytes.size());
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Writes `seconds` of the pattern; returns the processor time it took (every thread of the
// process, so the caller's copying counts too), or none on failure. Processor time rather than
// wall time keeps the figure honest on a busy machine.
std::optional<double> writePattern(const std::filesystem::path& file, double seconds,
                                   const std::vector<vz::AudioSampleBuffer>& pattern) {
    vz::AudioSampleBufferFileWriter writer(file, "Bench", false);
    const auto buffers = static_cast<std::size_t>(std::llround(seconds * 100));
    const double start = processCpuSeconds();
    for (std::size_t i = 0; i < buffers; ++i) {
        writer.append(pattern[i % pattern.size()]);
    }
    const auto finished = writer.finish();
    const double elapsed = processCpuSeconds() - start;
    if (!finished) {
        std::fprintf(stderr, "writing %s failed: %s\n", file.c_str(), finished.error().description().c_str());
        return std::nullopt;
    }
    return elapsed;
}

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
        }
    }
    return -1;
}

struct Spawned {
    int exitCode = -1;
    double seconds = 0;
    std::string output;
};

Spawned spawnAndWait(const std::vector<std::string>& arguments, bool captureOutput) {
    Spawned result;
    int ends[2] = {-1, -1};
    if (captureOutput && ::pipe(ends) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (captureOutput) {
        ::close(ends[1]);
    }
    if (spawned != 0) {
        if (captureOutput) {
            ::close(ends[0]);
        }
        return result;
    }
    if (captureOutput) {
        char chunk[4096];
        ssize_t count = 0;
        while ((count = ::read(ends[0], chunk, sizeof chunk)) > 0) {
            result.output.append(chunk, static_cast<std::size_t>(count));
        }
        ::close(ends[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.seconds = secondsSince(start);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void printLine(const char* name, double ours, const std::string& ref, const std::string& ratio,
               const char* target, bool met) {
    std::printf("BENCH %s ours=%.3f ref=%s ratio=%s target=%s met=%s\n", name, ours, ref.c_str(),
                ratio.c_str(), target, met ? "yes" : "no");
}

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Child mode: analyse one file and report the time and the growth of the peak resident size.
int analyse(const char* file) {
    const long before = statusKilobytes("VmRSS");
    const auto start = Clock::now();
    const auto levels = vz::AudioWaveformAnalyzer().levels(file, 96);
    const double seconds = secondsSince(start);
    const long peak = statusKilobytes("VmHWM");
    if (!levels || levels->size() != 96) {
        std::fprintf(stderr, "analysis failed: %s\n",
                     levels ? "wrong count" : levels.error().description().c_str());
        return 1;
    }
    std::printf("%.6f %ld\n", seconds, peak - before);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--analyse") == 0) {
        return analyse(argv[2]);
    }
    std::filesystem::path folder;
    bool keep = false;
    if (argc == 3 && std::strcmp(argv[1], "--keep") == 0) {
        folder = argv[2];
        keep = true;
        std::filesystem::create_directories(folder);
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "vz-bench-audio-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
    }
    // The temporary folder goes on every way out, failures included.
    struct RemoveFolder {
        std::filesystem::path folder;
        ~RemoveFolder() {
            if (!folder.empty()) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        }
    } removeFolder{keep ? std::filesystem::path() : folder};
    const auto pattern = patternBuffers();
    int status = 0;

    // Encode speed on ten minutes of audio: audio seconds per second of processor time.
    {
        constexpr double kSeconds = 600;
        const auto elapsed = writePattern(folder / "encode-speed.m4a", kSeconds, pattern);
        std::filesystem::remove(folder / "encode-speed.m4a");
        if (!elapsed) {
            return 1;
        }
        const double speed = kSeconds / *elapsed;
        printLine("aac_writer_realtime_factor_48k_stereo_per_cpu_second", speed, "-", "-", ">=100x",
                  speed >= 100);
    }

    const auto longFile = folder / "two-hours.m4a";
    if (!keep || !std::filesystem::exists(longFile)) {
        std::fprintf(stderr, "writing a 2-hour 48 kHz stereo AAC file...\n");
        if (!writePattern(longFile, kLongFileSeconds, pattern)) {
            return 1;
        }
    }

    // Warm the page cache once so neither side pays for the first read from disk.
    (void)spawnAndWait({"ffmpeg", "-v", "quiet", "-i", longFile.string(), "-f", "null", "-"}, false);
    const Spawned reference =
        spawnAndWait({"ffmpeg", "-v", "quiet", "-i", longFile.string(), "-f", "null", "-"}, false);
    const Spawned ours = spawnAndWait({"/proc/self/exe", "--analyse", longFile.string()}, true);
    double oursSeconds = 0;
    long growthKilobytes = 0;
    if (reference.exitCode != 0 || ours.exitCode != 0 ||
        std::sscanf(ours.output.c_str(), "%lf %ld", &oursSeconds, &growthKilobytes) != 2) {
        std::fprintf(stderr, "a run failed: ffmpeg exit %d, analyser exit %d\n", reference.exitCode,
                     ours.exitCode);
        status = 1;
    } else {
        const double ratio = oursSeconds / reference.seconds;
        printLine("waveform_96_levels_2h_48k_stereo_aac_seconds", oursSeconds, number(reference.seconds),
                  number(ratio), "<=ffmpeg_null_decode", ratio <= 1.0);
        const double growthMegabytes = static_cast<double>(growthKilobytes) / 1024;
        printLine("waveform_peak_rss_growth_mb", growthMegabytes, "-", "-", "<32", growthMegabytes < 32);
    }

    return status;
}
