#pragma once

#include "platform/pulse/AudioCaptureBackend.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vz::test {

// A sound server a test drives by hand: packets pushed here reach the capture's callbacks on
// the test's own thread, one at a time, as the real audio thread would deliver them.
class FakeCaptureBackend : public AudioCaptureBackend {
public:
    std::optional<std::string> monitor = "fake_speakers.monitor";
    std::optional<SoundServerError> startFailure;
    std::vector<std::vector<CaptureStreamRequest>> startedRequests;

    std::expected<std::optional<std::string>, SoundServerError> systemAudioSourceName() override {
        return monitor;
    }

    std::expected<std::unique_ptr<ActiveCaptureStreams>, SoundServerError>
    start(const std::vector<CaptureStreamRequest>& requests, CaptureStreamCallbacks callbacks) override {
        if (startFailure) {
            return std::unexpected(*startFailure);
        }
        startedRequests.push_back(requests);
        auto state = std::make_shared<State>();
        state->callbacks = std::move(callbacks);
        m_state = state;
        return std::make_unique<Streams>(state);
    }

    bool running() const { return m_state && !m_state->stopped; }

    // Delivers one packet; ignored once the streams were stopped, as a real stream would.
    void push(CaptureStreamKind kind, const AudioSampleBuffer& buffer) {
        if (running() && m_state->callbacks.onBuffer) {
            m_state->callbacks.onBuffer(kind, buffer);
        }
    }

    void fail(const SoundServerError& error) {
        if (running() && m_state->callbacks.onFailure) {
            m_state->callbacks.onFailure(error);
        }
    }

    // `seconds` of a constant tone level, as 16-bit mono packets of `packetSeconds`, stamped from
    // `fromSeconds` on. With several streams their packets alternate, as a server delivers them.
    void pushAudio(std::vector<CaptureStreamKind> kinds, double fromSeconds, double seconds,
                   double packetSeconds = 0.1, double sampleRateHz = 8000, std::int16_t value = 3000) {
        const auto packets = static_cast<long>(seconds / packetSeconds + 0.5);
        for (long i = 0; i < packets; ++i) {
            for (const auto kind : kinds) {
                push(kind, packet(fromSeconds + static_cast<double>(i) * packetSeconds, packetSeconds,
                                  sampleRateHz, value));
            }
        }
    }
    void pushAudio(CaptureStreamKind kind, double fromSeconds, double seconds, double packetSeconds = 0.1,
                   double sampleRateHz = 8000, std::int16_t value = 3000) {
        pushAudio(std::vector{kind}, fromSeconds, seconds, packetSeconds, sampleRateHz, value);
    }

    static AudioSampleBuffer packet(double at, double seconds, double sampleRateHz = 8000,
                                    std::int16_t value = 3000) {
        AudioSampleBuffer buffer;
        buffer.presentationTimeSeconds = at;
        buffer.sampleRateHz = sampleRateHz;
        buffer.channels = 1;
        buffer.sampleFormat = AudioSampleBuffer::SampleFormat::s16;
        const auto frames = static_cast<std::size_t>(seconds * sampleRateHz + 0.5);
        buffer.bytes.resize(frames * 2);
        for (std::size_t i = 0; i < frames; ++i) {
            // A square wave keeps the encoder honest without any arithmetic worth testing.
            const std::int16_t sample = (i / 20) % 2 == 0 ? value : static_cast<std::int16_t>(-value);
            std::memcpy(buffer.bytes.data() + i * 2, &sample, 2);
        }
        return buffer;
    }

private:
    struct State {
        CaptureStreamCallbacks callbacks;
        bool stopped = false;
    };

    class Streams : public ActiveCaptureStreams {
    public:
        explicit Streams(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        void stop() override { m_state->stopped = true; }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
};

} // namespace vz::test
