#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

namespace vz {

// The one time line of a recording. Every stream of the recording stamps its packets here: a
// stream counts its own frames from an anchor taken on the shared monotonic origin, so its
// timestamps advance exactly with the audio, and it re-anchors only when the audio stays clearly
// behind real time (a suspended source, audio the server no longer had). Such a re-anchoring shows
// up as a forward jump in the timestamps, which the writers turn into silence.
//
// A packet that arrives late is not yet a gap: when the thread that reads the server was held up,
// the server kept the audio and the backlog follows at once, faster than real time. So a late
// packet is held back, with those after it, until either the backlog has caught up with real time
// (every packet goes on the frame count: nothing was missing) or the stream has gone on late for
// kSettleSeconds (what is still missing is a gap, before the first late packet).
class SharedSampleClock {
public:
    using Clock = std::chrono::steady_clock;

    // How far the frame count may fall behind real time before audio counts as missing.
    static constexpr double kResyncThresholdSeconds = 0.5;
    // How long a late stream waits for the audio the server kept before it calls the rest missing.
    static constexpr double kSettleSeconds = 1.0;

    explicit SharedSampleClock(Clock::time_point origin = Clock::now()) : m_origin(origin) {}

    double secondsSinceOrigin(Clock::time_point now = Clock::now()) const {
        return std::chrono::duration<double>(now - m_origin).count();
    }

    // Per-stream state; one per stream, used only from the thread that delivers its packets (or
    // under the lock that keeps that thread out).
    class StreamPosition {
    public:
        explicit StreamPosition(double sampleRateHz) : m_sampleRateHz(sampleRateHz) {}

        // Takes a packet of `frames` frames that has just arrived at `arrivalSeconds` on the shared
        // clock. Returns the timestamps of the packets whose place is now known, the oldest held
        // packet first; the caller holds the others back, in order, until a later call gives theirs.
        std::vector<double> stamp(std::uint64_t frames, double arrivalSeconds);
        // Frames the server said are missing: the time line moves on without samples.
        void skip(std::uint64_t frames);
        // The timestamps of every packet still held, placed as the arrivals so far tell; for the end
        // of the stream.
        std::vector<double> release();

    private:
        struct Held {
            std::uint64_t frames;
            bool isPacket; // false: frames the server skipped
        };

        // Moves every held packet `gapSeconds` later on the time line and gives their timestamps.
        std::vector<double> settle(double gapSeconds);

        double m_sampleRateHz;
        bool m_anchored = false;
        double m_anchorSeconds = 0;
        std::uint64_t m_frames = 0; // frames since the anchor, up to the first held packet
        std::deque<Held> m_held;
        std::uint64_t m_heldFrames = 0;
        double m_firstLateArrivalSeconds = 0;
        double m_leastLagSeconds = 0; // of the held packets
    };

private:
    Clock::time_point m_origin;
};

} // namespace vz
