#include "media/speech/ReusingSpeechEngineProvider.h"

#include "media/speech/SpeakerDiarizer.h"
#include "media/speech/WhisperTranscriber.h"
#include "platform/speech/SpeakerDiarizationEngine.h"
#include "platform/speech/SpeechModelStore.h"
#include "platform/speech/WhisperEngine.h"

namespace vz {
namespace {

// A factory that throws must still release everyone waiting on its load.
template <typename Result, typename Make> Result guarded(Make make) {
    try {
        return make();
    } catch (const std::exception& error) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::modelLoadFailed, error.what()));
    }
}

} // namespace

ReusingSpeechEngineProvider::ReusingSpeechEngineProvider(MakeWhisper makeWhisper, MakeSpeaker makeSpeaker)
    : m_makeWhisper(std::move(makeWhisper)), m_makeSpeaker(std::move(makeSpeaker)) {}

ReusingSpeechEngineProvider::WhisperResult
ReusingSpeechEngineProvider::whisperTranscriber(const std::string& modelName) {
    std::promise<WhisperResult> promise;
    {
        std::unique_lock lock(m_mutex);
        if (auto loaded = m_whisperTranscribers.find(modelName); loaded != m_whisperTranscribers.end()) {
            return loaded->second;
        }
        if (auto inFlight = m_inFlightWhisperTranscribers.find(modelName);
            inFlight != m_inFlightWhisperTranscribers.end()) {
            auto future = inFlight->second;
            lock.unlock();
            return future.get();
        }
        // Registered before anyone waits, so every later caller joins this load.
        m_inFlightWhisperTranscribers.emplace(modelName, promise.get_future().share());
    }
    // The load runs on this caller's thread, outside the lock: other models and the diarizer can
    // be requested meanwhile.
    WhisperResult result = guarded<WhisperResult>([&] { return m_makeWhisper(modelName); });
    {
        std::lock_guard lock(m_mutex);
        if (result) {
            m_whisperTranscribers[modelName] = *result;
        }
        m_inFlightWhisperTranscribers.erase(modelName);
    }
    promise.set_value(result);
    return result;
}

ReusingSpeechEngineProvider::SpeakerResult ReusingSpeechEngineProvider::speakerDiarizer() {
    std::promise<SpeakerResult> promise;
    {
        std::unique_lock lock(m_mutex);
        if (m_speakerDiarizer) {
            return m_speakerDiarizer;
        }
        if (m_inFlightSpeakerDiarizer) {
            auto future = *m_inFlightSpeakerDiarizer;
            lock.unlock();
            return future.get();
        }
        m_inFlightSpeakerDiarizer = promise.get_future().share();
    }
    SpeakerResult result = guarded<SpeakerResult>([&] { return m_makeSpeaker(); });
    {
        std::lock_guard lock(m_mutex);
        if (result) {
            m_speakerDiarizer = *result;
        }
        m_inFlightSpeakerDiarizer.reset();
    }
    promise.set_value(result);
    return result;
}

ReusingSpeechEngineProvider::WhisperResult
ReusingSpeechEngineProvider::makeDefaultWhisper(const std::string& modelName) {
    auto modelFile = SpeechModelStore::standard().ensureWhisperModel(modelName);
    if (!modelFile) {
        return std::unexpected(modelFile.error());
    }
    auto engine = WhisperEngine::load(*modelFile, /*prewarm=*/true);
    if (!engine) {
        return std::unexpected(engine.error());
    }
    return std::make_shared<const WhisperTranscriber>(*engine);
}

ReusingSpeechEngineProvider::SpeakerResult ReusingSpeechEngineProvider::makeDefaultSpeaker() {
    SpeakerDiarizationEngine::Settings settings;
    settings.repositoryFolder = SpeechModelStore::standard().diarizerRepositoryFolder();
    settings.fullRedundancy = true;
    settings.segmenterWorkers = 4;
    auto engine = SpeakerDiarizationEngine::load(settings);
    if (!engine) {
        return std::unexpected(engine.error());
    }
    return std::make_shared<const SpeakerDiarizer>(*engine);
}

} // namespace vz
