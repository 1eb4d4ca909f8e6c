#include "media/speech/SpeakerDiarizer.h"

#include "media/speech/LocalSpeechProcessor.h"
#include "platform/speech/SpeakerAttribution.h"

namespace vz {

std::expected<SpeakerDiarizationPayload, SpeechEngineError>
SpeakerDiarizer::diarizeAudio(const std::vector<float>& audioArray,
                              const std::vector<TranscriptionResult>& transcription,
                              const std::string& fileName) const {
    auto result = m_engine->diarize(audioArray);
    if (!result) {
        return std::unexpected(result.error());
    }
    return payloadFor(*result, transcription, fileName);
}

SpeakerDiarizationPayload SpeakerDiarizer::payloadFor(const DiarizationOutput& result,
                                                      const std::vector<TranscriptionResult>& transcription,
                                                      const std::string& fileName) {
    SpeakerDiarizationPayload payload;
    payload.speakerCount = result.speakerCount;
    payload.attributedSegments =
        SpeakerAttribution::attributeWords(transcription, result, kWordGapThresholdSeconds);
    for (const auto& segment : result.segments) {
        payload.timeline.push_back(
            {Uuid::generate(), double(segment.start), double(segment.end),
             LocalSpeechProcessor::label(
                 segment.hasSingleSpeaker() ? std::optional<int>(segment.speakers.front()) : std::nullopt)});
    }
    std::string rttm;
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
