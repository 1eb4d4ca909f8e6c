/*
 * Adapts a diarization engine for the speech processor. diarizeSamples passes samples straight to
 * the engine; payloadFor combines the engine's turns with the recognition results into word
 * attribution, a labelled turn timeline and RTTM text. The overload without a language reads the
 * system's language once and forwards it.
 */
#include "media/speech/SpeakerDiarizer.h"

#include "media/speech/LocalSpeechProcessor.h"
#include "platform/speech/SpeakerAttribution.h"

namespace vz {

std::expected<DiarizationOutput, SpeechEngineError>
SpeakerDiarizer::diarizeSamples(std::span<const float> audioArray, std::stop_token stop) const {
    return m_engine->diarize(audioArray, std::move(stop));
}

SpeakerDiarizationPayload SpeakerDiarizer::payloadFor(const DiarizationOutput& result,
                                                      const std::vector<TranscriptionResult>& transcription,
                                                      const std::string& fileName) {
    return payloadFor(result, transcription, fileName, preferredAppLanguage(systemPreferredLanguages()));
}

SpeakerDiarizationPayload SpeakerDiarizer::payloadFor(const DiarizationOutput& result,
                                                      const std::vector<TranscriptionResult>& transcription,
                                                      const std::string& fileName, AppLanguage language) {
    SpeakerDiarizationPayload payload;
    payload.speakerCount = result.speakerCount;
    payload.attributedSegments =
        SpeakerAttribution::attributeWords(transcription, result, kWordGapThresholdSeconds);
    for (const auto& segment : result.segments) {
        // Each turn gets a fresh id; a turn with exactly one speaker is labelled by that speaker's
        // index, any other turn gets the unknown speaker's label.
        payload.timeline.push_back(
            {Uuid::generate(), double(segment.start), double(segment.end),
             LocalSpeechProcessor::label(
                 segment.hasSingleSpeaker() ? std::optional<int>(segment.speakers.front()) : std::nullopt,
                 language)});
    }
    std::string rttm;
    // The RTTM comes from the attributed word segments, not the raw turns; lines are separated by
    // "\n" with none at the end, and no lines give an empty string.
    for (const auto& line : SpeakerAttribution::rttmLines(payload.attributedSegments, fileName)) {
        if (!rttm.empty()) {
            rttm += '\n';
        }
        rttm += line;
    }
    payload.rttm = std::move(rttm);
    return payload;
}

} // namespace vz
