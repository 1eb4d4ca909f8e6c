#pragma once

#include "platform/av/AudioDecodeError.h"

#include <expected>
#include <filesystem>
#include <stop_token>
#include <vector>

namespace vz {

// Reduces an audio file to a fixed number of bars in 0...1 for the waveform of a stored
// recording. The file is read once, front to back; only a block of samples is held at a time.
// The call blocks: run it off the interface thread.
class AudioWaveformAnalyzer {
public:
    static constexpr double kFlatLevel = 0.04;   // a file with nothing to show
    static constexpr double kPeakLevel = 0.88;   // where the loudest bucket lands
    static constexpr double kQuietLevel = 0.045; // the lowest bar of a file with sound

    std::expected<std::vector<double>, AudioDecodeError>
    levels(const std::filesystem::path& file, int targetCount, std::stop_token stopToken = {}) const;
};

} // namespace vz
