#pragma once

#include <chrono>
#include <cstdint>

namespace vz {

// The one time line of a recording. Every stream of the recording stamps its packets here: a
// stream counts its own frames from an anchor taken on the shared monotonic origin, so its
// timestamps advance exactly with the audio, and it re-anchors only when the audio falls
// clearly behind real time (a stall, a suspended source). Such a re-anchoring shows up as a
// forward jump in the timestamps, which the writers turn into silence.
class SharedSampleClock {
public:
    using Clock = std::chrono::steady_clock;

    // How far the frame count may fall behind real time before the stream re-anchors.
    static constexpr double kResyncThresholdSeconds = 0.5;

    explicit SharedSampleClock(Clock::time_point origin = Clock::now()) : m_origin(origin) {}

    double secondsSinceOrigin(Clock::time_point now = Clock::now()) const {
        return std::chrono::duration<double>(now - m_origin).count();
    }

    // Per-stream state; one per stream, used only from the thread that delivers its packets.
    class StreamPosition {
    public:
        explicit StreamPosition(double sampleRateHz) : m_sampleRateHz(sampleRateHz) {}

        // The timestamp of a packet of `frames` frames that has just arrived at `arrivalSeconds`
        // on the shared clock.
        double stamp(std::uint64_t frames, double arrivalSeconds);
        // Frames the server said are missing: the time line moves on without samples.
        void skip(std::uint64_t frames) { m_frames += frames; }

    private:
        double m_sampleRateHz;
        bool m_anchored = false;
        double m_anchorSeconds = 0;
        std::uint64_t m_frames = 0; // frames since the anchor
    };

private:
    Clock::time_point m_origin;
};

} // namespace vz
