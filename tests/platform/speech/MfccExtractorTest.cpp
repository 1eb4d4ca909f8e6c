#include "platform/speech/MfccExtractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vz {
namespace {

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

} // namespace
} // namespace vz
