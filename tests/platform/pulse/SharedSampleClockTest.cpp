/*
 * Checks the stamps a SharedSampleClock::StreamPosition gives 0.1 s packets at given arrival
 * times, and the hand-over order of AudioPacketQueue. A stamp() call may return nothing while a
 * late packet is held, or several stamps at once when held packets settle.
 */
#include "platform/pulse/AudioPacketQueue.h"
#include "platform/pulse/SharedSampleClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// One packet (`frames` > 0) or skipped frames (`skipped` > 0), and the timestamps the clock gives
// back at that moment, the oldest held packet first.
struct Arrival {
    double arrivalSeconds;
    // Empty while the position holds the packet back.
    std::vector<double> released;
    std::uint64_t skipped = 0;
};

// A stream's first packet is stamped at its arrival minus 0.1 s, and later ones end to end by
// frame count. In the first case the packet at 0.95 is 0.35 s late and still gets 0.60.
TEST(SharedSampleClock, LateAudioGoesOnTheFrameCountWhenItsBacklogFollowsAndLeavesAGapOnlyWhenItNeverCame) {
    // 4410 frames at 44.1 kHz are 0.1 s; arrivals are on the shared clock.
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        std::vector<double> atTheEnd; // what release() gives
    };
    // In the held-up case the packet at 1.60 would end at 0.50, 1.1 s late, so it is held. At
    // 1.606 seven held packets end at 1.10, still about 0.5 s behind. The eighth, at 1.607, brings
    // the end to 1.20, and all eight go out on the frame count from 0.40.
    const std::vector<Case> cases = {
        {"jitter below the limit is counted from the frames",
         {{0.30, {0.20}}, {0.43, {0.30}}, {0.48, {0.40}}, {0.60, {0.50}}, {0.95, {0.60}}},
         {}},
        {"a reader held up for 1.1 s gets the backlog at once: every packet on the frame count",
         {{0.30, {0.20}},
          {0.40, {0.30}},
          {1.60, {}}, // 1.1 s late: held
          {1.601, {}},
          {1.602, {}},
          {1.603, {}},
          {1.604, {}},
          {1.605, {}},
          {1.606, {}}, // still 0.5 s late
          {1.607, {0.40, 0.50, 0.60, 0.70, 0.80, 0.90, 1.00, 1.10}},
          {1.70, {1.20}}},
         {}},
        {"a source away for 1.4 s leaves that gap before its first packet back",
         [] {
             // These packets come 0.1 s apart, at real-time pace, so the frame count never catches
             // up. Nothing is released at 2.80; at 2.91 all eleven are stamped from the first held
             // arrival, 1.90 − 0.1 = 1.80, leaving 0.40 to 1.80 empty.
             std::vector<Arrival> arrivals = {{0.30, {0.20}}, {0.40, {0.30}}};
             for (double at = 1.90; at < 2.85; at += 0.1) {
                 arrivals.push_back({at, {}});
             }
             Arrival settled{2.91, {}};
             for (double at = 1.90; at < 2.95; at += 0.1) {
                 settled.released.push_back(at - 0.1);
             }
             arrivals.push_back(settled);
             arrivals.push_back({3.00, {2.90}});
             return arrivals;
         }(),
         {}},
        {"a reader held up past a source that was away: only what the server never had is a gap",
         // Nothing from 0.4 s to 1.4 s, the reader held up from 1.4 s to 2.0 s: 0.6 s of backlog.
         [] {
             // Six packets land within 5 ms at 2.00, then steady ones follow. The expected stamps
             // put the burst end to end right before the steady packets, 1.40 to 2.00, so only
             // 0.40 to 1.40 is a gap.
             std::vector<Arrival> arrivals = {{0.30, {0.20}}, {0.40, {0.30}}};
             for (int i = 0; i < 6; ++i) {
                 arrivals.push_back({2.00 + i * 0.001, {}});
             }
             for (double at = 2.10; at < 2.95; at += 0.1) {
                 arrivals.push_back({at, {}});
             }
             Arrival settled{3.01, {}};
             for (double start = 1.40; start < 2.95; start += 0.1) {
                 settled.released.push_back(start);
             }
             arrivals.push_back(settled);
             return arrivals;
         }(),
         {}},
        {"a stream that ends while late keeps its packets where they arrived",
         {{0.30, {0.20}}, {1.30, {}}, {1.40, {}}},
         {1.20, 1.30}},
        {"frames the server skipped while packets are held keep their place",
         {{0.30, {0.20}},
          {1.30, {}},
          {1.31, {}, 4410},
          {1.32, {}},
          {1.33, {}},
          {1.34, {}},
          {1.35, {0.30, 0.50, 0.60, 0.70, 0.80}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedSampleClock::StreamPosition position(44100);
        for (const Arrival& arrival : c.arrivals) {
            SCOPED_TRACE(arrival.arrivalSeconds);
            // A skip gets no stamp call. In the last case its 4410 frames, 0.1 s, sit between the
            // first held packet at 0.30 and the rest, which start at 0.50.
            if (arrival.skipped > 0) {
                position.skip(arrival.skipped);
                continue;
            }
            const auto released = position.stamp(4410, arrival.arrivalSeconds);
            ASSERT_EQ(released.size(), arrival.released.size());
            for (std::size_t i = 0; i < released.size(); ++i) {
                EXPECT_NEAR(released[i], arrival.released[i], 1e-6) << i;
            }
        }
        // Packets still held come out here. In the case that ends late, they get their arrivals
        // minus 0.1 s: 1.20 and 1.30.
        const auto released = position.release();
        ASSERT_EQ(released.size(), c.atTheEnd.size());
        for (std::size_t i = 0; i < released.size(); ++i) {
            EXPECT_NEAR(released[i], c.atTheEnd[i], 1e-6) << i;
        }
    }
}

TEST(SharedSampleClock, SkippedFramesMoveTheTimeLineOn) {
    SharedSampleClock::StreamPosition position(1000);
    // At 1000 Hz, 100 frames arriving at 0.1 start at 0.0. The 200 skipped frames add 0.2 s, so
    // the next packet starts at 0.3, though it arrived at 0.4.
    EXPECT_EQ(position.stamp(100, 0.1), std::vector<double>{0.0});
    position.skip(200);
    const auto stamps = position.stamp(100, 0.4);
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_NEAR(stamps.front(), 0.3, 1e-9);
}

CapturePacket packetAt(double seconds) {
    CapturePacket packet;
    packet.buffer.presentationTimeSeconds = seconds;
    return packet;
}

TEST(AudioPacketQueue, DropsWhenFullDeliversQueuedPacketsBeforeTheFailureAndEndsAfterClose) {
    // With room for two, the third push is refused, and so is the push after the failure. Both
    // count, so droppedPackets() is 2.
    AudioPacketQueue queue(2);
    EXPECT_TRUE(queue.push(packetAt(0)));
    EXPECT_TRUE(queue.push(packetAt(1)));
    EXPECT_FALSE(queue.push(packetAt(2)));
    queue.fail(SoundServerError(SoundServerError::Case::connectionLost));
    queue.fail(SoundServerError(SoundServerError::Case::audioHole)); // the first failure wins
    EXPECT_FALSE(queue.push(packetAt(3)));                           // nothing follows a failure
    queue.close();

    std::vector<double> stamps;
    std::vector<SoundServerError::Case> failures;
    // Queued packets come out before the failure, and after close() an empty result ends the loop.
    while (auto item = queue.pop()) {
        if (auto* packet = std::get_if<CapturePacket>(&*item)) {
            stamps.push_back(*packet->buffer.presentationTimeSeconds);
        } else {
            failures.push_back(std::get<SoundServerError>(*item).kind());
        }
    }
    EXPECT_EQ(stamps, (std::vector<double>{0, 1}));
    EXPECT_EQ(failures, (std::vector<SoundServerError::Case>{SoundServerError::Case::connectionLost}));
    EXPECT_EQ(queue.droppedPackets(), 2u);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
