#pragma once

#include "core/text/AppLanguage.h"
#include "media/speech/SpeakerDiarizationPayload.h"
#include "platform/speech/DiarizationOutput.h"
#include "platform/speech/SpeechEngineError.h"
#include "platform/speech/TranscriptionResult.h"

#include <expected>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace vz {

// A loaded diarizer. Shared by every caller; calls may overlap. Diarizing comes in two steps so
// that the long one, finding the speaker turns, can run while the words are still being
// recognised; only the short attribution step needs them.
class SpeakerDiarizing {
public:
    virtual ~SpeakerDiarizing() = default;

    // The speaker turns of 16 kHz mono samples. A stop requested through the token ends the call
    // with `SpeechEngineError::Case::cancelled`.
    virtual std::expected<DiarizationOutput, SpeechEngineError>
    diarizeSamples(std::span<const float> audioArray, std::stop_token stop = {}) const = 0;

    // Attributes the recognised words to those turns, labels the turns in `language` and writes
    // the RTTM lines, in which `fileName` identifies the audio.
    virtual SpeakerDiarizationPayload attribute(const DiarizationOutput& turns,
                                                const std::vector<TranscriptionResult>& transcription,
                                                const std::string& fileName, AppLanguage language) const = 0;

    // Both steps, with labels in the system's language read once.
    std::expected<SpeakerDiarizationPayload, SpeechEngineError>
    diarizeAudio(const std::vector<float>& audioArray, const std::vector<TranscriptionResult>& transcription,
                 const std::string& fileName, std::stop_token stop = {}) const {
        auto turns = diarizeSamples(audioArray, stop);
        if (!turns) {
            return std::unexpected(turns.error());
        }
        return attribute(*turns, transcription, fileName, preferredAppLanguage(systemPreferredLanguages()));
    }
};

} // namespace vz
