#pragma once

#include "media/speech/SpeakerDiarizing.h"
#include "media/speech/WhisperTranscribing.h"

#include <expected>
#include <memory>
#include <string>

namespace vz {

// Hands out the shared speech engines, loading each on first request. Both calls block until the
// engine is loaded (or its load failed) and may be made from any thread.
class SpeechEngineProviding {
public:
    virtual ~SpeechEngineProviding() = default;

    virtual std::expected<std::shared_ptr<const WhisperTranscribing>, SpeechEngineError>
    whisperTranscriber(const std::string& modelName) = 0;

    virtual std::expected<std::shared_ptr<const SpeakerDiarizing>, SpeechEngineError> speakerDiarizer() = 0;
};

} // namespace vz
