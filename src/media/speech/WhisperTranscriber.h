/*
 * Adapts a shared, read-only WhisperEngine to the WhisperTranscribing interface. Each override
 * passes its arguments straight to the engine: a file path goes to transcribeFile and a sample
 * span goes to transcribe. The stop token is moved along with them.
 */
#pragma once

#include "media/speech/WhisperTranscribing.h"
#include "platform/speech/WhisperEngine.h"

#include <memory>

namespace vz {

// The recogniser as the speech processor sees it: a loaded whisper.cpp model.
class WhisperTranscriber final : public WhisperTranscribing {
public:
    explicit WhisperTranscriber(std::shared_ptr<const WhisperEngine> engine) : m_engine(std::move(engine)) {}

    const std::shared_ptr<const WhisperEngine>& engine() const { return m_engine; }

    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribe(const std::string& audioPath, const DecodingOptions& decodeOptions,
               std::stop_token stop = {}) const override {
        return m_engine->transcribeFile(audioPath, decodeOptions, std::move(stop));
    }

    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribeSamples(std::span<const float> audioArray, const DecodingOptions& decodeOptions,
                      std::stop_token stop = {}) const override {
        return m_engine->transcribe(audioArray, decodeOptions, std::move(stop));
    }

private:
    // Because this member is const, the transcriber can be copied but never assigned, so every
    // call reaches the engine given at construction.
    const std::shared_ptr<const WhisperEngine> m_engine;
};

} // namespace vz
