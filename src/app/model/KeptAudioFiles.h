#pragma once

#include "media/capture/RecordingOutput.h"
#include "media/capture/RecordingStopFailure.h"

#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace vz {

// What a recording left on disk. Each reads the disk, and all but keptFile decode: not for the
// main thread.

// A file that is there and holds something.
std::optional<std::string> keptFile(const std::optional<std::filesystem::path>& path);

// A file that is there and decodes.
std::optional<std::filesystem::path> playableFile(const std::optional<std::filesystem::path>& path);

// The length of the audio a broken recording kept: the mix's when it plays, else the longest
// source's.
std::optional<double> keptAudioSeconds(const std::optional<std::filesystem::path>& mix,
                                       std::initializer_list<std::optional<std::filesystem::path>> sources);

// The same for what a stop gave back, whole or partial.
std::optional<double> keptAudioSeconds(const std::expected<RecordingOutput, RecordingStopFailure>& stopped);

} // namespace vz
