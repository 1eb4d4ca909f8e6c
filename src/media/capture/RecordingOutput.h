#pragma once

#include "core/records/RecordedAudioChunk.h"
#include "media/capture/FailedChunk.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace vz {

// What a finished recording hands back. After a failed stop it describes what exists and plays
// (a mix or 16 kHz copy that does not decode is removed): then `originalAudioURL` is "audio.m4a"
// if that was made, else the first per-source file (system audio, then microphone), and may name
// no file when nothing was written.
struct RecordingOutput {
    // The file name of a session's mixed recording in its audio folder.
    static constexpr const char* kAudioFilename = "audio.m4a";

    std::filesystem::path originalAudioURL;                  // the session's "audio.m4a"
    std::optional<std::filesystem::path> normalizedAudioURL; // 16 kHz mono, when it exists
    std::optional<std::filesystem::path> rawCaptureURL;      // never kept: always none
    // The per-source whole-recording files, when they exist.
    std::optional<std::filesystem::path> systemAudioURL;
    std::optional<std::filesystem::path> microphoneAudioURL;
    double duration = 0; // seconds of wall-clock time from the start to the end of the stop
    std::vector<RecordedAudioChunk> chunks; // every chunk finished, by index ascending
    // Chunks that could not be completed, by index ascending; empty when all went well.
    std::vector<FailedChunk> failedChunks;
    // Stretches the sound server did not deliver (holes, stalls), filled with silence.
    std::size_t audioGapCount = 0;
    double audioGapSeconds = 0;
    // Buffers an encoder had no room for, written as silence of the same length.
    std::size_t droppedBufferCount = 0;
};

} // namespace vz
