/*
 * Wraps the decoder for the speech engine: a file as mono 16 kHz samples, or its duration.
 */
#include "platform/speech/SpeechAudioLoader.h"

#include "platform/av/AudioFileDecoder.h"

namespace vz {

std::expected<std::vector<float>, SpeechEngineError>
SpeechAudioLoader::loadMonoSamples(const std::filesystem::path& file) {
    auto samples = AudioFileDecoder::readAll(file, kSampleRateHz, AudioFileDecoder::ChannelMix::sumToMono);
    if (!samples) {
        // A decoding failure becomes an audioUnreadable error carrying the decoder's description.
        return std::unexpected(
            SpeechEngineError(SpeechEngineError::Case::audioUnreadable, samples.error().description()));
    }
    return std::move(*samples);
}

std::optional<double> SpeechAudioLoader::durationSeconds(const std::filesystem::path& file) {
    return AudioFileDecoder::durationSeconds(file);
}

} // namespace vz
