#pragma once

#include "platform/pulse/AudioCaptureBackend.h"
#include "platform/pulse/SoundSource.h"

#include <string>
#include <vector>

namespace vz {

// The sound-server side of capture on PulseAudio or PipeWire's PulseAudio server. Each
// recording gets a connection of its own, so a server restart between recordings is harmless.
// Packets of all its streams go through one bounded queue to one serial audio thread.
class PulseCaptureBackend : public AudioCaptureBackend {
public:
    // The label of the serial audio thread; the system knows it by a shortened name.
    static constexpr const char* kAudioThreadLabel = "local.vuzadadoze.audio-meter";
    // About twenty seconds of audio at ten packets a second per stream.
    static constexpr std::size_t kQueueCapacity = 400;

    explicit PulseCaptureBackend(std::string clientName = "Parlo Radoz");

    std::expected<std::optional<std::string>, SoundServerError> systemAudioSourceName() override;
    std::expected<std::unique_ptr<ActiveCaptureStreams>, SoundServerError>
    start(const std::vector<CaptureStreamRequest>& requests, CaptureStreamCallbacks callbacks) override;

    // Every source that is not a monitor, in the server's order.
    std::expected<std::vector<SoundSource>, SoundServerError> microphones();

private:
    std::string m_clientName;
};

} // namespace vz
