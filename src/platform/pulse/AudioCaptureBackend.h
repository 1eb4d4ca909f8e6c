#pragma once

#include "platform/av/AudioSampleBuffer.h"
#include "platform/pulse/SoundServerError.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// Which of a recording's sources a packet came from.
enum class CaptureStreamKind {
    systemAudio, // what the default output plays (its monitor)
    microphone,
};

struct CaptureStreamRequest {
    CaptureStreamKind kind = CaptureStreamKind::microphone;
    std::string sourceName; // empty: the server's default source
    double sampleRateHz = 44100;
    int channels = 2;
};

// Both callbacks run on one serial audio thread, one call at a time, never on the sound server's
// own thread. After a failure no packet follows.
struct CaptureStreamCallbacks {
    std::function<void(CaptureStreamKind, const AudioSampleBuffer&)> onBuffer;
    std::function<void(const SoundServerError&)> onFailure;
};

// The streams of one recording while they run.
class ActiveCaptureStreams {
public:
    virtual ~ActiveCaptureStreams() = default;
    // Stops every stream and delivers what was already captured; once it returns no callback
    // runs any more. Calling it again does nothing.
    virtual void stop() = 0;
};

// What the capture service needs of the sound server. The real one talks to PulseAudio (or
// PipeWire's PulseAudio server); tests drive the service with a fake.
class AudioCaptureBackend {
public:
    virtual ~AudioCaptureBackend() = default;

    // The monitor source of the default output, or none when there is no output or it has no
    // monitor.
    virtual std::expected<std::optional<std::string>, SoundServerError> systemAudioSourceName() = 0;

    // Opens and starts every requested stream. Packets of all streams carry timestamps on one
    // shared clock whose origin is the start.
    virtual std::expected<std::unique_ptr<ActiveCaptureStreams>, SoundServerError>
    start(const std::vector<CaptureStreamRequest>& requests, CaptureStreamCallbacks callbacks) = 0;
};

} // namespace vz
