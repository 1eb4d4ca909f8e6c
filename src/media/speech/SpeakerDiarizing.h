#pragma once

#include "media/speech/SpeakerDiarizationPayload.h"
#include "platform/speech/SpeechEngineError.h"
#include "platform/speech/TranscriptionResult.h"

#include <expected>
#include <string>
#include <vector>

namespace vz {

// A loaded diarizer. Shared by every caller; calls may overlap.
class SpeakerDiarizing {
public:
    virtual ~SpeakerDiarizing() = default;

    // Diarizes 16 kHz mono samples and attributes the recognised words to the speakers found.
    // `fileName` identifies the audio in the RTTM lines.
    virtual std::expected<SpeakerDiarizationPayload, SpeechEngineError>
    diarizeAudio(const std::vector<float>& audioArray, const std::vector<TranscriptionResult>& transcription,
                 const std::string& fileName) const = 0;
};

} // namespace vz
