#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vz::test {

// Interleaved sine tone, the same on every channel.
std::vector<float> sineTone(double frequencyHz, double amplitude, int sampleRateHz, int channels,
                            double seconds);

enum class WavSampleFormat { s16, f32 };

// Writes a plain WAV file (PCM 16-bit or IEEE float) from interleaved samples.
void writeWav(const std::filesystem::path& path, std::span<const float> interleaved, int sampleRateHz,
              int channels, WavSampleFormat format = WavSampleFormat::s16);

// Root mean square of samples [begin, end) of one channel of interleaved audio.
double channelRms(std::span<const float> interleaved, int channels, int channel, std::size_t beginFrame,
                  std::size_t endFrame);

// Frequency of a tone on one channel, from its upward zero crossings over [begin, end).
double estimatedFrequencyHz(std::span<const float> interleaved, int channels, int channel, int sampleRateHz,
                            std::size_t beginFrame, std::size_t endFrame);

struct ProgramOutput {
    int exitCode = -1;
    std::string stdout;
};

// Runs a program (looked up on PATH) with arguments, collecting its standard output; standard
// error is discarded.
ProgramOutput runProgram(const std::vector<std::string>& arguments);

// ffprobe's value for one entry, e.g. probeEntry(file, "stream=sample_rate"); none when ffprobe fails.
std::optional<std::string> probeEntry(const std::filesystem::path& file, const std::string& entry);

} // namespace vz::test
