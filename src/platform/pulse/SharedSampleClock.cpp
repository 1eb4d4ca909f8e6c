#include "platform/pulse/SharedSampleClock.h"

#include <algorithm>

namespace vz {

std::vector<double> SharedSampleClock::StreamPosition::stamp(std::uint64_t frames, double arrivalSeconds) {
    const double packetSeconds = static_cast<double>(frames) / m_sampleRateHz;
    // The packet's first frame was captured about one packet length before it reached us.
    const double measuredStart = std::max(0.0, arrivalSeconds - packetSeconds);
    if (!m_anchored) {
        m_anchored = true;
        m_anchorSeconds = measuredStart;
        m_frames = 0;
    }
    const double start = m_anchorSeconds + static_cast<double>(m_frames + m_heldFrames) / m_sampleRateHz;
    const double lag = measuredStart - start;
    if (m_held.empty()) {
        if (lag <= kResyncThresholdSeconds) {
            m_frames += frames;
            return {start};
        }
        m_firstLateArrivalSeconds = arrivalSeconds;
        m_leastLagSeconds = lag;
    }
    m_held.push_back({frames, true});
    m_heldFrames += frames;
    m_leastLagSeconds = std::min(m_leastLagSeconds, lag);
    if (lag <= kResyncThresholdSeconds) {
        // The backlog has caught up with real time: the server had kept all of it.
        return settle(0);
    }
    if (arrivalSeconds - m_firstLateArrivalSeconds >= kSettleSeconds) {
        // Still late after a backlog would long have come: that much audio never came.
        return settle(m_leastLagSeconds);
    }
    return {};
}

void SharedSampleClock::StreamPosition::skip(std::uint64_t frames) {
    if (m_held.empty()) {
        m_frames += frames;
        return;
    }
    m_held.push_back({frames, false});
    m_heldFrames += frames;
}

std::vector<double> SharedSampleClock::StreamPosition::release() {
    return m_held.empty() ? std::vector<double>{} : settle(m_leastLagSeconds);
}

std::vector<double> SharedSampleClock::StreamPosition::settle(double gapSeconds) {
    m_anchorSeconds += gapSeconds;
    std::vector<double> stamps;
    for (const Held& held : m_held) {
        if (held.isPacket) {
            stamps.push_back(m_anchorSeconds + static_cast<double>(m_frames) / m_sampleRateHz);
        }
        m_frames += held.frames;
    }
    m_held.clear();
    m_heldFrames = 0;
    return stamps;
}

} // namespace vz
