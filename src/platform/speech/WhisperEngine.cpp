#include "platform/speech/WhisperEngine.h"

#include "core/base/WorkGuard.h"
#include "platform/speech/SpeechAudioLoader.h"
#include "platform/speech/VoiceActivityDetector.h"

#include <whisper.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sched.h>
#include <thread>

namespace vz {
namespace {

// The recogniser sees at most 30 s at once; chunks are cut at pauses to stay below that.
constexpr double kMaxChunkSeconds = 30.0;
// A little audio either side of a speech region so word onsets and endings are not clipped.
constexpr double kChunkPaddingSeconds = 0.2;

// whisper.cpp reports every load step at information level; keep warnings and errors only.
void quietLog(ggml_log_level level, const char* text, void*) {
    if (level == GGML_LOG_LEVEL_WARN || level == GGML_LOG_LEVEL_ERROR) {
        std::fputs(text, stderr);
    }
}

// whisper.cpp keeps its log callback in globals of its own and of ggml with no lock: besides
// whisper_log_set, every whisper_init_state writes ggml's copy again while it picks its backends,
// and loading a model reads it for every line it logs. Two transcriptions at once make states at
// once, so whatever writes those globals, and the load beside them, takes this one lock: it is
// process-wide because the globals are, whichever engine makes the call.
std::mutex& whisperGlobalsMutex() {
    static std::mutex mutex;
    return mutex;
}

void installLogFilter() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard lock(whisperGlobalsMutex());
        whisper_log_set(quietLog, nullptr);
    });
}

whisper_state* newState(whisper_context* context) {
    std::lock_guard lock(whisperGlobalsMutex());
    return whisper_init_state(context);
}

struct StateDeleter {
    void operator()(whisper_state* state) const { whisper_free_state(state); }
};

// The pieces of audio to recognise, in seconds: speech regions grouped greedily up to 30 s.
std::vector<SpeechRegion> chunksFor(std::span<const float> samples, ChunkingStrategy strategy) {
    const double duration = double(samples.size()) / WhisperEngine::kSampleRateHz;
    std::vector<SpeechRegion> chunks;
    if (strategy == ChunkingStrategy::none) {
        for (double start = 0; start < duration; start += kMaxChunkSeconds) {
            chunks.push_back({start, std::min(duration, start + kMaxChunkSeconds)});
        }
        return chunks;
    }
    for (auto region : VoiceActivityDetector().detect(samples)) {
        region.start = std::max(0.0, region.start - kChunkPaddingSeconds);
        region.end = std::min(duration, region.end + kChunkPaddingSeconds);
        if (!chunks.empty() && region.end - chunks.back().start <= kMaxChunkSeconds) {
            chunks.back().end = region.end;
            continue;
        }
        // A region longer than a window is cut hard into windows.
        while (region.end - region.start > kMaxChunkSeconds) {
            chunks.push_back({region.start, region.start + kMaxChunkSeconds});
            region.start += kMaxChunkSeconds;
        }
        chunks.push_back(region);
    }
    return chunks;
}

} // namespace

// One window's recognition as its worker sees it: everything whisper.cpp points at lives here, so
// a worker can finish after the caller has gone.
struct WhisperEngine::Window {
    std::vector<float> samples;
    std::string language;
    std::stop_token stop;
    std::unique_ptr<whisper_state, StateDeleter> state;
    int returnCode = 0;
    std::string failure; // what the worker or its progress report threw, if either did
    // Set by a progress report that threw: whisper.cpp is asked to stop at its next check.
    std::atomic<bool> reportFailed{false};
    std::atomic<bool> ended{false};

    std::mutex mutex;
    std::condition_variable_any finished;
    bool done = false;
    bool abandoned = false;  // the caller stopped and left
    WindowProgress progress; // cleared when the caller leaves
};

void WhisperEngine::ContextDeleter::operator()(whisper_context* context) const {
    whisper_free(context);
}

WhisperEngine::~WhisperEngine() = default;

