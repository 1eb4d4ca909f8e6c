#pragma once

#include "platform/speech/DecodingOptions.h"
#include "platform/speech/SpeechEngineError.h"
#include "platform/speech/TranscriptionResult.h"

#include <expected>
#include <string>
#include <vector>

namespace vz {

// A loaded recogniser. Shared by every caller; calls may overlap.
class WhisperTranscribing {
public:
    virtual ~WhisperTranscribing() = default;

    // Recognises the audio file at `audioPath`; one result per voice-activity chunk.
    virtual std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribe(const std::string& audioPath, const DecodingOptions& decodeOptions) const = 0;
};

} // namespace vz
