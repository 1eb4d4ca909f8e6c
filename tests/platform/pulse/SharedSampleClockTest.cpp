#include "platform/pulse/AudioPacketQueue.h"
#include "platform/pulse/SharedSampleClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(SharedSampleClock, StampsFollowTheFrameCountThroughJitterAndJumpOnlyAfterAStall) {
    // 4410 frames at 44.1 kHz are 0.1 s; arrival times are on the shared clock.
    struct Packet {
        double arrival;
        double expectedStamp;
    };
    const std::vector<Packet> packets = {
        {0.30, 0.20},               // first packet anchors one packet length before its arrival
        {0.43, 0.30},               // late by 30 ms: still counted from the frames
        {0.48, 0.40},               // early: likewise
        {0.60, 0.50}, {2.10, 2.00}, // 1.4 s of nothing: re-anchored on real time
        {2.20, 2.10},
    };
    SharedSampleClock::StreamPosition position(44100);
    for (const auto& packet : packets) {
        EXPECT_NEAR(position.stamp(4410, packet.arrival), packet.expectedStamp, 1e-9) << packet.arrival;
    }
}

TEST(SharedSampleClock, SkippedFramesMoveTheTimeLineOn) {
    SharedSampleClock::StreamPosition position(1000);
    EXPECT_NEAR(position.stamp(100, 0.1), 0.0, 1e-9);
    position.skip(200);
    EXPECT_NEAR(position.stamp(100, 0.4), 0.3, 1e-9);
}

CapturePacket packetAt(double seconds) {
    CapturePacket packet;
    packet.buffer.presentationTimeSeconds = seconds;
    return packet;
}

TEST(AudioPacketQueue, DropsWhenFullDeliversQueuedPacketsBeforeTheFailureAndEndsAfterClose) {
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
