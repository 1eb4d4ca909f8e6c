#pragma once

#include "core/library/FileStore.h"
#include "media/capture/AudioCaptureService.h"
#include "media/capture/CaptureStreamFileOutput.h"
#include "media/ffmpeg/FFmpegAudioTool.h"
#include "media/capture/FailedChunkLog.h"
#include "media/capture/LinuxAudioCaptureStartStrategy.h"
#include "media/capture/RecordedChunkCollector.h"
#include "platform/pulse/AudioCaptureBackend.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace vz {

// The capture service on the desktop's sound server. Each start picks a strategy:
// `microphoneRecorder` when only the default microphone is recorded (one mono stream written to
// the session's file and to rotating chunk files), `captureStream` otherwise (the default
// output's monitor and/or a microphone, each into its own session file and chunk files, mixed
// by ffmpeg at the stop).
//
// Threads: start() and stop() may be called from any thread; one lock covers the whole start
// and the part of the stop that ends the recording, so a stop that arrives while the start is
// still under way waits for it and then stops that recording. The stop finishes the files,
// mixes and converts after letting go of the lock: the service is idle again by then. Packets
// are handled on the capture's one audio thread; chunk post-processing runs in background tasks.
class LinuxAudioCaptureService : public AudioCaptureService {
public:
    static constexpr double kDefaultChunkIntervalSeconds = 600;
    static constexpr double kSampleRateHz = 44100;

    LinuxAudioCaptureService(std::shared_ptr<FileStore> fileStore, FFmpegAudioTool ffmpeg,
                             std::shared_ptr<AudioCaptureBackend> backend = nullptr,
                             double chunkIntervalSeconds = kDefaultChunkIntervalSeconds);
    ~LinuxAudioCaptureService() override;

    std::expected<void, AudioCaptureError> start(const Uuid& sessionId, SourceMode sourceMode,
                                                 const std::optional<std::string>& microphoneDeviceId,
                                                 LevelHandler levelHandler, ChunkHandler chunkHandler,
                                                 FailureHandler failureHandler) override;
    std::expected<RecordingOutput, RecordingStopFailure> stop(std::stop_token stopToken = {}) override;

    // The strategy of the active recording; none while idle.
    std::optional<LinuxAudioCaptureStartStrategy> activeStartStrategy() const;

private:
    // Everything of one recording that outlives the service's lock during its stop.
    struct EndedRecording {
        LinuxAudioCaptureStartStrategy strategy;
        std::chrono::steady_clock::time_point startedAt;
        std::shared_ptr<RecordedChunkCollector> chunkCollector;
        std::shared_ptr<FailedChunkLog> failedChunks;
        std::unique_ptr<CaptureStreamFileOutput> output;
        std::unique_ptr<ActiveCaptureStreams> streams;
        std::filesystem::path audioURL;
        std::optional<std::filesystem::path> normalizedURL;
        std::optional<std::filesystem::path> systemAudioURL;
        std::optional<std::filesystem::path> microphoneAudioURL;
    };

    std::expected<void, AudioCaptureError> locateSessionFiles();
    std::expected<void, AudioCaptureError>
    startCaptureStream(const std::optional<std::string>& microphoneDeviceId, LevelHandler levelHandler,
                       FailureHandler failureHandler);
    std::expected<void, AudioCaptureError> startMicrophoneRecorder(LevelHandler levelHandler,
                                                                   FailureHandler failureHandler);
    std::expected<void, AudioCaptureError> startStreams(const std::vector<CaptureStreamRequest>& requests);
    EndedRecording takeRecording();
    std::expected<RecordingOutput, RecordingStopFailure> finishRecording(EndedRecording recording,
                                                                         std::stop_token stopToken) const;
    std::optional<AudioCaptureError> finishFiles(EndedRecording& recording, std::stop_token stopToken) const;
    void cleanupActiveCapture();
    void reset();

    const std::shared_ptr<FileStore> m_fileStore;
    const FFmpegAudioTool m_ffmpeg;
    const std::shared_ptr<AudioCaptureBackend> m_backend;
    const double m_chunkIntervalSeconds;

    mutable std::mutex m_mutex; // held for a start, a clean-up and the taking of a recording to stop
    std::optional<SourceMode> m_activeMode;
    std::optional<LinuxAudioCaptureStartStrategy> m_activeStartStrategy;
    std::optional<Uuid> m_activeSessionId;
    std::optional<std::chrono::steady_clock::time_point> m_startedAt;
    ChunkHandler m_activeChunkHandler;
    std::shared_ptr<RecordedChunkCollector> m_chunkCollector;
    std::shared_ptr<FailedChunkLog> m_failedChunks;
    std::unique_ptr<CaptureStreamFileOutput> m_output;
    std::unique_ptr<ActiveCaptureStreams> m_streams;
    std::optional<std::filesystem::path> m_currentAudioURL;
    std::optional<std::filesystem::path> m_currentNormalizedURL;
    std::optional<std::filesystem::path> m_currentSystemAudioURL;
    std::optional<std::filesystem::path> m_currentMicrophoneAudioURL;
};

} // namespace vz
