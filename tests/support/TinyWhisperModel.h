#pragma once

#include <filesystem>

namespace vz::test {

// The layer shapes of a generated model; the same on the encoder and decoder side.
struct WhisperModelShape {
    int state = 64;
    int heads = 1;
    int layers = 1;
};
// The shape of the smallest published model ("tiny"): its cost per window is realistic.
inline constexpr WhisperModelShape kTinyPublishedShape{384, 6, 4};

// Writes a whisper ggml model file with random weights, by default in the smallest shapes the
// recogniser accepts (one 64-wide layer each side, English vocabulary size). That one loads in
// well under a second and runs a full transcription on seconds of audio; what it "hears" is
// noise. The same seed and shape always give the same file. Returns false when the file cannot
// be written.
bool writeTinyWhisperModel(const std::filesystem::path& path, unsigned seed = 7,
                           WhisperModelShape shape = {});

} // namespace vz::test
