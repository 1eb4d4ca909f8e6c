#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vz {

// Mel-frequency cepstral coefficients of 16 kHz audio: 25 ms Hamming frames every 10 ms,
// a 512-point FFT, 40 mel bands from 60 Hz to 7.6 kHz, DCT-II to `coefficients` values.
// Given the power of steady noise in each band, it takes that off each band before the log.
// Immutable after construction, so one extractor serves several threads.
class MfccExtractor {
public:
    static constexpr int kSampleRateHz = 16000;
    static constexpr std::size_t kHop = 160;
    static constexpr std::size_t kFrame = 400;
    static constexpr std::size_t kFft = 512;
    static constexpr std::size_t kBands = 40;

    explicit MfccExtractor(std::size_t coefficients = 20);
    // With `noise` (one power per band, as bandPowers gives; empty: none) taken off each band, which
    // keeps at least kKeptNoiseShare of that noise: a band the noise fills stays at a low level of
    // its own, not at the noise's level, which would draw every sound in it towards the noise.
    MfccExtractor(std::size_t coefficients, std::vector<float> noise);
    static constexpr float kKeptNoiseShare = 0.1f;

    std::size_t coefficients() const { return m_coefficients; }
    std::size_t frameCount(std::size_t sampleCount) const {
        return sampleCount == 0 ? 0 : (sampleCount + kHop - 1) / kHop;
    }

    // Writes frames [firstFrame, lastFrame) into `out` (resized by the caller), `coefficients()`
    // floats per frame, the first frame at out[0].
    void compute(std::span<const float> samples, std::size_t firstFrame, std::size_t lastFrame,
                 std::vector<float>& out) const;
    // The same for only the frames whose entry in `wanted` (one per frame of the range) is
    // non-zero; the others are left as they are in `out`.
    void compute(std::span<const float> samples, std::size_t firstFrame, std::size_t lastFrame,
                 std::span<const unsigned char> wanted, std::vector<float>& out) const;

    // The mean power in each band of the given frames.
    std::vector<float> bandPowers(std::span<const float> samples, std::span<const std::size_t> frames) const;

private:
    // Calls `use(frame, power)` with each frame's power spectrum, `kFft / 2 + 1` values.
    template <typename Use>
    void powerSpectra(std::span<const float> samples, std::span<const std::size_t> frames, Use use) const;
    void cepstra(std::span<const float> power, float* target, std::vector<float>& logBands) const;

    std::size_t m_coefficients;
    std::vector<float> m_window;
    std::vector<std::vector<std::pair<std::size_t, float>>> m_bands; // bin, weight
    std::vector<float> m_dct;                                        // coefficients x bands
    std::vector<float> m_noise;                                      // per band, or empty
};

} // namespace vz
