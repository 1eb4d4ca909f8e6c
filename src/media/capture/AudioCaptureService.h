#pragma once

#include "core/records/RecordedAudioChunk.h"
#include "core/records/SourceMode.h"
#include "core/base/Uuid.h"
#include "media/capture/AudioCaptureError.h"
#include "media/capture/RecordingOutput.h"
#include "media/capture/RecordingStopFailure.h"

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace vz {

// The recorder as the application model sees it: one recording at a time, started for a
// session and stopped to collect its files. Both calls block the calling (background) thread
// until the work is done; the stop is expected only after the start has returned.
class AudioCaptureService {
public:
    // A live input level in 0...1; called from the capture's own thread.
    using LevelHandler = std::function<void(double)>;
    // A finished chunk; called from a background thread, possibly during the stop.
    using ChunkHandler = std::function<void(const RecordedAudioChunk&)>;
    // The recording broke while it ran (the sound server went away, a stream ended); called at
    // most once per recording, from the capture's own thread. The recording stays active until
    // stopped, and the stop finishes every file written so far.
    using FailureHandler = std::function<void(const AudioCaptureError&)>;

    virtual ~AudioCaptureService() = default;

    // `microphoneDeviceId` is a capture source's identifier, or none for the default input.
    virtual std::expected<void, AudioCaptureError> start(const Uuid& sessionId, SourceMode sourceMode,
                                                         const std::optional<std::string>& microphoneDeviceId,
                                                         LevelHandler levelHandler, ChunkHandler chunkHandler,
                                                         FailureHandler failureHandler) = 0;

    // A failed stop still hands back what the recording left on disk. A requested stop of the
    // token cancels the final ffmpeg work, which then fails the stop.
    virtual std::expected<RecordingOutput, RecordingStopFailure> stop(std::stop_token stopToken = {}) = 0;
};

} // namespace vz
