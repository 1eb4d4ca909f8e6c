#pragma once

#include "media/speech/SpeechEngineProviding.h"
#include "platform/speech/ModelDownloader.h"

#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vz {

// Loads each engine once per process and shares it: one recogniser per model name and one
// diarizer. Callers that ask while a load runs wait for that same load; a failed load is handed to
// everyone waiting on it and forgotten, so the next request tries again.
//
// Each load runs on a thread of its own with a stop token of its own. A caller whose stop is
// requested leaves at once; when the last caller waiting for a load has left, that load is asked
// to stop (a model download then ends within a second and keeps its part file for the next try).
// The destructor stops and joins every load still running.
class ReusingSpeechEngineProvider final : public SpeechEngineProviding {
public:
    using WhisperResult = std::expected<std::shared_ptr<const WhisperTranscribing>, SpeechEngineError>;
    using SpeakerResult = std::expected<std::shared_ptr<const SpeakerDiarizing>, SpeechEngineError>;
    using MakeWhisper = std::function<WhisperResult(const std::string& modelName, std::stop_token stop)>;
    using MakeSpeaker = std::function<SpeakerResult(std::stop_token stop)>;

    // The factories the application uses: the model is taken from the speech-model cache
    // (downloaded when missing), the diarizer from its cache repository. To follow a download,
    // pass a factory that calls `makeDefaultWhisper` with a progress function; it is called on
    // the load's thread.
    static WhisperResult makeDefaultWhisper(const std::string& modelName, std::stop_token stop,
                                            const ModelDownloader::Progress& downloadProgress = {});
    static SpeakerResult makeDefaultSpeaker(std::stop_token stop);

    explicit ReusingSpeechEngineProvider(
        MakeWhisper makeWhisper =
            [](const std::string& name, std::stop_token stop) {
                return makeDefaultWhisper(name, std::move(stop));
            },
        MakeSpeaker makeSpeaker = makeDefaultSpeaker);
    ~ReusingSpeechEngineProvider() override;
    ReusingSpeechEngineProvider(const ReusingSpeechEngineProvider&) = delete;
    ReusingSpeechEngineProvider& operator=(const ReusingSpeechEngineProvider&) = delete;

    WhisperResult whisperTranscriber(const std::string& modelName, std::stop_token stop = {}) override;
    SpeakerResult speakerDiarizer(std::stop_token stop = {}) override;

private:
    struct LoadState {
        std::stop_source stop;
        int waiters = 0;
        bool done = false;
    };
    template <typename Engine> struct Load : LoadState {
        std::expected<std::shared_ptr<const Engine>, SpeechEngineError> result =
            std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    };
    template <typename Engine> struct Slot {
        std::shared_ptr<const Engine> loaded;
        std::shared_ptr<Load<Engine>> inFlight;
    };

    template <typename Engine, typename Make>
    std::expected<std::shared_ptr<const Engine>, SpeechEngineError> obtain(Slot<Engine>& slot, Make make,
                                                                           std::stop_token stop);

    const MakeWhisper m_makeWhisper;
    const MakeSpeaker m_makeSpeaker;

    std::mutex m_mutex;
    std::condition_variable_any m_loadEnded;
    std::map<std::string, Slot<WhisperTranscribing>> m_whisperTranscribers;
    Slot<SpeakerDiarizing> m_speakerDiarizer;
    // Threads of loads, each with its state; finished ones are joined when the next load starts.
    std::list<std::pair<std::shared_ptr<LoadState>, std::jthread>> m_loaders;
};

} // namespace vz
