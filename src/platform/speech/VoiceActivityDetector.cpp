/*
 * Finds speech regions in 16 kHz mono samples from energy above a tracked noise floor. detect runs
 * the stages in order. frameLevels filters to the speech band and takes a dB level per hop-spaced
 * frame. classify votes each frame against the floor of its analysis window. applyHangover extends
 * speech runs. regionsFromFrames merges and filters runs into time regions, which detect clips to
 * the audio length. The stages share only the Parameters and the per-frame vectors passed between
 * them.
 */
#include "platform/speech/VoiceActivityDetector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vz {
namespace {

constexpr double kLowCutHz = 200.0;
constexpr double kHighCutHz = 4000.0;
// 1600 samples are 0.1 s at 16 kHz.
constexpr std::size_t kWarmUpSamples = 1600; // lets the filters settle before a block's first frame
constexpr std::size_t kSmoothingFrames = 5;  // the floor is the minimum of 50 ms averages

// Second-order Butterworth section (direct form I), designed by the bilinear transform.
class Biquad {
public:
    static Biquad lowPass(double cutoffHz) { return make(cutoffHz, false); }
    static Biquad highPass(double cutoffHz) { return make(cutoffHz, true); }

    // y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2, with state kept in doubles across calls, so one
    // instance must see samples in order.
    float process(float x) {
        const double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return static_cast<float>(y);
    }

private:
    static Biquad make(double cutoffHz, bool high) {
        // For the 4000 Hz low-pass, w = π/2, so cosW = 0 and alpha ≈ 0.707. That gives b0 = b2 ≈
        // 0.293, b1 ≈ 0.586, a1 = 0 and a2 ≈ 0.172.
        const double w = 2 * std::numbers::pi * cutoffHz / VoiceActivityDetector::kSampleRateHz;
        const double alpha = std::sin(w) / std::numbers::sqrt2; // Q = 1/sqrt(2)
        const double cosW = std::cos(w);
        const double a0 = 1 + alpha;
        Biquad q;
        if (high) {
            q.m_b0 = (1 + cosW) / 2 / a0;
            q.m_b1 = -(1 + cosW) / a0;
        } else {
            q.m_b0 = (1 - cosW) / 2 / a0;
            q.m_b1 = (1 - cosW) / a0;
        }
        // b2 equals b0 for both the low-pass and the high-pass.
        q.m_b2 = q.m_b0;
        q.m_a1 = -2 * cosW / a0;
        q.m_a2 = (1 - alpha) / a0;
        return q;
    }

