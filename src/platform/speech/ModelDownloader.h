#pragma once

#include "platform/speech/SpeechEngineError.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace vz {

// Fetches a model file over HTTP(S) with libcurl into a cache, never leaving a half-written file
// under the final name or even in the final folder: bytes go to a part file ("<destination>.part"
// unless the caller names another place on the same file system), an interrupted transfer resumes
// from what that file holds (also in a later call), and only a file that passes every check is
// renamed into place, its folder created at that moment. A file that fails a check is deleted so
// the next attempt starts clean. A body that grows past the expected size (or past a hard cap when
// no size is known) is cut off at once and its part file deleted, so a wrong or hostile server
// cannot fill the disk.
class ModelDownloader {
public:
    // Above any whisper model file (the largest, unquantised, is about 3.1 GB).
    static constexpr std::int64_t kDefaultMaxSizeBytes = std::int64_t(4) << 30;

    struct Expectation {
        std::optional<std::int64_t> sizeBytes;
        std::int64_t maxSizeBytes = kDefaultMaxSizeBytes; // the cap when `sizeBytes` is not known
        std::optional<std::string> sha256Hex;             // lower-case
        std::optional<std::string> sha1Hex;               // lower-case; for files published with SHA-1 only
        bool wholeWhisperModel = true;                    // the ggml structure check
    };
    // Bytes held so far (including a resumed part) and the total when the server says it.
    using Progress = std::function<void(std::int64_t received, std::optional<std::int64_t> total)>;

    static std::expected<void, SpeechEngineError>
    download(const std::string& url, const std::filesystem::path& destination, const Expectation& expectation,
             const Progress& progress = {}, std::stop_token stop = {}, int attempts = 3,
             std::optional<std::filesystem::path> partialFile = std::nullopt);
};

} // namespace vz
