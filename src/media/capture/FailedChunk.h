#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vz {

// A chunk of a recording that could not be completed. Its audio is still in the session's
// whole-recording files; whatever files of the chunk itself exist are kept and listed here.
struct FailedChunk {
    std::int64_t index = 0;
    double startOffset = 0; // seconds from the start of the recording
    double duration = 0;    // seconds
    std::string reason;     // an English sentence
    std::vector<std::filesystem::path> keptFiles;

    friend bool operator==(const FailedChunk&, const FailedChunk&) = default;
};

} // namespace vz
