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

// Voice-activity detection on 16 kHz mono samples that tracks the noise floor. Levels are taken
// in the speech band (about 200 Hz to 4 kHz, so rumble, hum and hiss count little), smoothed, and
// the floor of an analysis window is their minimum there: a window of several seconds always
// holds a pause between words, so the minimum is the steady noise under the speech. A frame is
// speech when it stands a margin above that floor and above an absolute floor; speech is held a
// little after it ends (hangover), short pauses are bridged and short bursts dropped.
class VoiceActivityDetector {
public:
    struct Parameters {
        double hopSeconds = 0.010;
        double frameSeconds = 0.025;
        double aboveFloorDb = 7.0;       // margin over the window's noise floor
        double absoluteFloorDb = -55.0;  // dBFS below which nothing is speech
        double minSpeechSeconds = 0.12;  // shorter bursts are dropped
        double minSilenceSeconds = 0.20; // shorter pauses are bridged
        double hangoverSeconds = 0.15;   // speech held after its level drops
    };

    static constexpr int kSampleRateHz = 16000;

    VoiceActivityDetector() = default;
    explicit VoiceActivityDetector(Parameters parameters) : m_parameters(parameters) {}

    const Parameters& parameters() const { return m_parameters; }

    // Speech-band level in dBFS of each hop-spaced frame, for frames [firstFrame, lastFrame)
    // written to levels[firstFrame...] (levels sized by the caller to frameCount()).
    void frameLevels(std::span<const float> samples, std::size_t firstFrame, std::size_t lastFrame,
                     std::vector<float>& levels) const;
    std::vector<float> frameLevels(std::span<const float> samples) const;
    std::size_t frameCount(std::size_t sampleCount) const;

    // Speech decision per frame from levels, with the floor taken over [begin, end) frames: adds
    // +1 or -1 to each frame's vote, and returns the window's floor in dBFS.
    double classify(std::span<const float> levels, std::size_t begin, std::size_t end,
                    std::vector<int>& votes) const;
    // Holds speech for the hangover after each run of speech frames.
    void applyHangover(std::vector<bool>& speech) const;
    // Turns per-frame decisions into regions: bridges short pauses, drops short bursts.
    std::vector<SpeechRegion> regionsFromFrames(const std::vector<bool>& speech) const;

    // The whole pipeline over one buffer, with back-to-back analysis windows of `windowSeconds`.
    std::vector<SpeechRegion> detect(std::span<const float> samples, double windowSeconds = 8.0) const;

private:
    Parameters m_parameters;
};

} // namespace vz
