#pragma once

#include "platform/speech/SpeechEngineError.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

namespace vz {

// The speech engine's audio input: any file FFmpeg can decode, as 16 kHz mono floats.
class SpeechAudioLoader {
public:
    static constexpr int kSampleRateHz = 16000;

    // The whole file, all channels summed into one, resampled to 16 kHz.
    static std::expected<std::vector<float>, SpeechEngineError>
    loadMonoSamples(const std::filesystem::path& file);

    // Length in frames divided by the file's own sample rate; none when the file cannot be
    // opened, its rate is not above zero, or the result is not a positive finite number.
    static std::optional<double> durationSeconds(const std::filesystem::path& file);
};

} // namespace vz
