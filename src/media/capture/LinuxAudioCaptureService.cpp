/*
 * Runs one recording at a time on the sound server. start locates the session's files, picks a
 * strategy, builds a CaptureStreamFileOutput with its whole-recording and chunk writers, and
 * starts the backend streams that feed it. stop takes the recording under the lock and stops the
 * streams, then finishes, mixes or normalizes the files and builds the output without the lock.
 * Every per-recording field is set by start and cleared by reset, so a failed start or a destroyed
 * service leaves no state behind. Each recording gets its own chunk collector and failed-chunk
 * log, so a stop reads only its own chunks.
 */
#include "media/capture/LinuxAudioCaptureService.h"

#include "platform/av/AudioFileDecoder.h"
#include "platform/pulse/PulseCaptureBackend.h"

#include <algorithm>

namespace vz {

namespace {

// Store and server failures both become a plain recording failure that carries only their
// description and names no source.
AudioCaptureError fromStore(const FileStoreFailure& failure) {
    return AudioCaptureError::recordingFailed(failure.description());
}

AudioCaptureError fromServer(const SoundServerError& error) {
    return AudioCaptureError::recordingFailed(error.description());
}

// The tool's own capture error as it is; a runner failure (launch, time-out) as its sentence.
AudioCaptureError fromTool(const FFmpegAudioToolError& error) {
    if (const auto* capture = error.captureError()) {
        return *capture;
    }
    return AudioCaptureError::recordingFailed(error.description());
}

// Only a regular file counts: a missing path, a directory or a filesystem error (swallowed into
// ignored) all give none.
std::optional<std::filesystem::path> existingFile(const std::optional<std::filesystem::path>& path) {
    std::error_code ignored;
    if (path && std::filesystem::is_regular_file(*path, ignored)) {
        return path;
    }
    return std::nullopt;
}

// A file that is there and decodes: a mix cut short by a full disk or a failing ffmpeg may be
// empty or torn.
std::optional<std::filesystem::path> playableFile(const std::optional<std::filesystem::path>& path) {
    // The decoder must report a duration, so a file it cannot read counts as unplayable even
    // though it exists.
    if (auto existing = existingFile(path); existing && AudioFileDecoder::durationSeconds(*existing)) {
        return existing;
    }
    return std::nullopt;
}

// After a failed stop: a made file that does not play goes, so nothing points at it.
std::optional<std::filesystem::path> keepIfPlayable(const std::optional<std::filesystem::path>& path) {
    if (auto playable = playableFile(path)) {
        return playable;
    }
    // Only a file that exists but does not play is removed; a failed removal is ignored, so the
    // stop still reports what it can.
    if (existingFile(path)) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
    return std::nullopt;
}

} // namespace

// Without a backend, a PulseCaptureBackend is made. The collector and log exist from construction,
// and start and reset only ever replace them, so they are never null.
LinuxAudioCaptureService::LinuxAudioCaptureService(std::shared_ptr<FileStore> fileStore,
                                                   FFmpegAudioTool ffmpeg,
                                                   std::shared_ptr<AudioCaptureBackend> backend,
                                                   double chunkIntervalSeconds)
    : m_fileStore(std::move(fileStore)), m_ffmpeg(std::move(ffmpeg)),
      m_backend(backend ? std::move(backend) : std::make_shared<PulseCaptureBackend>()),
      m_chunkIntervalSeconds(chunkIntervalSeconds),
      m_chunkCollector(std::make_shared<RecordedChunkCollector>()),
      m_failedChunks(std::make_shared<FailedChunkLog>()) {}

// A recording still running is stopped and its files finished under the lock, with the finish
// result discarded, before the output and streams are destroyed.
LinuxAudioCaptureService::~LinuxAudioCaptureService() {
    std::lock_guard lock(m_mutex);
    if (m_activeMode) {
        cleanupActiveCapture();
    }
}

std::optional<LinuxAudioCaptureStartStrategy> LinuxAudioCaptureService::activeStartStrategy() const {
    std::lock_guard lock(m_mutex);
    return m_activeStartStrategy;
}

std::expected<void, AudioCaptureError> LinuxAudioCaptureService::start(
    const Uuid& sessionId, SourceMode sourceMode, const std::optional<std::string>& microphoneDeviceId,
    LevelHandler levelHandler, ChunkHandler chunkHandler, FailureHandler failureHandler) {
    std::lock_guard lock(m_mutex);
    // A second start is refused before any field is touched, so the running recording is not
    // disturbed.
    if (m_activeMode) {
        return std::unexpected(AudioCaptureError::alreadyRecording());
    }
    m_activeMode = sourceMode;
    // microphoneRecorder is chosen only for microphone mode with no device id; for example,
    // microphone mode with a device id, or any mode that includes system audio, chooses
    // captureStream.
    m_activeStartStrategy = sourceMode == SourceMode::microphone && !microphoneDeviceId
                                ? LinuxAudioCaptureStartStrategy::microphoneRecorder
                                : LinuxAudioCaptureStartStrategy::captureStream;
    m_activeSessionId = sessionId;
    m_startedAt = std::chrono::steady_clock::now();
    m_activeChunkHandler = std::move(chunkHandler);
    // These are fresh objects rather than cleared ones, so chunks still being written by an
    // earlier recording's stop cannot mix into this one.
    m_chunkCollector = std::make_shared<RecordedChunkCollector>();
    m_failedChunks = std::make_shared<FailedChunkLog>();

    // Paths are located first, so a file-store failure ends the start before any stream opens;
    // either failure goes through cleanupActiveCapture, which clears the fields set above.
    auto started = locateSessionFiles();
    if (started) {
        started =
            *m_activeStartStrategy == LinuxAudioCaptureStartStrategy::captureStream
                ? startCaptureStream(microphoneDeviceId, std::move(levelHandler), std::move(failureHandler))
                : startMicrophoneRecorder(std::move(levelHandler), std::move(failureHandler));
    }
    if (!started) {
        cleanupActiveCapture();
        return std::unexpected(started.error());
    }
    return {};
}

// Resolves the mix path, the 16 kHz copy and then only the per-source paths the mode includes,
// returning at the first failure. A path the mode leaves out stays none, and that later decides
// which whole-recording writers exist and which files the mix reads.
std::expected<void, AudioCaptureError> LinuxAudioCaptureService::locateSessionFiles() {
    auto audio = m_fileStore->audioURL(*m_activeSessionId, RecordingOutput::kAudioFilename);
    if (!audio) {
        return std::unexpected(fromStore(audio.error()));
    }
    m_currentAudioURL = *audio;
    auto normalized = m_fileStore->normalizedAudioURL(*m_activeSessionId);
    if (!normalized) {
        return std::unexpected(fromStore(normalized.error()));
    }
    m_currentNormalizedURL = *normalized;
    if (includesSystemAudio(*m_activeMode)) {
        auto system = m_fileStore->systemAudioURL(*m_activeSessionId);
        if (!system) {
            return std::unexpected(fromStore(system.error()));
        }
        m_currentSystemAudioURL = *system;
    }
    if (includesMicrophone(*m_activeMode)) {
        auto microphone = m_fileStore->microphoneAudioURL(*m_activeSessionId);
        if (!microphone) {
            return std::unexpected(fromStore(microphone.error()));
        }
        m_currentMicrophoneAudioURL = *microphone;
    }
    return {};
}

std::expected<void, AudioCaptureError>
LinuxAudioCaptureService::startCaptureStream(const std::optional<std::string>& microphoneDeviceId,
                                             LevelHandler levelHandler, FailureHandler failureHandler) {
    const SourceMode mode = *m_activeMode;
    std::vector<CaptureStreamRequest> requests;
    if (includesSystemAudio(mode)) {
        // The system audio is what the default output plays: without its monitor there is
        // nothing to capture.
        auto monitor = m_backend->systemAudioSourceName();
        if (!monitor) {
            return std::unexpected(fromServer(monitor.error()));
        }
        // The backend answered but named no monitor: this is reported as missingDisplay rather
        // than as a server error.
        if (!monitor->has_value()) {
            return std::unexpected(AudioCaptureError::missingDisplay());
        }
        requests.push_back({CaptureStreamKind::systemAudio, **monitor, kSampleRateHz, 2});
    }
    if (includesMicrophone(mode)) {
        // Microphones are mono: a second channel would only double the encoding work.
        requests.push_back(
            {CaptureStreamKind::microphone, microphoneDeviceId.value_or(""), kSampleRateHz, 1});
    }
    if (!m_activeSessionId) {
        return std::unexpected(AudioCaptureError::recordingFailed("Missing active session."));
    }

    // A writer exists only for a source whose path was located, so the output gets null for a
    // source the mode leaves out.
    auto systemWriter =
        m_currentSystemAudioURL
            ? std::make_unique<AudioSampleBufferFileWriter>(*m_currentSystemAudioURL, "System audio")
            : nullptr;
    auto microphoneWriter =
        m_currentMicrophoneAudioURL
            ? std::make_unique<AudioSampleBufferFileWriter>(*m_currentMicrophoneAudioURL, "Microphone")
            : nullptr;
    // The chunk interval is clamped to at least one second; for example, a configured 0.2 becomes
    // 1.0. The writer shares the collector, chunk handler and failed-chunk log, which the stop
    // later reads through EndedRecording.
    auto chunkWriter = std::make_unique<CaptureStreamChunkWriter>(
        m_fileStore, *m_activeSessionId, mode, std::max(m_chunkIntervalSeconds, 1.0), m_ffmpeg,
        m_chunkCollector, m_activeChunkHandler, m_failedChunks);
    // The output must exist before startStreams, whose callbacks capture a raw pointer to it.
    m_output = std::make_unique<CaptureStreamFileOutput>(
        std::move(systemWriter), std::move(microphoneWriter), std::move(chunkWriter), std::move(levelHandler),
        CaptureStreamFileOutput::LevelMode::perBuffer, std::move(failureHandler));
    return startStreams(requests);
}

std::expected<void, AudioCaptureError>
LinuxAudioCaptureService::startMicrophoneRecorder(LevelHandler levelHandler, FailureHandler failureHandler) {
    if (!m_currentAudioURL) {
        return std::unexpected(AudioCaptureError::recordingFailed("Missing output URL."));
    }
    if (!m_activeSessionId) {
        return std::unexpected(
            AudioCaptureError::recordingFailed("Missing active session for chunk recording."));
    }
    // The default microphone alone goes straight into the session's file; its chunks are single
    // files converted to 16 kHz mono.
    auto wholeWriter = std::make_unique<AudioSampleBufferFileWriter>(*m_currentAudioURL, "Microphone");
    auto chunkWriter = std::make_unique<CaptureStreamChunkWriter>(
        m_fileStore, *m_activeSessionId, SourceMode::microphone, std::max(m_chunkIntervalSeconds, 1.0),
        m_ffmpeg, m_chunkCollector, m_activeChunkHandler, m_failedChunks,
        CaptureStreamChunkWriter::Layout::microphoneOnly);
    m_output = std::make_unique<CaptureStreamFileOutput>(
        nullptr, std::move(wholeWriter), std::move(chunkWriter), std::move(levelHandler),
        CaptureStreamFileOutput::LevelMode::recorderMeter, std::move(failureHandler));
    return startStreams({{CaptureStreamKind::microphone, "", kSampleRateHz, 1}});
}

std::expected<void, AudioCaptureError>
LinuxAudioCaptureService::startStreams(const std::vector<CaptureStreamRequest>& requests) {
    // The callbacks hold a raw pointer, so the output must outlive the streams: stop,
    // cleanupActiveCapture and reset all stop or release the streams before the output is finished
    // or destroyed.
    CaptureStreamFileOutput* output = m_output.get();
    CaptureStreamCallbacks callbacks{
        [output](CaptureStreamKind kind, const AudioSampleBuffer& buffer) { output->handle(kind, buffer); },
        [output](const SoundServerError& error) { output->fail(error); }};
    // On failure, m_streams stays empty while m_output already exists; start's cleanup then
    // finishes and drops that output.
    auto streams = m_backend->start(requests, std::move(callbacks));
    if (!streams) {
        const SoundServerError& error = streams.error();
        if (error.kind() != SoundServerError::Case::accessDenied &&
            error.kind() != SoundServerError::Case::sourceMissing) {
            return std::unexpected(fromServer(error));
        }
        // The monitor was found a moment ago; a refused or missing source is the microphone's
        // whenever one was asked for.
        const bool microphone =
            std::any_of(requests.begin(), requests.end(), [](const CaptureStreamRequest& request) {
                return request.kind == CaptureStreamKind::microphone;
            });
        return std::unexpected(AudioCaptureError::recordingFailed(
            error.description(),
            microphone ? AudioCaptureError::Source::microphone : AudioCaptureError::Source::systemAudio));
    }
    m_streams = std::move(*streams);
    return {};
}

std::expected<RecordingOutput, RecordingStopFailure>
LinuxAudioCaptureService::stop(std::stop_token stopToken) {
    EndedRecording recording;
    {
        std::lock_guard lock(m_mutex);
        // Each of these is set by a successful start, so any one missing means the service is
        // idle, and the failure carries no partial output.
        if (!m_activeMode || !m_activeStartStrategy || !m_startedAt || !m_currentAudioURL || !m_output ||
            !m_streams) {
            return std::unexpected(RecordingStopFailure{AudioCaptureError::notRecording(), std::nullopt});
        }
        // Taking the recording resets the service, so a new start can proceed once the lock is
        // released, even while this stop is still finishing files.
        recording = takeRecording();
        // After this no packet arrives: the output is the stop's alone.
        recording.streams->stop();
    }
    // The finishing, mixing and normalizing run outside the lock, and the stop token reaches the
    // ffmpeg steps.
    return finishRecording(std::move(recording), stopToken);
}

LinuxAudioCaptureService::EndedRecording LinuxAudioCaptureService::takeRecording() {
    // Shared pointers are copied and unique pointers moved out before reset replaces or clears the
    // fields, so the recording keeps the very collector and log its chunk writer writes to.
    EndedRecording recording{*m_activeStartStrategy,  *m_startedAt,
                             m_chunkCollector,        m_failedChunks,
                             std::move(m_output),     std::move(m_streams),
                             *m_currentAudioURL,      m_currentNormalizedURL,
                             m_currentSystemAudioURL, m_currentMicrophoneAudioURL};
    reset();
    return recording;
}

std::expected<RecordingOutput, RecordingStopFailure>
LinuxAudioCaptureService::finishRecording(EndedRecording recording, std::stop_token stopToken) const {
    // Files are finished and mixed first, so the existence and playability checks below see the
    // final files.
    const auto error = finishFiles(recording, stopToken);
    const auto& output = *recording.output;

    RecordingOutput result;
    if (error) {
        // The per-source files are what the sources wrote; the mix and its copy are only kept
        // when they play.
        result.systemAudioURL = playableFile(recording.systemAudioURL);
        result.microphoneAudioURL = playableFile(recording.microphoneAudioURL);
        // In microphoneRecorder the mix path is the microphone's own whole-recording file, so it
        // is never deleted even when it does not play; in captureStream it is ffmpeg's output, and
        // an unplayable one is removed.
        const bool mixIsASource = recording.strategy == LinuxAudioCaptureStartStrategy::microphoneRecorder;
        const auto mix = mixIsASource ? playableFile(recording.audioURL) : keepIfPlayable(recording.audioURL);
        // The fallback order is the playable mix, then the playable system file, then the playable
        // microphone file, and otherwise the mix path even if no file is there. For example, a
        // torn mix with a playable system file gives the system file.
        result.originalAudioURL = mix.value_or(
            result.systemAudioURL.value_or(result.microphoneAudioURL.value_or(recording.audioURL)));
        result.normalizedAudioURL = keepIfPlayable(recording.normalizedURL);
    } else {
        // On success the files are only checked to exist, not decoded, and the mix path is
        // returned as it is.
        result.systemAudioURL = existingFile(recording.systemAudioURL);
        result.microphoneAudioURL = existingFile(recording.microphoneAudioURL);
        result.originalAudioURL = recording.audioURL;
        result.normalizedAudioURL = existingFile(recording.normalizedURL);
    }
    result.rawCaptureURL = std::nullopt;
    result.chunks = recording.chunkCollector->all();
    result.failedChunks = recording.failedChunks->all();
    result.audioGapCount = output.gapCount();
    result.audioGapSeconds = output.gapSeconds();
    result.droppedBufferCount = output.droppedBufferCount();
    // This is wall-clock time from the start to now, so it includes the time spent finishing and
    // mixing; it is not the length of the audio.
    result.duration =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - recording.startedAt).count();
    if (error) {
        // The failure carries the whole result as its partial output, so the files that were made
        // are not lost.
        return std::unexpected(RecordingStopFailure{*error, std::move(result)});
    }
    return result;
}

