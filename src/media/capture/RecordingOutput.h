#pragma once

#include "core/records/RecordedAudioChunk.h"
#include "media/capture/FailedChunk.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace vz {

// What a finished recording hands back.
struct RecordingOutput {
    std::filesystem::path originalAudioURL;                  // the session's "audio.m4a"
    std::optional<std::filesystem::path> normalizedAudioURL; // 16 kHz mono, when it exists
    std::optional<std::filesystem::path> rawCaptureURL;      // never kept: always none
    double duration = 0; // seconds of wall-clock time from the start to the end of the stop
    std::vector<RecordedAudioChunk> chunks; // every chunk finished, by index ascending
    // Chunks that could not be completed, by index ascending; empty when all went well.
    std::vector<FailedChunk> failedChunks;
};

} // namespace vz
