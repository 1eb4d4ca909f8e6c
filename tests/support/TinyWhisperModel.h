#pragma once

#include <filesystem>

namespace vz::test {

// Writes a whisper ggml model file with random weights and the smallest shapes the recogniser
// accepts (one 64-wide layer each side, English vocabulary size). It loads in well under a
// second and runs a full transcription on seconds of audio; what it "hears" is noise. The
// same seed always gives the same file. Returns false when the file cannot be written.
bool writeTinyWhisperModel(const std::filesystem::path& path, unsigned seed = 7);

} // namespace vz::test
