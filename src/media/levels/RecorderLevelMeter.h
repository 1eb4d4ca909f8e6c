#pragma once

#include "platform/av/AudioSampleBuffer.h"

#include <functional>
#include <optional>

namespace vz {

// The live level of the microphone-only recording: every 0.08 s of audio it takes the average
// and peak power of that stretch in decibels and maps them to 0...1 as the recorder's meter
// always has. Counting audio instead of running a timer keeps it on the audio thread with no
// thread of its own.
class RecorderLevelMeter {
public:
    static constexpr double kIntervalSeconds = 0.08;

    explicit RecorderLevelMeter(std::function<void(double)> levelHandler)
        : m_levelHandler(std::move(levelHandler)) {}

    void add(const AudioSampleBuffer& buffer);

    // Each decibel value maps on its own (not finite: 0; at most -72: 0.04; at least 0: 1;
    // otherwise (x + 72) / 72 in single precision); the level is the larger of the two.
    static double normalizedRecorderLevel(float averagePowerDb, float peakPowerDb);

private:
    std::function<void(double)> m_levelHandler;
    double m_sumOfSquares = 0;
    double m_peak = 0;
    double m_frames = 0;  // frames of the stretch so far
    double m_samples = 0; // samples (all channels) of the stretch so far
};

} // namespace vz
