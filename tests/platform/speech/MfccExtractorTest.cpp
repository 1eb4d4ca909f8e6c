#include "platform/speech/MfccExtractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <random>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Frames are transformed two at a time; each must come out as if transformed alone.
TEST(MfccExtractor, framesTransformedInPairsMatchFramesTransformedAlone) {
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> samples(16000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.3f * static_cast<float>(std::sin(0.07 * double(i)) + std::sin(0.31 * double(i))) *
                         float(i % 4000) / 4000.0f +
                     noise(rng);
    }
    const MfccExtractor mfcc(13);
    const std::size_t first = 10, last = 31; // an odd count leaves the last frame unpaired
    std::vector<float> together((last - first) * 13);
    mfcc.compute(samples, first, last, together);
    for (std::size_t frame = first; frame < last; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        std::vector<float> alone(13);
        mfcc.compute(samples, frame, frame + 1, alone);
        for (std::size_t c = 0; c < 13; ++c) {
            EXPECT_NEAR(together[(frame - first) * 13 + c], alone[c], 1e-3f * (1 + std::abs(alone[c])));
        }
    }
    // Frames not wanted are left untouched.
    std::vector<unsigned char> wanted(last - first, 0);
    wanted[3] = wanted[4] = wanted[9] = 1;
    std::vector<float> some((last - first) * 13, -7.0f);
    mfcc.compute(samples, first, last, wanted, some);
    for (std::size_t f = 0; f < wanted.size(); ++f) {
        for (std::size_t c = 0; c < 13; ++c) {
            if (wanted[f]) {
                EXPECT_NEAR(some[f * 13 + c], together[f * 13 + c],
                            1e-3f * (1 + std::abs(together[f * 13 + c])));
            } else {
                EXPECT_EQ(some[f * 13 + c], -7.0f);
            }
        }
    }
}

// The coefficients against the recipe worked by hand in double precision, with a plain DFT: 25 ms
// Hamming frames every 10 ms, 512 points, 40 triangular mel bands from 60 Hz to 7.6 kHz, the log of
// each band's power, DCT-II.
TEST(MfccExtractor, coefficientsFollowTheRecipeWorkedByHand) {
    const double pi = std::numbers::pi;
    std::vector<float> samples(4000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(0.4 * std::sin(2 * pi * 440.0 * double(i) / 16000.0) +
                                        0.2 * std::sin(2 * pi * 2900.0 * double(i) / 16000.0 + 1.0) +
                                        0.05 * std::sin(0.9 * double(i) * double(i % 97)));
    }
    auto mel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
    auto hz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
    std::vector<double> edges(42);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        edges[i] = hz(mel(60.0) + (mel(7600.0) - mel(60.0)) * double(i) / 41.0) * 512.0 / 16000.0;
    }
    const std::size_t first = 3, last = 9;
    const MfccExtractor mfcc(13);
    std::vector<float> found((last - first) * 13);
    mfcc.compute(samples, first, last, found);
    for (std::size_t frame = first; frame < last; ++frame) {
        std::vector<double> power(257);
        for (std::size_t bin = 0; bin < power.size(); ++bin) {
            std::complex<double> sum;
            for (std::size_t i = 0; i < 400; ++i) {
                const double window = 0.54 - 0.46 * std::cos(2 * pi * double(i) / 399.0);
                sum += samples[frame * 160 + i] * window * std::polar(1.0, -2 * pi * double(bin * i) / 512.0);
            }
            power[bin] = std::norm(sum);
        }
        std::vector<double> logBands(40);
        for (std::size_t b = 0; b < 40; ++b) {
            double energy = 0;
            for (std::size_t bin = 0; bin < power.size(); ++bin) {
                const double x = double(bin);
                const double rising = (x - edges[b]) / (edges[b + 1] - edges[b]);
                const double falling = (edges[b + 2] - x) / (edges[b + 2] - edges[b + 1]);
                energy += power[bin] * std::max(0.0, x <= edges[b + 1] ? rising : falling);
            }
            logBands[b] = std::log(energy + 1e-10);
        }
        for (std::size_t c = 0; c < 13; ++c) {
            double expected = 0;
            for (std::size_t b = 0; b < 40; ++b) {
                expected += std::cos(pi * double(c) * (double(b) + 0.5) / 40.0) * logBands[b];
            }
            EXPECT_NEAR(found[(frame - first) * 13 + c], expected, 1e-3 * (1 + std::abs(expected)))
                << "frame " << frame << ", coefficient " << c;
        }
    }
}

// A vowel-like sound under loud steady noise, with the noise's band powers (measured on frames of
// the noise alone) taken off: its coefficients lie far nearer those of the sound over noise only
// as loud as the share of it that is kept, which is what its own recording hiss would give.
TEST(MfccExtractor, steadyNoiseTakenOffBringsASoundBackTowardsItself) {
    const double pi = std::numbers::pi;
    std::mt19937 rng(5);
    std::normal_distribution<float> white(0.0f, 1.0f);
    const float loud = 0.05f;
    const float kept = loud * std::sqrt(MfccExtractor::kKeptNoiseShare);
    std::vector<float> sound(16000), noisy(32000);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const double t = double(i) / 16000.0;
        for (int harmonic = 1; harmonic <= 30; ++harmonic) {
            const double hz = 120.0 * harmonic;
            // Two formants, at 700 Hz and 1200 Hz, over a tilt.
            const double gain = 0.1 / harmonic + 1.0 / (1 + std::pow((hz - 700) / 150, 2)) +
                                0.5 / (1 + std::pow((hz - 1200) / 200, 2));
            sound[i] += static_cast<float>(0.1 * gain * std::sin(2 * pi * hz * t));
        }
    }
    std::vector<float> quiet(sound);
    for (std::size_t i = 0; i < noisy.size(); ++i) {
        noisy[i] = loud * white(rng) + (i >= 16000 ? sound[i - 16000] : 0.0f);
    }
    for (auto& x : quiet) {
        x += kept * white(rng);
    }
    const MfccExtractor plain(13);
    std::vector<std::size_t> noiseFrames(80);
    std::iota(noiseFrames.begin(), noiseFrames.end(), 10);
    const MfccExtractor cleaned(13, plain.bandPowers(noisy, noiseFrames));
    const std::size_t first = 110, last = 180; // frames of the sound
    std::vector<float> alone((last - first) * 13), before(alone.size()), after(alone.size());
    plain.compute(quiet, first - 100, last - 100, alone);
    plain.compute(noisy, first, last, before);
    cleaned.compute(noisy, first, last, after);
    // How far the means of the coefficients but the loudness lie from the sound's.
    auto distance = [&](const std::vector<float>& a) {
        double sum = 0;
        for (std::size_t c = 1; c < 13; ++c) {
            double x = 0;
            for (std::size_t f = 0; f < last - first; ++f) {
                x += (a[f * 13 + c] - alone[f * 13 + c]) / double(last - first);
            }
            sum += x * x;
        }
        return std::sqrt(sum);
    };
    EXPECT_LT(distance(after), 0.5 * distance(before));
    // Without a noise measured, nothing is taken off.
    const MfccExtractor none(13, {});
    std::vector<float> same(alone.size());
    none.compute(noisy, first, last, same);
    EXPECT_EQ(same, before);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
