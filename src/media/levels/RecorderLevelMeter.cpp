/*
 * Accumulates squared samples and the absolute peak across calls to add. Each time
 * kIntervalSeconds' worth of frames is complete, it turns them into average and peak decibels,
 * maps each onto 0...1 and passes the larger value to the handler. The state carries over between
 * buffers, so one stretch may span several buffers. The frame count per stretch comes from each
 * buffer's own sample rate.
 */
#include "media/levels/RecorderLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vz {

namespace {

// Lies well below -72 dB, so silence maps to 0.04.
constexpr float kSilenceDb = -160.0f;

double mapped(float decibels) {
    if (!std::isfinite(decibels)) {
        return 0;
    }
    // Anything at or below -72 dB shows as a 0.04 sliver rather than 0. Worked example: -36 dB
    // gives (−36 + 72) / 72 = 0.5.
    if (decibels <= -72.0f) {
        return 0.04;
    }
    if (decibels >= 0.0f) {
        return 1;
    }
    return static_cast<double>((decibels + 72.0f) / 72.0f);
}

} // namespace

double RecorderLevelMeter::normalizedRecorderLevel(float averagePowerDb, float peakPowerDb) {
    return std::max(mapped(averagePowerDb), mapped(peakPowerDb));
}

void RecorderLevelMeter::add(const AudioSampleBuffer& buffer) {
    // Buffers without a positive rate or channel count are ignored and leave the state untouched.
    if (buffer.sampleRateHz <= 0 || buffer.channels <= 0) {
        return;
    }
    const std::size_t channels = static_cast<std::size_t>(buffer.channels);
    const std::size_t frames = buffer.frameCount();
    const std::size_t framesPerTick = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::lround(kIntervalSeconds * buffer.sampleRateHz)));
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (std::size_t channel = 0; channel < channels; ++channel) {
            const std::size_t sample = frame * channels + channel;
            double value = 0;
            if (buffer.sampleFormat == AudioSampleBuffer::SampleFormat::f32) {
                float f;
                // Samples are interleaved, so the byte offset is the sample index times the sample
                // size. memcpy reads possibly unaligned bytes without aliasing problems.
                std::memcpy(&f, buffer.bytes.data() + sample * 4, 4);
                value = f;
            } else if (buffer.sampleFormat == AudioSampleBuffer::SampleFormat::s16) {
                std::int16_t s;
                std::memcpy(&s, buffer.bytes.data() + sample * 2, 2);
                // Dividing by 32768 maps the most negative value, -32768, to exactly -1.0.
                value = s / 32768.0;
            } else {
                // The format is the same for every sample, so this returns at the very first
                // sample and the state stays untouched.
                return;
            }
            m_sumOfSquares += value * value;
            m_peak = std::max(m_peak, std::abs(value));
            m_samples += 1;
        }
        m_frames += 1;
        if (m_frames >= static_cast<double>(framesPerTick)) {
            const double meanSquare = m_sumOfSquares / std::max(1.0, m_samples);
            // Digital silence reads as the meter's floor, as a recorder's meter reports it.
            const float average =
                meanSquare > 0 ? static_cast<float>(10 * std::log10(meanSquare)) : kSilenceDb;
            // The average uses 10·log10 of the mean square (a power), while the peak uses 20·log10
            // of an amplitude.
            const float peak = m_peak > 0 ? static_cast<float>(20 * std::log10(m_peak)) : kSilenceDb;
            if (m_levelHandler) {
                m_levelHandler(normalizedRecorderLevel(average, peak));
            }
            // Everything is reset after each emitted level so the next stretch starts fresh.
            m_sumOfSquares = m_peak = m_frames = m_samples = 0;
        }
    }
}

} // namespace vz
