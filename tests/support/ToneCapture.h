#pragma once

// Header-only: only tests that link the platform layer include it.
#include "platform/av/AudioSampleBufferFileWriter.h"
#include "support/AudioFixtures.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace vz::test {

// Writes `seconds` of a stereo 48 kHz tone the way the capture writes its files: fragmented AAC,
// fed in 10-ms buffers. Returns whether the writer finished without an error.
inline bool writeToneCapture(const std::filesystem::path& file, double seconds, double frequencyHz = 440) {
    const auto tone = sineTone(frequencyHz, 0.4, 48000, 2, seconds);
    AudioSampleBufferFileWriter writer(file, "Test", false);
    for (std::size_t frame = 0; frame * 2 < tone.size(); frame += 480) {
        AudioSampleBuffer buffer;
        buffer.sampleRateHz = 48000;
        buffer.channels = 2;
        buffer.sampleFormat = AudioSampleBuffer::SampleFormat::f32;
        const std::size_t count = std::min<std::size_t>(480, tone.size() / 2 - frame);
        buffer.bytes.resize(count * 2 * sizeof(float));
        std::memcpy(buffer.bytes.data(), tone.data() + frame * 2, buffer.bytes.size());
        writer.append(buffer);
    }
    return writer.finish().has_value();
}

} // namespace vz::test
