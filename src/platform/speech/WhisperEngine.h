#pragma once

#include "platform/speech/DecodingOptions.h"
#include "platform/speech/SpeechEngineError.h"
#include "platform/speech/TranscriptionResult.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

struct whisper_context;

namespace vz {

// One loaded whisper.cpp model. The model's weights are shared and never change after loading;
// every transcription gets its own decoder state, so overlapping calls from several threads are
// safe without a lock.
//
// whisper.cpp notices a stop only between encoder passes and decoder steps, and one encoder pass
// of a large model takes seconds on a CPU. Each window therefore runs on a worker thread: a
// stopped call returns at once, and its worker ends at the next point whisper.cpp checks, in
// the background. The destructor waits for such workers.
class WhisperEngine {
public:
    static constexpr int kSampleRateHz = 16000;
    // How far a transcription has come, 0...1 of the audio; called on the transcribing thread.
    using Progress = std::function<void(double fraction)>;

    // Loads a ggml model file and runs one short warm-up pass so the first real call does not
    // pay for allocating the compute buffers.
    static std::expected<std::shared_ptr<const WhisperEngine>, SpeechEngineError>
    load(const std::filesystem::path& modelFile, bool prewarm = true);

    ~WhisperEngine();
    WhisperEngine(const WhisperEngine&) = delete;
    WhisperEngine& operator=(const WhisperEngine&) = delete;

    // Recognises 16 kHz mono samples. With voice-activity chunking the audio is cut at pauses
    // into pieces of at most 30 s and each piece becomes one result; silent audio gives no result
    // with segments. Times are seconds from the first sample. A stop is noticed between windows
    // and, through whisper.cpp's abort callback, after every encoder pass and decoder step.
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribe(std::span<const float> samples, const DecodingOptions& options, std::stop_token stop = {},
               const Progress& progress = {}) const;

    // Decodes the file to 16 kHz mono first.
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribeFile(const std::filesystem::path& audioFile, const DecodingOptions& options,
                   std::stop_token stop = {}) const;

private:
    struct ContextDeleter {
        void operator()(whisper_context* context) const;
    };

    explicit WhisperEngine(whisper_context* context) : m_context(context) {}

    struct WindowProgress {
        const Progress* report = nullptr;
        double before = 0; // fraction of the audio done before this window
        double share = 0;  // fraction of the audio this window holds
    };

    std::expected<TranscriptionResult, SpeechEngineError>
    transcribeWindow(std::span<const float> samples, double offsetSeconds, const DecodingOptions& options,
                     std::stop_token stop, WindowProgress progress) const;

    struct Window;

    std::unique_ptr<whisper_context, ContextDeleter> m_context;
    // Workers of windows, finished ones pruned when the next starts; declared after the context
    // so they are joined before it is freed.
    mutable std::mutex m_workersMutex;
    mutable std::list<std::pair<std::shared_ptr<Window>, std::jthread>> m_workers;
};

} // namespace vz