std::expected<std::shared_ptr<const WhisperEngine>, SpeechEngineError>
WhisperEngine::load(const std::filesystem::path& modelFile, bool prewarm) {
    installLogFilter();
    std::error_code error;
    if (!std::filesystem::is_regular_file(modelFile, error)) {
        return std::unexpected(
            SpeechEngineError(SpeechEngineError::Case::modelUnavailable, modelFile.string()));
    }
    auto params = whisper_context_default_params();
    params.use_gpu = false;
    whisper_context* context = nullptr;
    {
        std::lock_guard lock(whisperGlobalsMutex());
        context = whisper_init_from_file_with_params_no_state(modelFile.c_str(), params);
    }
    if (context == nullptr) {
        return std::unexpected(
            SpeechEngineError(SpeechEngineError::Case::modelLoadFailed, modelFile.string()));
    }
    std::shared_ptr<const WhisperEngine> engine(new WhisperEngine(context));
    if (prewarm) {
        // One second of silence through the encoder and decoder, as a real call would run them.
        std::vector<float> silence(kSampleRateHz, 0.0f);
        DecodingOptions options;
        options.chunkingStrategy = ChunkingStrategy::none;
        options.temperatureFallbackCount = 0;
        options.language = "en";
        if (auto warm = engine->transcribeWindow(silence, 0, options, {}, WindowProgress{}); !warm) {
            return std::unexpected(warm.error());
        }
    }
    return engine;
}

std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
WhisperEngine::transcribeFile(const std::filesystem::path& audioFile, const DecodingOptions& options,
                              std::stop_token stop) const {
    auto samples = SpeechAudioLoader::loadMonoSamples(audioFile);
    if (!samples) {
        return std::unexpected(samples.error());
    }
    return transcribe(*samples, options, stop);
}

std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
WhisperEngine::transcribe(std::span<const float> samples, const DecodingOptions& options,
                          std::stop_token stop, const Progress& progress) const {
    std::vector<TranscriptionResult> results;
    const double total = std::max<double>(1, double(samples.size()));
    for (const auto& chunk : chunksFor(samples, options.chunkingStrategy)) {
        const auto begin = static_cast<std::size_t>(chunk.start * kSampleRateHz);
        const auto end = std::min(samples.size(), static_cast<std::size_t>(chunk.end * kSampleRateHz));
        if (end <= begin) {
            continue;
        }
        const WindowProgress window{progress ? &progress : nullptr, double(begin) / total,
                                    double(end - begin) / total};
        auto result = transcribeWindow(samples.subspan(begin, end - begin), double(begin) / kSampleRateHz,
                                       options, stop, window);
        if (!result) {
            return std::unexpected(result.error());
        }
        results.push_back(std::move(*result));
    }
    return results;
}

namespace {

// whisper.cpp's own default counts every processor of the machine, even those this process may not
// run on (a container, a CPU set). Its workers wait for each other by spinning, so more of them
// than usable processors makes every window many times slower.
int defaultThreadCount() {
    constexpr int kMaximum = 4; // whisper.cpp's own ceiling
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (::sched_getaffinity(0, sizeof usable, &usable) == 0) {
        return std::clamp(CPU_COUNT(&usable), 1, kMaximum);
    }
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaximum);
}

} // namespace

