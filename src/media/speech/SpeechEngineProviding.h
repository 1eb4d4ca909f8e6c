#pragma once

#include "media/speech/SpeakerDiarizing.h"
#include "media/speech/WhisperTranscribing.h"

#include <expected>
#include <memory>
#include <stop_token>
#include <string>

namespace vz {

// Hands out the shared speech engines, loading each on first request. Both calls block until the
// engine is loaded (or its load failed) and may be made from any thread. A caller whose stop is
// requested stops waiting at once with `SpeechEngineError::Case::cancelled`; the load itself goes
// on as long as another caller still waits for it.
class SpeechEngineProviding {
public:
    virtual ~SpeechEngineProviding() = default;

    virtual std::expected<std::shared_ptr<const WhisperTranscribing>, SpeechEngineError>
    whisperTranscriber(const std::string& modelName, std::stop_token stop = {}) = 0;

    virtual std::expected<std::shared_ptr<const SpeakerDiarizing>, SpeechEngineError>
    speakerDiarizer(std::stop_token stop = {}) = 0;
};

} // namespace vz
