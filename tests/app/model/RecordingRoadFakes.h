#pragma once

// Stand-ins for the capture and the speech processor, so the recording road's order of events
// can be held at any step by a test.
#include "Gate.h"
#include "support/TestApplication.h"
#include "core/memo/MemoGenerating.h"
#include "media/capture/AudioCaptureService.h"
#include "media/speech/SpeechProcessing.h"
#include "support/LibrarySamples.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace vz::test {

class FakeRecorder final : public AudioCaptureService {
public:
    std::expected<void, AudioCaptureError> startResult;
    std::expected<RecordingOutput, RecordingStopFailure> stopResult = RecordingOutput{};
    // When set, the stop waits for it.
    Gate* stopGate = nullptr;
    // When set, runs at the start of the stop (a test's stop may throw from it).
    std::function<void()> duringStop;
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    // When set, the recording breaks with it before the start has returned.
    std::optional<AudioCaptureError> failureDuringStart;

    std::expected<void, AudioCaptureError> start(const Uuid& sessionId, SourceMode sourceMode,
                                                 const std::optional<std::string>& microphoneDeviceId,
                                                 LevelHandler levelHandler, ChunkHandler chunkHandler,
                                                 FailureHandler failureHandler) override {
        const std::lock_guard lock(m_mutex);
        ++starts;
        m_sessionId = sessionId;
        m_mode = sourceMode;
        m_microphone = microphoneDeviceId;
        m_levels = std::move(levelHandler);
        m_chunks = std::move(chunkHandler);
        m_failures = std::move(failureHandler);
        if (failureDuringStart && startResult) {
            m_failures(*failureDuringStart);
        }
        return startResult;
    }

    // As the capture's audio thread reports a recording that broke.
    void fail(const AudioCaptureError& error) {
        const std::lock_guard lock(m_mutex);
        m_failures(error);
    }

    std::expected<RecordingOutput, RecordingStopFailure> stop(std::stop_token stop) override {
        ++stops;
        if (duringStop) {
            duringStop();
        }
        if (stopGate != nullptr && !stopGate->pass(stop)) {
            return std::unexpected(RecordingStopFailure{AudioCaptureError::notRecording(), std::nullopt});
        }
        return stopResult;
    }

    // As the capture's threads would call them.
    void level(double value) {
        const std::lock_guard lock(m_mutex);
        m_levels(value);
    }
    void chunk(const RecordedAudioChunk& value) {
        const std::lock_guard lock(m_mutex);
        m_chunks(value);
    }
    std::optional<std::string> microphone() {
        const std::lock_guard lock(m_mutex);
        return m_microphone;
    }
    SourceMode mode() {
        const std::lock_guard lock(m_mutex);
        return m_mode;
    }

private:
    std::mutex m_mutex;
    Uuid m_sessionId;
    SourceMode m_mode = SourceMode::microphone;
    std::optional<std::string> m_microphone;
    LevelHandler m_levels;
    ChunkHandler m_chunks;
    FailureHandler m_failures;
};

// Transcribes a chunk into one segment at the chunk's start, named after it; `answer` replaces
// that per chunk start. Every call can be held by `gate`.
class FakeSpeech final : public SpeechProcessing {
public:
    using Result = std::expected<TranscriptDocument, SpeechProcessingFailure>;
    std::function<std::optional<Result>(double startOffset)> answer;
    std::optional<SpeechProcessingFailure> relabelFailure;
    Gate* gate = nullptr;

    struct Call {
        double startOffset;
        std::optional<std::string> hint;
    };

    Result transcribeAndDiarize(const std::filesystem::path&, const Uuid& sessionID,
                                const std::optional<std::string>& languageHint, double startOffset,
                                std::stop_token stop) override {
        {
            const std::lock_guard lock(m_mutex);
            m_calls.push_back({startOffset, languageHint});
            ++m_running;
            m_mostAtOnce = std::max(m_mostAtOnce, m_running);
        }
        if (gate != nullptr) {
            (void)gate->pass(stop);
        }
        std::optional<Result> given = answer ? answer(startOffset) : std::nullopt;
        {
            const std::lock_guard lock(m_mutex);
            --m_running;
        }
        if (given) {
            return *given;
        }
        TranscriptDocument document;
        document.sessionID = sessionID;
        document.languageHint = languageHint;
        TranscriptSegment segment;
        segment.id = Uuid::generate();
        segment.start = startOffset;
        segment.end = startOffset + 1;
        segment.speakerLabel = "Speaker 1";
        segment.text = "words at " + std::to_string(static_cast<int>(startOffset));
        document.segments.push_back(segment);
        document.diarization.speakerCount = 1;
        document.diarization.speakerTimeline.push_back(
            {Uuid::generate(), segment.start, segment.end, "Speaker 1"});
        return document;
    }

    Result relabelSpeakers(const TranscriptDocument& document, const std::filesystem::path& fullAudioFile,
                           std::stop_token) override {
        {
            const std::lock_guard lock(m_mutex);
            m_relabelledFrom = fullAudioFile;
        }
        if (relabelFailure) {
            return std::unexpected(*relabelFailure);
        }
        TranscriptDocument relabelled = document;
        for (auto& segment : relabelled.segments) {
            segment.speakerLabel = "Relabelled";
        }
        return relabelled;
    }

    std::vector<Call> calls() {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int mostAtOnce() {
        const std::lock_guard lock(m_mutex);
        return m_mostAtOnce;
    }
    std::filesystem::path relabelledFrom() {
        const std::lock_guard lock(m_mutex);
        return m_relabelledFrom;
    }

private:
    std::mutex m_mutex;
    std::vector<Call> m_calls;
    int m_running = 0;
    int m_mostAtOnce = 0;
    std::filesystem::path m_relabelledFrom;
};

class FakeMemo final : public MemoGenerating {
public:
    std::expected<MemoArtifact, MemoGenerationError> answer = test::memo("Weekly sync");
    Gate* gate = nullptr;

    std::expected<MemoArtifact, MemoGenerationError>
    generateMemo(const TranscriptDocument&, const std::string&, std::stop_token stop) override {
        if (gate != nullptr && !gate->pass(stop)) {
            return std::unexpected(ProcessRunnerError::cancelled());
        }
        return answer;
    }
};

} // namespace vz::test
