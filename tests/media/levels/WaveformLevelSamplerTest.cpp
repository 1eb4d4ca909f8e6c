/*
 * Feeds WaveformLevelSampler::sample lists of levels, counts and fallbacks, and checks each output
 * to 1e-12. Non-finite values become the fallback, the other values are held within [0.035, 1],
 * and the list is linearly interpolated to the count, keeping its first and last values.
 */
#include "media/levels/WaveformLevelSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(WaveformLevelSampler, InterpolatesClampedLevelsToTheRequestedCount) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Worked case: {0.2, inf, 0.6} with fallback 0.1 becomes {0.2, 0.1, 0.6}. Five points at
    // positions 0, 0.5, 1, 1.5 and 2 then give 0.2, 0.15, 0.1, 0.35 and 0.6.
    const struct {
        const char* name;
        std::vector<double> levels;
        int count;
        double fallback;
        std::vector<double> expected;
    } cases[] = {
        {"stretch two to three", {0.2, 0.4}, 3, 0.05, {0.2, 0.3, 0.4}},
        {"empty gives the fallback unclamped", {}, 5, 0.05, {0.05, 0.05, 0.05, 0.05, 0.05}},
        {"empty with a tiny fallback", {}, 2, 0.01, {0.01, 0.01}},
        {"non-finite single value", {nan}, 2, 0.05, {0.05, 0.05}},
        {"zero is raised to the floor", {0.0}, 3, 0.05, {0.035, 0.035, 0.035}},
        {"count one takes the first value", {0.5, 0.9}, 1, 0.05, {0.5}},
        {"count below one", {0.5}, 0, 0.05, {}},
        {"negative count", {0.5}, -3, 0.05, {}},
        {"over one is capped", {2.0, 0.5}, 2, 0.05, {1.0, 0.5}},
        {"infinity falls back before interpolation", {0.2, inf, 0.6}, 5, 0.1, {0.2, 0.15, 0.1, 0.35, 0.6}},
        {"squeeze keeps first and last", {0.1, 0.9, 0.2, 0.8, 0.3}, 3, 0.05, {0.1, 0.2, 0.3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = WaveformLevelSampler::sample(c.levels, c.count, c.fallback);
        // Counts below one must give an empty list, so for those cases the size check alone is the
        // whole test.
        ASSERT_EQ(result.size(), c.expected.size());
        for (std::size_t i = 0; i < result.size(); ++i) {
            EXPECT_NEAR(result[i], c.expected[i], 1e-12) << "at " << i;
        }
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
