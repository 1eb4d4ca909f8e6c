/*
 * Checks the spring curves and the values built on them. Each shared spring ends at exactly 1,
 * stays within 0.001 of 1 from its settle time on, and is not padded, and its easing curve matches
 * value() at half the settle time. Exact numbers pin the press spring's overshoot, the
 * permission-guide frames in full and reduced motion, and SpringValue's jump under reduce motion.
 */
#include "ui/controls/AppMotion.h"
#include "ui/theme/Spring.h"
#include "ui/theme/SpringValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(Spring, EndsOnOneAndSettlesWithinATenthOfAPercent) {
    for (const Spring& spring : {Springs::hover, Springs::press, Springs::selection, Springs::pane}) {
        SCOPED_TRACE(spring.responseSeconds);
        EXPECT_EQ(spring.progress(1.0), 1.0);
        EXPECT_EQ(spring.easingCurve().valueForProgress(1.0), 1.0);
        EXPECT_EQ(spring.easingCurve().valueForProgress(0.0), 0.0);
        const double settle = spring.settleSeconds();
        // Samples 600 points, from the settle time to four times it in steps of settle/200, and
        // every one must lie within the tolerance.
        for (double t = settle; t < 4 * settle; t += settle / 200) {
            ASSERT_LE(std::abs(spring.value(t) - 1.0), 0.001) << t;
        }
        // And not long before: the settle time is not padded.
        double latest = 0;
        // Records the last moment before settle, at steps of settle/2000, that is still outside
        // the tolerance; it must fall past half the settle time.
        for (double t = 0; t < settle; t += settle / 2000) {
            if (std::abs(spring.value(t) - 1.0) > 0.001) {
                latest = t;
            }
        }
        EXPECT_GT(latest, settle * 0.5);
        // Progress 0.5 on the easing curve equals spring time settle/2, so progress is a fraction
        // of the settle time.
        EXPECT_NEAR(spring.easingCurve().valueForProgress(0.5), spring.value(settle / 2), 1e-12);
    }
}

TEST(Spring, PressSpringOvershootsAboutThreePercent) {
    double peak = 0;
    const double settle = Springs::press.settleSeconds();
    // Scans 20000 steps across the settle time for the peak, and expects 1.032 within 0.001.
    for (double t = 0; t < settle; t += settle / 20000) {
        peak = std::max(peak, Springs::press.value(t));
    }
    EXPECT_NEAR(peak - 1.0, 0.032, 0.001);
}

TEST(AppMotion, GuideTransitionBothWays) {
    const ViewTransition full = AppMotion::permissionGuideTransition(false);
    EXPECT_EQ(full.insertionFrom.opacity, 0);
    EXPECT_EQ(full.insertionFrom.scale, 0.985);
    EXPECT_EQ(full.insertionFrom.offsetY, -8);
    EXPECT_EQ(full.removalTo.opacity, 0);
    EXPECT_EQ(full.removalTo.scale, 0.995);
    EXPECT_EQ(full.removalTo.offsetY, -4);

    const ViewTransition reduced = AppMotion::permissionGuideTransition(true);
    for (const TransitionFrame& frame : {reduced.insertionFrom, reduced.removalTo}) {
        EXPECT_EQ(frame.opacity, 0);
        EXPECT_EQ(frame.scale, 1);
        EXPECT_EQ(frame.offsetY, 0);
    }
    // Halfway from the insertion frame, scale is (0.985 + 1) / 2 = 0.9925 and offset is -8 / 2 =
    // -4, so interpolation runs toward scale 1 and offset 0.
    const TransitionFrame half = AppMotion::interpolate(full.insertionFrom, 0.5);
    EXPECT_DOUBLE_EQ(half.scale, 0.9925);
    EXPECT_DOUBLE_EQ(half.offsetY, -4);
}

TEST(SpringValue, ReduceMotionTakesTheEndAtOnce) {
    int changes = 0;
    SpringValue value(
        1.0, [&] { ++changes; }, nullptr);
    // With reduce motion on, animateTo jumps straight to the end and fires the change callback
    // once. Without it, the value stays put and only the target moves.
    value.animateTo(0.94, Springs::press, true);
    EXPECT_EQ(value.value(), 0.94);
    EXPECT_EQ(changes, 1);
    value.animateTo(1.018, Springs::hover, false);
    EXPECT_EQ(value.value(), 0.94); // still at the start until the animation steps
    EXPECT_EQ(value.target(), 1.018);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
