#pragma once

#include "media/speech/SpeakerDiarizing.h"
#include "platform/speech/SpeakerDiarizationEngine.h"

#include <memory>

namespace vz {

// The diarizer as the speech processor sees it: diarization, word attribution in sub-segment
// mode (0.15 s between words), a labelled timeline and RTTM lines.
class SpeakerDiarizer final : public SpeakerDiarizing {
public:
    static constexpr double kWordGapThresholdSeconds = 0.15;

    explicit SpeakerDiarizer(std::shared_ptr<const SpeakerDiarizationEngine> engine)
        : m_engine(std::move(engine)) {}

    const std::shared_ptr<const SpeakerDiarizationEngine>& engine() const { return m_engine; }

    std::expected<DiarizationOutput, SpeechEngineError>
    diarizeSamples(std::span<const float> audioArray, std::stop_token stop = {}) const override;

    SpeakerDiarizationPayload attribute(const DiarizationOutput& turns,
                                        const std::vector<TranscriptionResult>& transcription,
                                        const std::string& fileName, AppLanguage language) const override {
        return payloadFor(turns, transcription, fileName, language);
    }

    // Timeline, attribution and RTTM from an engine result; the part that needs no audio.
    static SpeakerDiarizationPayload payloadFor(const DiarizationOutput& result,
                                                const std::vector<TranscriptionResult>& transcription,
                                                const std::string& fileName, AppLanguage language);
    // The same with labels in the system's language.
    static SpeakerDiarizationPayload payloadFor(const DiarizationOutput& result,
                                                const std::vector<TranscriptionResult>& transcription,
                                                const std::string& fileName);

private:
    const std::shared_ptr<const SpeakerDiarizationEngine> m_engine;
};

} // namespace vz
