#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vz {

// One packet of captured audio: interleaved samples with the format they came in and, when the
// source knows it, the presentation time of the first frame on the recording's sample clock.
struct AudioSampleBuffer {
    enum class SampleFormat {
        s16,   // signed 16-bit integers, native byte order
        f32,   // 32-bit floats in [-1, 1], native byte order
        other, // anything a writer cannot take
    };

    std::optional<double> presentationTimeSeconds;
    double sampleRateHz = 0;
    int channels = 0;
    SampleFormat sampleFormat = SampleFormat::other;
    std::vector<std::uint8_t> bytes; // interleaved frames

    std::size_t bytesPerSample() const {
        switch (sampleFormat) {
        case SampleFormat::s16:
            return 2;
        case SampleFormat::f32:
            return 4;
        case SampleFormat::other:
            break;
        }
        return 0;
    }

    std::size_t frameCount() const {
        const std::size_t frameBytes =
            bytesPerSample() * static_cast<std::size_t>(channels > 0 ? channels : 0);
        return frameBytes == 0 ? 0 : bytes.size() / frameBytes;
    }

    double durationSeconds() const {
        return sampleRateHz > 0 ? static_cast<double>(frameCount()) / sampleRateHz : 0;
    }
};

} // namespace vz
