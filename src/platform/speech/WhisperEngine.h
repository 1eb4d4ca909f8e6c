#pragma once

#include "platform/speech/DecodingOptions.h"
#include "platform/speech/SpeechEngineError.h"
#include "platform/speech/TranscriptionResult.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

struct whisper_context;

namespace vz {

// One loaded whisper.cpp model. The model's weights are shared and never change after loading;
// every transcription gets its own decoder state, so overlapping calls from several threads are
// safe without a lock.
class WhisperEngine {
public:
    static constexpr int kSampleRateHz = 16000;

    // Loads a ggml model file and runs one short warm-up pass so the first real call does not
    // pay for allocating the compute buffers.
    static std::expected<std::shared_ptr<const WhisperEngine>, SpeechEngineError>
    load(const std::filesystem::path& modelFile, bool prewarm = true);

    ~WhisperEngine();
    WhisperEngine(const WhisperEngine&) = delete;
    WhisperEngine& operator=(const WhisperEngine&) = delete;

    // Recognises 16 kHz mono samples. With voice-activity chunking the audio is cut at pauses
    // into pieces of at most 30 s and each piece becomes one result; silent audio gives no result
    // with segments. Times are seconds from the first sample.
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribe(std::span<const float> samples, const DecodingOptions& options,
               std::stop_token stop = {}) const;

    // Decodes the file to 16 kHz mono first.
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribeFile(const std::filesystem::path& audioFile, const DecodingOptions& options,
                   std::stop_token stop = {}) const;

private:
    struct ContextDeleter {
        void operator()(whisper_context* context) const;
    };

    explicit WhisperEngine(whisper_context* context) : m_context(context) {}

    std::expected<TranscriptionResult, SpeechEngineError> transcribeWindow(std::span<const float> samples,
                                                                           double offsetSeconds,
                                                                           const DecodingOptions& options,
                                                                           std::stop_token stop) const;

    std::unique_ptr<whisper_context, ContextDeleter> m_context;
};

} // namespace vz
