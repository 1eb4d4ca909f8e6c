#include "platform/speech/VoiceActivityDetector.h"

#include <algorithm>
#include <cmath>

namespace vz {

std::vector<float> VoiceActivityDetector::frameLevels(std::span<const float> samples) const {
    const auto hop = static_cast<std::size_t>(m_parameters.hopSeconds * kSampleRateHz);
    const auto frame = static_cast<std::size_t>(m_parameters.frameSeconds * kSampleRateHz);
    const std::size_t count = samples.empty() ? 0 : (samples.size() + hop - 1) / hop;
    std::vector<float> levels(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t begin = i * hop;
        const std::size_t end = std::min(samples.size(), begin + frame);
        double energy = 0;
        for (std::size_t s = begin; s < end; ++s) {
            energy += double(samples[s]) * samples[s];
        }
        energy /= double(std::max<std::size_t>(1, end - begin));
        levels[i] = static_cast<float>(10.0 * std::log10(energy + 1e-12));
    }
    return levels;
}

void VoiceActivityDetector::classify(std::span<const float> levels, std::size_t begin, std::size_t end,
                                     std::vector<int>& votes) const {
    if (begin >= end) {
        return;
    }
    // The noise floor is a low percentile of the window, so a window that is mostly speech
    // still finds the pauses between words.
    std::vector<float> sorted(levels.begin() + static_cast<std::ptrdiff_t>(begin),
                              levels.begin() + static_cast<std::ptrdiff_t>(end));
    const std::size_t k = sorted.size() / 10;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end());
    const double floorDb = sorted[k];
    const double threshold = std::max(m_parameters.absoluteFloorDb, floorDb + m_parameters.aboveFloorDb);
    for (std::size_t i = begin; i < end; ++i) {
        votes[i] += levels[i] > threshold ? 1 : -1;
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
        const double start = i * hop;
        const double end = j * hop + (m_parameters.frameSeconds - hop);
        if (!regions.empty() && start - regions.back().end < m_parameters.minSilenceSeconds) {
            regions.back().end = end;
        } else {
            regions.push_back({start, end});
        }
        i = j;
    }
    std::erase_if(regions,
                  [&](const SpeechRegion& r) { return r.end - r.start < m_parameters.minSpeechSeconds; });
    return regions;
}

std::vector<SpeechRegion> VoiceActivityDetector::detect(std::span<const float> samples) const {
    const auto levels = frameLevels(samples);
    std::vector<int> votes(levels.size(), 0);
    classify(levels, 0, levels.size(), votes);
    std::vector<bool> speech(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        speech[i] = votes[i] > 0;
    }
    const double duration = double(samples.size()) / kSampleRateHz;
    auto regions = regionsFromFrames(speech);
    for (auto& region : regions) {
        region.end = std::min(region.end, duration);
    }
    return regions;
}

} // namespace vz
