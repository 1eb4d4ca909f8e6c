#include "media/levels/RecordingLevelPreviewResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(RecordingLevelPreviewResponse, RisesAtOnceAndFallsByAFixedFactor) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double afterHalf = 0.04 + std::sqrt(0.46 / 0.96) * 1.056;
    // One response fed in order: each step sees what the previous ones left held.
    const struct {
        double input;
        double expected;
    } steps[] = {
        {0, 0},
        {0.04, 0.04},
        {0.5, afterHalf},
        {0, afterHalf * 0.72},
        {nan, afterHalf * 0.72 * 0.72},
        {std::numeric_limits<double>::infinity(), afterHalf * 0.72 * 0.72 * 0.72},
        {1, 1},
        {5, 1},
        {-1, 0.72},
        {0.9, 1},
    };
    RecordingLevelPreviewResponse response;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_NEAR(response.nextLevel(steps[i].input), steps[i].expected, 1e-12) << "step " << i;
    }
    EXPECT_NEAR(afterHalf, 0.771, 0.001);
}

TEST(RecordingLevelPreviewResponse, QuietInputIsLiftedAboveTheFloor) {
    const struct {
        double input;
        double expected;
    } cases[] = {
        {0.02, 0.02},                                      // below the floor: as it is
        {0.1, 0.04 + std::sqrt(0.06 / 0.96) * 0.96 * 1.1}, // about 0.304
        {0.85, 1.0},                                       // reaches the top before the input does
    };
    for (const auto& c : cases) {
        RecordingLevelPreviewResponse response;
        EXPECT_NEAR(response.nextLevel(c.input), c.expected, 1e-12) << c.input;
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
