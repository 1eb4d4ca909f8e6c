/*
 * Checks the hours:minutes:seconds text from formatDuration. Fractions are truncated (59.9 gives
 * 00:00:59) and hours widen past two digits (360000 gives 100:00:00). Negative, NaN and infinite
 * inputs give zero, and 1e300 gives a fixed, capped hour count instead of overflowing.
 */
#include "core/text/DurationFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(DurationFormat, ClockTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {0, "00:00:00"},
        {61, "00:01:01"},
        {3600, "01:00:00"},
        {59.9, "00:00:59"},
        {86399, "23:59:59"},
        {359999, "99:59:59"},
        {360000, "100:00:00"},
        {-5, "00:00:00"},
        {-0.5, "00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
        {inf, "00:00:00"},
        {-inf, "00:00:00"},
        {1e300, "2500000000000000:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatDuration(c.seconds), c.expected);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
