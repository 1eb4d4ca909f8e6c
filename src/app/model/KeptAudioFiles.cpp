#include "app/model/KeptAudioFiles.h"

#include "platform/av/AudioFileDecoder.h"

#include <algorithm>

namespace vz {

std::optional<std::string> keptFile(const std::optional<std::filesystem::path>& path) {
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error) ||
        std::filesystem::file_size(*path, error) == 0 || error) {
        return std::nullopt;
    }
    return path->string();
}

std::optional<std::filesystem::path> playableFile(const std::optional<std::filesystem::path>& path) {
    if (keptFile(path) && AudioFileDecoder::durationSeconds(*path)) {
        return path;
    }
    return std::nullopt;
}

std::optional<double> keptAudioSeconds(const std::optional<std::filesystem::path>& mix,
                                       std::initializer_list<std::optional<std::filesystem::path>> sources) {
    const auto isSource = [&](const std::filesystem::path& path) {
        return std::any_of(sources.begin(), sources.end(),
                           [&](const auto& source) { return source == path; });
    };
    if (mix && !isSource(*mix)) {
        if (auto seconds = AudioFileDecoder::durationSeconds(*mix)) {
            return seconds;
        }
    }
    std::optional<double> longest;
    for (const auto& source : sources) {
        if (auto seconds = source ? AudioFileDecoder::durationSeconds(*source) : std::nullopt) {
            longest = std::max(longest.value_or(0.0), *seconds);
        }
    }
    return longest;
}

std::optional<double> keptAudioSeconds(const std::expected<RecordingOutput, RecordingStopFailure>& stopped) {
    const RecordingOutput* output = stopped                   ? &*stopped
                                    : stopped.error().partial ? &*stopped.error().partial
                                                              : nullptr;
    if (output == nullptr) {
        return std::nullopt;
    }
    return keptAudioSeconds(output->originalAudioURL.empty() ? std::nullopt
                                                             : std::optional(output->originalAudioURL),
                            {output->systemAudioURL, output->microphoneAudioURL});
}

} // namespace vz
