#include "platform/pulse/AudioPacketQueue.h"

namespace vz {

bool AudioPacketQueue::push(CapturePacket packet) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || m_failure || m_packets.size() >= m_capacity) {
            ++m_dropped;
            return false;
        }
        m_packets.push_back(std::move(packet));
    }
    m_ready.notify_one();
    return true;
}

void AudioPacketQueue::fail(SoundServerError error) {
    {
        std::lock_guard lock(m_mutex);
        if (m_failure || m_closed) {
            return;
        }
        m_failure = std::move(error);
    }
    m_ready.notify_one();
}

void AudioPacketQueue::close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_ready.notify_one();
}

std::optional<AudioPacketQueue::Item> AudioPacketQueue::pop() {
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [&] { return !m_packets.empty() || (m_failure && !m_failureDelivered) || m_closed; });
    if (!m_packets.empty()) {
        Item item{std::move(m_packets.front())};
        m_packets.pop_front();
        return item;
    }
    if (m_failure && !m_failureDelivered) {
        m_failureDelivered = true;
        return Item{*m_failure};
    }
    return std::nullopt;
}

std::size_t AudioPacketQueue::droppedPackets() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

} // namespace vz
