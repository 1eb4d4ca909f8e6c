/*
 * Pins the text of ProcessRunnerError descriptions. A time-out reports its seconds as a whole
 * number, with halves rounded away from zero, so 0.4 reads 0 and 2.5 reads 3. A launch failure
 * describes itself by the system message it was given, word for word.
 */
#include "core/process/ProcessRunnerError.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(ProcessRunnerError, TimeOutDescriptionRoundsHalvesAwayFromZero) {
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {0.4, "Process timed out after 0 seconds."},
        {2.5, "Process timed out after 3 seconds."},
        {120, "Process timed out after 120 seconds."},
        {1800, "Process timed out after 1800 seconds."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessRunnerError::timedOut(c.seconds).description(), c.expected) << c.seconds;
    }
}

TEST(ProcessRunnerError, LaunchFailureDescribesItselfByTheSystemMessage) {
    EXPECT_EQ(ProcessRunnerError::launchFailed("No such file or directory").description(),
              "No such file or directory");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
