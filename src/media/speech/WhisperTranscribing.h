#pragma once

#include "platform/speech/DecodingOptions.h"
#include "platform/speech/SpeechEngineError.h"
#include "platform/speech/TranscriptionResult.h"

#include <expected>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace vz {

// A loaded recogniser. Shared by every caller; calls may overlap. A stop requested through the
// token ends a call with `SpeechEngineError::Case::cancelled`.
class WhisperTranscribing {
public:
    virtual ~WhisperTranscribing() = default;

    // Recognises the audio file at `audioPath`; one result per voice-activity chunk.
    virtual std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribe(const std::string& audioPath, const DecodingOptions& decodeOptions,
               std::stop_token stop = {}) const = 0;

    // The same for audio already decoded to 16 kHz mono, so a caller that needs the samples
    // anyway decodes the file only once.
    virtual std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribeSamples(std::span<const float> audioArray, const DecodingOptions& decodeOptions,
                      std::stop_token stop = {}) const = 0;
};

} // namespace vz
