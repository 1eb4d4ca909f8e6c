#pragma once

#include "core/records/RecordedAudioChunk.h"
#include "core/records/SourceMode.h"
#include "core/base/Uuid.h"
#include "media/capture/AudioCaptureError.h"
#include "media/capture/RecordingOutput.h"

#include <expected>
#include <functional>
#include <optional>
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

    virtual ~AudioCaptureService() = default;

    // `microphoneDeviceId` is a capture source's identifier, or none for the default input.
    virtual std::expected<void, AudioCaptureError> start(const Uuid& sessionId, SourceMode sourceMode,
                                                         const std::optional<std::string>& microphoneDeviceId,
                                                         LevelHandler levelHandler,
                                                         ChunkHandler chunkHandler) = 0;

    virtual std::expected<RecordingOutput, AudioCaptureError> stop() = 0;
};

} // namespace vz