// Finishes every file, then makes the session's file and its 16 kHz copy from whatever was
// captured, even after a failure, so the most usable files exist. The first error is the stop's.
std::optional<AudioCaptureError> LinuxAudioCaptureService::finishFiles(EndedRecording& recording,
                                                                       std::stop_token stopToken) const {
    auto& output = *recording.output;
    std::optional<AudioCaptureError> error;
    // An error from the output's own finish comes first; a stream failure recorded through fail
    // becomes the error only when finishing succeeded.
    if (auto finished = output.finish(); !finished) {
        error = finished.error();
    }
    if (auto failure = output.failure(); failure && !error) {
        error = CaptureStreamFileOutput::serverFault(*failure);
    }
    // captureStream mixes whatever per-source files exist even after an error; a mixing failure
    // becomes the stop's error only when nothing failed earlier.
    if (recording.strategy == LinuxAudioCaptureStartStrategy::captureStream) {
        auto mixed = m_ffmpeg.mixCapturedAudio(existingFile(recording.systemAudioURL),
                                               existingFile(recording.microphoneAudioURL), recording.audioURL,
                                               recording.normalizedURL, stopToken);
        if (!mixed && !error) {
            error = fromTool(mixed.error());
        }
        return error;
    }
    // Only microphoneRecorder reaches this point. Without samples, an earlier error is kept,
    // otherwise a fixed message is returned, and normalizing is skipped.
    if (!output.capturedAnySamples()) {
        // No file was written; an output naming one would be a lie.
        return error ? error
                     : AudioCaptureError::recordingFailed(
                           "No microphone or system audio samples were captured.");
    }
    // Without a 16 kHz copy transcription reads the recording itself.
    (void)m_ffmpeg.normalizeAudio(recording.audioURL, recording.normalizedURL, stopToken);
    return error;
}

// Called with the lock held. The streams stop before the output finishes, so no callback reaches
// the output during or after its finish; the finish result is discarded.
void LinuxAudioCaptureService::cleanupActiveCapture() {
    if (m_streams) {
        m_streams->stop();
    }
    if (m_output) {
        (void)m_output->finish();
    }
    reset();
}

// Returns every per-recording field to idle. A new collector and log are made instead of clearing
// the old ones, so a stop that still holds the old ones keeps its data.
void LinuxAudioCaptureService::reset() {
    m_activeMode.reset();
    m_activeStartStrategy.reset();
    m_activeSessionId.reset();
    m_startedAt.reset();
    m_activeChunkHandler = nullptr;
    m_chunkCollector = std::make_shared<RecordedChunkCollector>();
    m_failedChunks = std::make_shared<FailedChunkLog>();
    // The streams are released before the output, because their callbacks point at it.
    m_streams.reset();
    m_output.reset();
    m_currentAudioURL.reset();
    m_currentNormalizedURL.reset();
    m_currentSystemAudioURL.reset();
    m_currentMicrophoneAudioURL.reset();
}

} // namespace vz
