#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vz {

enum class DecodingTask { transcribe, translate };
enum class ChunkingStrategy { none, voiceActivity };

// Every setting a caller can give the recogniser for one run. Optional fields left empty let
// the engine use its own default. How each maps onto whisper.cpp is written in WhisperEngine.cpp.
struct DecodingOptions {
    bool verbose = false;
    DecodingTask task = DecodingTask::transcribe;
    std::optional<std::string> language;
    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    bool usePrefillPrompt = true;
    bool usePrefillCache = true;
    std::optional<bool> detectLanguage;
    bool skipSpecialTokens = true;
    bool withoutTimestamps = false;
    bool wordTimestamps = true;
    std::optional<float> maxInitialTimestamp;
    std::optional<int> maxWindowSeek;
    std::vector<float> clipTimestamps;
    float windowClipTime = 1.0f;
    std::optional<std::vector<int>> promptTokens;
    std::optional<std::vector<int>> prefixTokens;
    bool suppressBlank = false;
    std::optional<std::vector<int>> suppressTokens;
    std::optional<float> compressionRatioThreshold = 2.4f;
    std::optional<float> logProbThreshold = -1.0f;
    std::optional<float> firstTokenLogProbThreshold = -1.5f;
    std::optional<float> noSpeechThreshold = 0.6f;
    std::optional<int> concurrentWorkerCount;
    ChunkingStrategy chunkingStrategy = ChunkingStrategy::voiceActivity;
};

} // namespace vz
