#pragma once

#include "media/speech/SpeechEngineProviding.h"

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>

namespace vz {

// Loads each engine once per process and shares it: one recogniser per model name and one
// diarizer. Callers that ask while a load runs wait for that same load; a failed load is handed to
// everyone waiting on it and forgotten, so the next request tries again.
class ReusingSpeechEngineProvider final : public SpeechEngineProviding {
public:
    using WhisperResult = std::expected<std::shared_ptr<const WhisperTranscribing>, SpeechEngineError>;
    using SpeakerResult = std::expected<std::shared_ptr<const SpeakerDiarizing>, SpeechEngineError>;
    using MakeWhisper = std::function<WhisperResult(const std::string& modelName)>;
    using MakeSpeaker = std::function<SpeakerResult()>;

    // The factories the application uses: the model is taken from the speech-model cache
    // (downloaded when missing), the diarizer from its cache repository.
    static WhisperResult makeDefaultWhisper(const std::string& modelName);
    static SpeakerResult makeDefaultSpeaker();

    explicit ReusingSpeechEngineProvider(MakeWhisper makeWhisper = makeDefaultWhisper,
                                         MakeSpeaker makeSpeaker = makeDefaultSpeaker);

    WhisperResult whisperTranscriber(const std::string& modelName) override;
    SpeakerResult speakerDiarizer() override;

private:
    const MakeWhisper m_makeWhisper;
    const MakeSpeaker m_makeSpeaker;

    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const WhisperTranscribing>> m_whisperTranscribers;
    std::map<std::string, std::shared_future<WhisperResult>> m_inFlightWhisperTranscribers;
    std::shared_ptr<const SpeakerDiarizing> m_speakerDiarizer;
    std::optional<std::shared_future<SpeakerResult>> m_inFlightSpeakerDiarizer;
};

} // namespace vz
