/*
 * Keeps one shared engine per slot and runs each load on a thread of its own, so callers wait on a
 * condition variable rather than inside the factory. Every request goes through obtain: under
 * m_mutex it returns an engine already loaded, starts a load when none is in flight, and otherwise
 * waits for that load's done flag. The loader thread stores the result, clears the slot's
 * in-flight load and wakes everyone. Per-load waiter counts decide when an abandoned load is told
 * to stop, and the two default factories find or fetch the model files and wrap the engines.
 */
#include "media/speech/ReusingSpeechEngineProvider.h"

#include "core/base/WorkGuard.h"
#include "media/speech/SpeakerDiarizer.h"
#include "media/speech/WhisperTranscriber.h"
#include "platform/speech/SpeakerDiarizationEngine.h"
#include "platform/speech/SpeechModelStore.h"
#include "platform/speech/WhisperEngine.h"

namespace vz {
namespace {

// A factory that throws (anything at all) must still release everyone waiting on its load.
template <typename Result, typename Make> Result guarded(Make make) {
    // WorkGuard::run calls make and, if it throws, the handler turns the exception into a
    // modelLoadFailed error, so the loader thread still goes on to set done and notify.
    return WorkGuard::run(make, [](const std::exception_ptr& failure) -> Result {
        return std::unexpected(
            SpeechEngineError(SpeechEngineError::Case::modelLoadFailed, WorkGuard::describe(failure)));
    });
}

// One value shared by the wait paths and the default factories, so every cancellation reports the
// same error.
const SpeechEngineError kCancelled(SpeechEngineError::Case::cancelled);

} // namespace

ReusingSpeechEngineProvider::ReusingSpeechEngineProvider(MakeWhisper makeWhisper, MakeSpeaker makeSpeaker)
    : m_makeWhisper(std::move(makeWhisper)), m_makeSpeaker(std::move(makeSpeaker)) {}

// Stops are requested under the lock, but the threads are joined only after it is released: each
// loader thread takes m_mutex before it ends, so joining while holding it would block for good.
ReusingSpeechEngineProvider::~ReusingSpeechEngineProvider() {
    std::list<std::pair<std::shared_ptr<LoadState>, std::jthread>> loaders;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [state, thread] : m_loaders) {
            state->stop.request_stop();
        }
        loaders.swap(m_loaders);
    }
    loaders.clear(); // joins, outside the lock the loads take when they end
}

template <typename Engine, typename Make>
std::expected<std::shared_ptr<const Engine>, SpeechEngineError>
ReusingSpeechEngineProvider::obtain(Slot<Engine>& slot, Make make, std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (true) {
        if (slot.loaded) {
            return slot.loaded;
        }
        if (stop.stop_requested()) {
            return std::unexpected(kCancelled);
        }
        if (!slot.inFlight) {
            // Finished loads are dropped here; destroying their jthread joins it, and such a
            // thread has only to notify and release the lock this call holds before it exits.
            std::erase_if(m_loaders, [](const auto& loader) { return loader.first->done; });
            auto load = std::make_shared<Load<Engine>>();
            // Registered before anyone waits, so every later caller joins this load.
            slot.inFlight = load;
            m_loaders.emplace_back(
                load, std::jthread([this, load, &slot, make] {
                    auto result = guarded<std::expected<std::shared_ptr<const Engine>, SpeechEngineError>>(
                        [&] { return make(load->stop.get_token()); });
                    std::lock_guard lock(m_mutex);
                    // Only a success is kept in the slot; a failure reaches the current waiters
                    // through load->result and the slot is left empty, so the next request starts
                    // a new load.
                    if (result) {
                        slot.loaded = *result;
                    }
                    load->result = std::move(result);
                    load->done = true;
                    if (slot.inFlight == load) {
                        slot.inFlight.reset();
                    }
                    // Wakes both the waiters of this load and callers in the stopped-load branch
                    // that wait for it to end.
                    m_loadEnded.notify_all();
                }));
        }
        auto load = slot.inFlight;
        if (load->stop.stop_requested()) {
            // Everyone left this load and it is winding down; wait for its end and start afresh
            // rather than run two loads (and two downloads into one part file) at once.
            if (!m_loadEnded.wait(lock, stop, [&] { return load->done; })) {
                return std::unexpected(kCancelled);
            }
            continue;
        }
        // Counted under the lock; the wait reacquires m_mutex before returning, so the decrement
        // below is also under the lock.
        ++load->waiters;
        // Returns false when this caller's stop is requested before done becomes true; the
        // predicate is rechecked, so wakeups meant for another load do not end the wait.
        const bool ended = m_loadEnded.wait(lock, stop, [&] { return load->done; });
        --load->waiters;
        if (ended) {
            return load->result;
        }
        // Only the last waiter to leave stops the load. With two waiters, the first cancelling
        // leaves one and the load goes on; the second cancelling leaves zero and the load's stop
        // is requested, after which a new caller waits for it to end before starting afresh.
        if (load->waiters == 0) {
            load->stop.request_stop();
        }
        return std::unexpected(kCancelled);
    }
}

ReusingSpeechEngineProvider::WhisperResult
ReusingSpeechEngineProvider::whisperTranscriber(const std::string& modelName, std::stop_token stop) {
    Slot<WhisperTranscribing>* slot = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // std::map nodes do not move when others are inserted, so the pointer stays valid after
        // the lock is dropped; operator[] creates an empty slot for a new name.
        slot = &m_whisperTranscribers[modelName]; // map entries stay where they are
    }
    // The name is captured by value because the factory runs on the loader thread, possibly after
    // this call has returned.
    return obtain(
        *slot, [this, modelName](std::stop_token loadStop) { return m_makeWhisper(modelName, loadStop); },
        std::move(stop));
}

ReusingSpeechEngineProvider::SpeakerResult
ReusingSpeechEngineProvider::speakerDiarizer(std::stop_token stop) {
    return obtain(
        m_speakerDiarizer, [this](std::stop_token loadStop) { return m_makeSpeaker(loadStop); },
        std::move(stop));
}

ReusingSpeechEngineProvider::WhisperResult
ReusingSpeechEngineProvider::makeDefaultWhisper(const std::string& modelName, std::stop_token stop,
                                                const ModelDownloader::Progress& downloadProgress) {
    auto modelFile = SpeechModelStore::standard().ensureWhisperModel(modelName, downloadProgress, stop);
    if (!modelFile) {
        return std::unexpected(modelFile.error());
    }
    // Checked again after the download because WorkerEngine::load is given no stop token; this is
    // the last point where a stop ends the load early.
    if (stop.stop_requested()) {
        return std::unexpected(kCancelled);
    }
    auto engine = WhisperEngine::load(*modelFile, /*prewarm=*/true);
    if (!engine) {
        return std::unexpected(engine.error());
    }
    return std::make_shared<const WhisperTranscriber>(*engine);
}

ReusingSpeechEngineProvider::SpeakerResult
ReusingSpeechEngineProvider::makeDefaultSpeaker(std::stop_token stop) {
    if (stop.stop_requested()) {
        return std::unexpected(kCancelled);
    }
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
