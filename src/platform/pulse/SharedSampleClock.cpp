#include "platform/pulse/SharedSampleClock.h"

#include <algorithm>

namespace vz {

double SharedSampleClock::StreamPosition::stamp(std::uint64_t frames, double arrivalSeconds) {
    const double packetSeconds = static_cast<double>(frames) / m_sampleRateHz;
    // The packet's first frame was captured about one packet length before it reached us.
    const double measuredStart = std::max(0.0, arrivalSeconds - packetSeconds);
    if (!m_anchored) {
        m_anchored = true;
        m_anchorSeconds = measuredStart;
        m_frames = 0;
    }
    double start = m_anchorSeconds + static_cast<double>(m_frames) / m_sampleRateHz;
    if (measuredStart - start > kResyncThresholdSeconds) {
        m_anchorSeconds = measuredStart;
        m_frames = 0;
        start = measuredStart;
    }
    m_frames += frames;
    return start;
}

} // namespace vz
