#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vz {

// A stretch of audio judged to hold speech, in seconds from the start of the samples.
struct SpeechRegion {
    double start = 0;
    double end = 0;
};

// Energy-based voice-activity detection on 16 kHz mono samples. A frame is speech when its
// level stands well above the quietest frames around it (the noise floor of its analysis
// window) and above an absolute floor, so digital silence and steady hum never count.
class VoiceActivityDetector {
public:
    struct Parameters {
        double hopSeconds = 0.010;
        double frameSeconds = 0.025;
        double aboveFloorDb = 18.0;      // margin over the window's noise floor
        double absoluteFloorDb = -55.0;  // dBFS below which nothing is speech
        double minSpeechSeconds = 0.12;  // shorter bursts are dropped
        double minSilenceSeconds = 0.20; // shorter pauses are bridged
    };

    static constexpr int kSampleRateHz = 16000;

    VoiceActivityDetector() = default;
    explicit VoiceActivityDetector(Parameters parameters) : m_parameters(parameters) {}

    const Parameters& parameters() const { return m_parameters; }

    // Level in dBFS of each hop-spaced frame.
    std::vector<float> frameLevels(std::span<const float> samples) const;
    // Speech decision per frame from levels, with the floor taken over [begin, end) frames.
    void classify(std::span<const float> levels, std::size_t begin, std::size_t end,
                  std::vector<int>& votes) const;
    // Turns per-frame decisions into regions: bridges short pauses, drops short bursts.
    std::vector<SpeechRegion> regionsFromFrames(const std::vector<bool>& speech) const;

    // The whole pipeline over one buffer, with a single analysis window.
    std::vector<SpeechRegion> detect(std::span<const float> samples) const;

private:
    Parameters m_parameters;
};

} // namespace vz