// How the decoding settings reach whisper.cpp, where the two do not match one to one:
// - temperature, increment and fallback count: whisper.cpp retries at temperature + k * increment
//   while that stays at or below 1.0, so 0.0 / 0.2 gives the first pass plus 5 fallbacks; a
//   fallback count of 0 disables retries (increment 0).
// - compression-ratio threshold 2.4: whisper.cpp has no gzip ratio; its entropy threshold
//   (token entropy over the last tokens, default 2.4) plays the same role and takes the value.
// - log-probability and no-speech thresholds map directly; the first-token log-probability
//   threshold has no counterpart and is not applied.
// - top K 5: whisper.cpp samples `best_of` candidates when it falls back to a temperature above
//   zero; that count takes the value.
// - sample length 224: whisper.cpp decodes at most half the text context (448 / 2 = 224 tokens)
//   per window, which is the same limit; it is not configurable.
// - prefill prompt and cache: whisper.cpp always starts each window from the start-of-transcript,
//   language and task tokens and reuses its key/value cache; nothing to set.
// - language none: whisper.cpp detects it ("auto"); `detect_language` there means "detect and
//   stop", so it stays off.
// - skip special tokens: segment texts never include them unless `print_special` is on.
// - word timestamps: token-level timestamps, grouped into words below.
// - maximum initial timestamp, window seek, clip timestamps, window clip time, prompt, prefix and
//   suppress tokens: left at whisper.cpp's defaults (none of them is given a value).
// - concurrent worker count none: whisper.cpp's default of up to four threads, counted over the
//   processors this process may run on.
std::expected<TranscriptionResult, SpeechEngineError>
WhisperEngine::transcribeWindow(std::span<const float> samples, double offsetSeconds,
                                const DecodingOptions& options, std::stop_token stop,
                                WindowProgress progress) const {
    if (stop.stop_requested()) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    }
    auto window = std::make_shared<Window>();
    window->state.reset(newState(m_context.get()));
    if (!window->state) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::recognitionFailed,
                                                 "could not allocate decoder state"));
    }

    auto params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = options.verbose;
    params.print_special = !options.skipSpecialTokens;
    params.translate = options.task == DecodingTask::translate;
    // An empty hint says nothing about the language: let the recogniser detect it.
    window->language = options.language && !options.language->empty() ? *options.language : "auto";
    params.language = window->language.c_str();
    params.detect_language = false;
    params.temperature = options.temperature;
    params.temperature_inc =
        options.temperatureFallbackCount > 0 ? options.temperatureIncrementOnFallback : 0.0f;
    params.greedy.best_of = std::max(1, options.topK);
    params.no_timestamps = options.withoutTimestamps;
    params.token_timestamps = options.wordTimestamps;
    params.suppress_blank = options.suppressBlank;
    params.suppress_nst = options.suppressTokens.has_value();
    if (options.compressionRatioThreshold) {
        params.entropy_thold = *options.compressionRatioThreshold;
    }
    if (options.logProbThreshold) {
        params.logprob_thold = *options.logProbThreshold;
    }
    if (options.noSpeechThreshold) {
        params.no_speech_thold = *options.noSpeechThreshold;
    }
    if (options.maxInitialTimestamp) {
        params.max_initial_ts = *options.maxInitialTimestamp;
    }
    if (options.concurrentWorkerCount && *options.concurrentWorkerCount > 0) {
        params.n_threads = *options.concurrentWorkerCount;
    } else {
        params.n_threads = defaultThreadCount();
    }
    window->stop = stop;
    params.abort_callback = [](void* data) {
        const auto& window = *static_cast<const Window*>(data);
        return window.stop.stop_requested() || window.reportFailed.load();
    };
    params.abort_callback_user_data = window.get();
    window->progress = progress;
    if (progress.report) {
        // Called from inside whisper.cpp: nothing may unwind through it. A report that throws
        // fails the window with what it threw, and the recognition stops at its next check.
        params.progress_callback = [](whisper_context*, whisper_state*, int percent, void* data) {
            auto& window = *static_cast<Window*>(data);
            std::lock_guard lock(window.mutex);
            if (const auto& p = window.progress; p.report && !window.reportFailed.load()) {
                WorkGuard::run([&] { (*p.report)(p.before + p.share * std::clamp(percent, 0, 100) / 100.0); },
                               [&](const std::exception_ptr& thrown) {
                                   window.failure = WorkGuard::describe(thrown);
                                   window.reportFailed = true;
                               });
            }
        };
        params.progress_callback_user_data = window.get();
    }
    window->samples.assign(samples.begin(), samples.end());

    whisper_context* context = m_context.get();
    {
        std::lock_guard lock(m_workersMutex);
        std::erase_if(m_workers, [](const auto& worker) { return worker.first->ended.load(); });
        m_workers.emplace_back(window, std::jthread([window, params, context] {
                                   std::string failure;
                                   const int rc = WorkGuard::run(
                                       [&] {
                                           return whisper_full_with_state(
                                               context, window->state.get(), params, window->samples.data(),
                                               static_cast<int>(window->samples.size()));
                                       },
                                       [&](const std::exception_ptr& thrown) {
                                           failure = WorkGuard::describe(thrown);
                                           return -1;
                                       });
                                   {
                                       std::lock_guard lock(window->mutex);
                                       window->returnCode = rc;
                                       if (!failure.empty()) {
                                           window->failure = std::move(failure);
                                       }
                                       window->done = true;
                                       if (window->abandoned) {
                                           window->state.reset(); // nobody reads it: free it now
                                           window->samples = {};
                                       }
                                       window->finished.notify_all();
                                   }
                                   window->ended = true;
                               }));
    }
    // The caller takes the finished state over, so its memory goes with this call and does not
    // wait in the worker list.
    std::unique_ptr<whisper_state, StateDeleter> finishedState;
    {
        std::unique_lock lock(window->mutex);
        const bool done = window->finished.wait(lock, stop, [&] { return window->done; });
        window->progress = {};
        if (!done) {
            window->abandoned = true;
            return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
        }
        finishedState = std::move(window->state);
        window->samples = {};
    }
    const int rc = window->returnCode;
    const std::string failure = window->failure;
    whisper_state* state = finishedState.get();
    if (stop.stop_requested()) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    }
    // A report that threw after whisper.cpp's last check still fails the window.
    if (rc != 0 || !failure.empty()) {
        return std::unexpected(
            SpeechEngineError(SpeechEngineError::Case::recognitionFailed,
                              failure.empty() ? "whisper_full returned " + std::to_string(rc) : failure));
    }

    TranscriptionResult result;
    const int languageId = whisper_full_lang_id_from_state(state);
    if (const char* code = languageId >= 0 ? whisper_lang_str(languageId) : nullptr) {
        result.language = code;
    } else if (options.language) {
        result.language = *options.language;
    }
    const whisper_token firstSpecial = whisper_token_eot(context);
    // The recogniser pads every window to 30 s and may stamp text into the padding; nothing
    // can have been said after the audio it was given ends.
    const double windowEnd = offsetSeconds + double(samples.size()) / kSampleRateHz;
    auto stamp = [&](std::int64_t centiseconds) {
        return static_cast<float>(std::min(windowEnd, offsetSeconds + double(centiseconds) / 100.0));
    };
    const int segmentCount = whisper_full_n_segments_from_state(state);
    for (int s = 0; s < segmentCount; ++s) {
        TranscriptionSegment segment;
        // Segment and token times come in hundredths of a second.
        segment.start = stamp(whisper_full_get_segment_t0_from_state(state, s));
        segment.end = stamp(whisper_full_get_segment_t1_from_state(state, s));
        segment.text = whisper_full_get_segment_text_from_state(state, s);
        if (options.wordTimestamps) {
            // A token that begins with a space starts a new word; others continue the current one.
            std::vector<WordTiming> words;
            std::vector<float> probabilities;
            auto closeWord = [&] {
                if (!words.empty() && !probabilities.empty()) {
                    float sum = 0;
                    for (float p : probabilities) {
                        sum += p;
                    }
                    words.back().probability = sum / static_cast<float>(probabilities.size());
                }
                probabilities.clear();
            };
            const int tokenCount = whisper_full_n_tokens_from_state(state, s);
            for (int t = 0; t < tokenCount; ++t) {
                const auto data = whisper_full_get_token_data_from_state(state, s, t);
                if (data.id >= firstSpecial) {
                    continue;
                }
                const std::string piece = whisper_token_to_str(context, data.id);
                if (piece.empty()) {
                    continue;
                }
                const float start = stamp(data.t0);
                const float end = stamp(data.t1);
                if (words.empty() || piece.front() == ' ') {
                    closeWord();
                    words.push_back({piece, start, end, 0});
                } else {
                    words.back().word += piece;
                    words.back().end = std::max(words.back().end, end);
                }
                probabilities.push_back(data.p);
            }
            closeWord();
            segment.words = std::move(words);
        }
        result.segments.push_back(std::move(segment));
    }
    return result;
}

} // namespace vz
