/*
 * Test helpers that make interleaved float audio, write it to a WAV file, measure one channel's
 * level and pitch, and run outside programs to inspect the files a test produces. A frame holds
 * one sample per channel, so frame i of channel c sits at index i*channels+c in each buffer here.
 * runProgram starts a process and collects its standard output through a pipe, and probeEntry
 * builds on it to ask ffprobe for one field of the first audio stream.
 */
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <numbers>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed to posix_spawnp so the child inherits the test's variables such
// as PATH.
extern char** environ;

namespace vz::test {

std::vector<float> sineTone(double frequencyHz, double amplitude, int sampleRateHz, int channels,
                            double seconds) {
    // Frames are rounded, not truncated: 0.5 s at 44100 Hz gives 22050 frames, and the buffer
    // holds frames*channels samples.
    const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRateHz));
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * frequencyHz * static_cast<double>(i) / sampleRateHz));
        for (int c = 0; c < channels; ++c) {
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = value;
        }
    }
    return samples;
}

namespace {

// Appends the low `bytes` bytes of value, least significant first, which is the little-endian
// order WAV fields use; put(s, 0x1234, 2) appends 0x34 then 0x12.
void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

} // namespace

void writeWav(const std::filesystem::path& path, std::span<const float> interleaved, int sampleRateHz,
              int channels, WavSampleFormat format) {
    const int bytesPerSample = format == WavSampleFormat::s16 ? 2 : 4;
    std::string data;
    data.reserve(interleaved.size() * static_cast<std::size_t>(bytesPerSample));
    for (float sample : interleaved) {
        if (format == WavSampleFormat::s16) {
            // Out-of-range samples are clamped before scaling by 32767, so 1.5 becomes 32767 and
            // -1 becomes -32767.
            const auto value =
                static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0F, 1.0F) * 32767.0F));
            put(data, static_cast<std::uint16_t>(value), 2);
        } else {
            std::uint32_t bits = 0;
            // Float samples are stored as their raw 32-bit pattern; memcpy copies the bits without
            // breaking aliasing rules.
            std::memcpy(&bits, &sample, 4);
            put(data, bits, 4);
        }
    }
    std::string file = "RIFF";
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk header and body
    // (8+16) and the data chunk header (8) make 36, plus the sample bytes.
    put(file, static_cast<std::uint32_t>(36 + data.size()), 4);
    file += "WAVEfmt ";
    put(file, 16, 4);
    // Format tag 1 means integer PCM and 3 means IEEE float.
    put(file, format == WavSampleFormat::s16 ? 1 : 3, 2);
    put(file, static_cast<std::uint32_t>(channels), 2);
    put(file, static_cast<std::uint32_t>(sampleRateHz), 4);
    // For 48000 Hz stereo s16 the byte rate is 192000 and the block align is 4 bytes per frame.
    put(file, static_cast<std::uint32_t>(sampleRateHz * channels * bytesPerSample), 4);
    put(file, static_cast<std::uint32_t>(channels * bytesPerSample), 2);
    put(file, static_cast<std::uint32_t>(8 * bytesPerSample), 2);
    file += "data";
    put(file, static_cast<std::uint32_t>(data.size()), 4);
    file += data;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

double channelRms(std::span<const float> interleaved, int channels, int channel, std::size_t beginFrame,
                  std::size_t endFrame) {
    const auto stride = static_cast<std::size_t>(channels);
    // The end is clamped to the whole frames present, and an empty or inverted range returns 0
    // instead of dividing by zero.
    endFrame = std::min(endFrame, interleaved.size() / stride);
    if (endFrame <= beginFrame) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = beginFrame; i < endFrame; ++i) {
        const double value = interleaved[i * stride + static_cast<std::size_t>(channel)];
        sum += value * value;
    }
    return std::sqrt(sum / static_cast<double>(endFrame - beginFrame));
}

double estimatedFrequencyHz(std::span<const float> interleaved, int channels, int channel, int sampleRateHz,
                            std::size_t beginFrame, std::size_t endFrame) {
    const auto stride = static_cast<std::size_t>(channels);
    endFrame = std::min(endFrame, interleaved.size() / stride);
    std::optional<std::size_t> first;
    std::size_t last = 0;
    int crossings = 0;
    // Only upward crossings count. The first one marks a start and each later one closes a period,
    // so at 8000 Hz, crossings at frames 40, 120 and 200 give 2*8000/160 = 100 Hz.
    for (std::size_t i = beginFrame + 1; i < endFrame; ++i) {
        const float before = interleaved[(i - 1) * stride + static_cast<std::size_t>(channel)];
        const float now = interleaved[i * stride + static_cast<std::size_t>(channel)];
        if (before < 0 && now >= 0) {
            if (!first) {
                first = i;
            } else {
                ++crossings;
            }
            last = i;
        }
    }
    // With fewer than two crossings there is no full period, so 0 is returned.
    if (!first || crossings == 0) {
        return 0;
    }
    return crossings * static_cast<double>(sampleRateHz) / static_cast<double>(last - *first);
}

ProgramOutput runProgram(const std::vector<std::string>& arguments) {
    ProgramOutput result;
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copy on stdout survives exec.
    // If the pipe cannot be made, exitCode stays -1.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned == 0) {
        char chunk[65536];
        ssize_t count = 0;
        while ((count = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
            result.stdout.append(chunk, static_cast<std::size_t>(count));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal reports -1, and so does one that could not be spawned.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(pipeEnds[0]);
    return result;
}

std::optional<std::string> probeEntry(const std::filesystem::path& file, const std::string& entry) {
    // With no wrappers or keys, ffprobe prints the bare value; the trailing newline is trimmed
    // below.
    const auto output = runProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                    entry, "-of", "default=noprint_wrappers=1:nokey=1", file.string()});
    if (output.exitCode != 0) {
        return std::nullopt;
    }
    std::string value = output.stdout;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
        value.pop_back();
    }
    return value;
}

} // namespace vz::test
