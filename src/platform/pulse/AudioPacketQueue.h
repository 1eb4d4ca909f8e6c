#pragma once

#include "platform/av/AudioSampleBuffer.h"
#include "platform/pulse/AudioCaptureBackend.h"
#include "platform/pulse/SoundServerError.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

namespace vz {

struct CapturePacket {
    CaptureStreamKind kind = CaptureStreamKind::microphone;
    AudioSampleBuffer buffer;
};

// The hand-over between the sound server's thread, which only copies samples in, and the one
// audio thread that writes files. Pushing never blocks: when the audio thread falls behind by
// the whole capacity the newest packet is dropped, and the gap in the timestamps shows where.
class AudioPacketQueue {
public:
    explicit AudioPacketQueue(std::size_t capacity) : m_capacity(capacity) {}

    // False when the packet was dropped (queue full or closed).
    bool push(CapturePacket packet);
    // Ends the stream of packets with an error; the first failure wins. Packets queued before
    // it are still delivered.
    void fail(SoundServerError error);
    // No more packets will come; the consumer drains what is queued, then sees the end.
    void close();

    using Item = std::variant<CapturePacket, SoundServerError>;
    // Blocks until a packet or the failure is available; none once closed and drained.
    std::optional<Item> pop();

    std::size_t droppedPackets() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<CapturePacket> m_packets;
    std::optional<SoundServerError> m_failure;
    bool m_failureDelivered = false;
    bool m_closed = false;
    std::size_t m_capacity;
    std::size_t m_dropped = 0;
};

} // namespace vz