    // The defaults form an identity filter that passes input unchanged.
    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

} // namespace

std::size_t VoiceActivityDetector::frameCount(std::size_t sampleCount) const {
    // With defaults the hop is 160 samples. The count rounds up, so 16001 samples give 101 frames.
    const auto hop = static_cast<std::size_t>(m_parameters.hopSeconds * kSampleRateHz);
    return sampleCount == 0 ? 0 : (sampleCount + hop - 1) / hop;
}

void VoiceActivityDetector::frameLevels(std::span<const float> samples, std::size_t firstFrame,
                                        std::size_t lastFrame, std::vector<float>& levels) const {
    const auto hop = static_cast<std::size_t>(m_parameters.hopSeconds * kSampleRateHz);
    const auto frame = static_cast<std::size_t>(m_parameters.frameSeconds * kSampleRateHz);
    if (firstFrame >= lastFrame) {
        return;
    }
    const std::size_t begin = firstFrame * hop;
    // Filtering starts up to 1600 samples before `begin`. Those samples only settle the filter
    // state and never enter the sums.
    const std::size_t warmStart = begin > kWarmUpSamples ? begin - kWarmUpSamples : 0;
    // The last frame's window is clipped to the buffer. With defaults, frame 100 of 16001 samples
    // would reach 16400 but stops at 16001.
    const std::size_t end = std::min(samples.size(), (lastFrame - 1) * hop + frame);
    auto high = Biquad::highPass(kLowCutHz);
    auto low = Biquad::lowPass(kHighCutHz);
    // Running sums of the filtered signal's square from `begin`, so each frame is one subtraction.
    // Kept per thread: a block's sums take a megabyte, and fresh pages for every block cost more
    // than the filtering.
    thread_local std::vector<double> cumulative;
    // cumulative[k] is the sum of squares of filtered samples begin…begin+k−1, with cumulative[0]
    // = 0.
    cumulative.assign(end - begin + 1, 0.0);
    for (std::size_t s = warmStart; s < end; ++s) {
        const float y = low.process(high.process(samples[s]));
        if (s >= begin) {
            cumulative[s - begin + 1] = cumulative[s - begin] + double(y) * y;
        }
    }
    for (std::size_t i = firstFrame; i < lastFrame; ++i) {
        const std::size_t a = i * hop - begin;
        const std::size_t b = std::min(end, i * hop + frame) - begin;
        // This is the mean square over the frame's own length, so a clipped last frame is averaged
        // over fewer samples. A frame starting past the end gets energy 0.
        const double energy = b > a ? (cumulative[b] - cumulative[a]) / double(b - a) : 0.0;
        // The 1e-12 keeps the logarithm finite: silence reads −120 dB relative to full scale 1.0.
        levels[i] = static_cast<float>(10.0 * std::log10(energy + 1e-12));
    }
}

std::vector<float> VoiceActivityDetector::frameLevels(std::span<const float> samples) const {
    std::vector<float> levels(frameCount(samples.size()));
    frameLevels(samples, 0, levels.size(), levels);
    return levels;
}

double VoiceActivityDetector::classify(std::span<const float> levels, std::size_t begin, std::size_t end,
                                       std::vector<int>& votes) const {
    // An empty window casts no votes and reports the absolute floor.
    if (begin >= end) {
        return m_parameters.absoluteFloorDb;
    }
    // Minimum statistics: the lowest short-time average of the window is its noise floor.
    double floorDb = 1e9;
    double running = 0;
    std::size_t count = 0;
    for (std::size_t i = begin; i < end; ++i) {
        // Levels go back to power so that the averages are of power, not of dB.
        running += std::pow(10.0, levels[i] / 10.0);
        ++count;
        if (count > kSmoothingFrames) {
            running -= std::pow(10.0, levels[i - kSmoothingFrames] / 10.0);
            --count;
        }
        // Only full five-frame averages set the floor. The exception is a window shorter than five
        // frames: its floor is still the sentinel at its last frame, so the average of all its
        // frames is used.
        if (count == kSmoothingFrames || (i + 1 == end && floorDb > 1e8)) {
            floorDb = std::min(floorDb, 10.0 * std::log10(std::max(running, 0.0) / double(count) + 1e-12));
        }
    }
    // For example, a floor of −60 dB gives −53 dB, which beats −55. A floor of −70 dB gives −63,
    // which is raised to −55.
    const double threshold = std::max(m_parameters.absoluteFloorDb, floorDb + m_parameters.aboveFloorDb);
    for (std::size_t i = begin; i < end; ++i) {
        // Votes add up across calls. A frame is speech when its total is positive.
        votes[i] += levels[i] > threshold ? 1 : -1;
    }
    return floorDb;
}

void VoiceActivityDetector::applyHangover(std::vector<bool>& speech) const {
    // With defaults, hold = 0.15 / 0.010 = 15 frames.
    const auto hold =
        static_cast<std::size_t>(std::lround(m_parameters.hangoverSeconds / m_parameters.hopSeconds));
    std::size_t remaining = 0;
    for (std::size_t i = 0; i < speech.size(); ++i) {
        if (speech[i]) {
            remaining = hold;
        } else if (remaining > 0) {
            speech[i] = true;
            --remaining;
        }
    }
}

std::vector<SpeechRegion> VoiceActivityDetector::regionsFromFrames(const std::vector<bool>& speech) const {
    const double hop = m_parameters.hopSeconds;
    std::vector<SpeechRegion> regions;
    std::size_t i = 0;
    while (i < speech.size()) {
        if (!speech[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < speech.size() && speech[j]) {
            ++j;
        }
        // Frames are centred a half frame after their start; keep the edges generous by a hop.
        const double start = double(i) * hop;
        // For example, frames 10…19 (j = 20) give 0.10 s to 0.20 + 0.015 = 0.215 s.
        const double end = double(j) * hop + (m_parameters.frameSeconds - hop);
        // A gap under minSilenceSeconds joins the run to the previous region, which keeps its
        // earlier start.
        if (!regions.empty() && start - regions.back().end < m_parameters.minSilenceSeconds) {
            regions.back().end = end;
        } else {
            regions.push_back({start, end});
        }
        i = j;
    }
    // Dropping happens after merging, so bursts joined by short pauses are measured together.
    std::erase_if(regions,
                  [&](const SpeechRegion& r) { return r.end - r.start < m_parameters.minSpeechSeconds; });
    return regions;
}

std::vector<SpeechRegion> VoiceActivityDetector::detect(std::span<const float> samples,
                                                        double windowSeconds) const {
    const auto levels = frameLevels(samples);
    std::vector<int> votes(levels.size(), 0);
    const auto window =
        std::max<std::size_t>(1, static_cast<std::size_t>(windowSeconds / m_parameters.hopSeconds));
    // Windows are back to back, so each frame gets exactly one vote.
    for (std::size_t begin = 0; begin < levels.size(); begin += window) {
        classify(levels, begin, std::min(levels.size(), begin + window), votes);
    }
    std::vector<bool> speech(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        speech[i] = votes[i] > 0;
    }
    applyHangover(speech);
    const double duration = double(samples.size()) / kSampleRateHz;
    auto regions = regionsFromFrames(speech);
    for (auto& region : regions) {
        // The frame extension in regionsFromFrames can reach past the audio, so ends are clipped
        // to its duration.
        region.end = std::min(region.end, duration);
    }
    return regions;
}

} // namespace vz
