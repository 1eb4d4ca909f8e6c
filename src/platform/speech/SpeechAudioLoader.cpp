#include "platform/speech/SpeechAudioLoader.h"

namespace vz {

std::expected<std::vector<float>, SpeechEngineError>
SpeechAudioLoader::loadMonoSamples(const std::filesystem::path& file) {
    return std::unexpected(SpeechEngineError(SpeechEngineError::Case::audioUnreadable, file.string()));
}

std::optional<double> SpeechAudioLoader::durationSeconds(const std::filesystem::path&) {
    return std::nullopt;
}

} // namespace vz
