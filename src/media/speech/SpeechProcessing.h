#pragma once

#include "core/records/TranscriptDocument.h"
#include "core/base/Uuid.h"
#include "media/speech/SpeechProcessingFailure.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace vz {

// Turns recorded audio into transcripts with speaker labels. Calls block and may overlap; a stop
// requested through the token ends a call within about a second with
// `SpeechEngineError::Case::cancelled`.
class SpeechProcessing {
public:
    virtual ~SpeechProcessing() = default;

    // Transcribes and diarizes one file; every time in the result is shifted by `startOffset`
    // seconds, the file's position in the recording.
    virtual std::expected<TranscriptDocument, SpeechProcessingFailure>
    transcribeAndDiarize(const std::filesystem::path& audioFile, const Uuid& sessionID,
                         const std::optional<std::string>& languageHint, double startOffset,
                         std::stop_token stop = {}) = 0;

    // Re-labels a finished (merged) transcript from one diarization of the whole recording.
    virtual std::expected<TranscriptDocument, SpeechProcessingFailure>
    relabelSpeakers(const TranscriptDocument& document, const std::filesystem::path& fullAudioFile,
                    std::stop_token stop = {}) = 0;
};

} // namespace vz
