/*
 * Checks AppBundle's version text: short version and build joined as "short (build)", either one
 * alone when the other is missing or blank, and "unknown" when both are, after trimming whitespace
 * that includes Unicode spaces and separators.
 */
#include "core/memo/AppBundle.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(AppBundle, VersionText) {
    const struct {
        std::optional<std::string> shortVersion;
        std::optional<std::string> build;
        const char* expected;
    } cases[] = {
        {"2.3", "41", "2.3 (41)"},
        {"1.0", "  7 \n", "1.0 (7)"},
        {"1.0", std::nullopt, "1.0"},
        {std::nullopt, "41", "41"},
        {" \t", "\n", "unknown"},
        {std::nullopt, std::nullopt, "unknown"},
        {"\xc2\xa0"
         "3.1\xe2\x80\xa8",
         "", "3.1"}, // no-break space and line separator are trimmed
    };
    for (const auto& c : cases) {
        EXPECT_EQ((AppBundle{c.shortVersion, c.build}.versionText()), c.expected);
    }
}

TEST(AppBundle, DefaultProviderGivesThisBuildsVersion) {
    // The default provider must report the version compiled in as VZ_APP_VERSION.
    EXPECT_EQ(AppBundle::defaultVersionProvider()(), VZ_APP_VERSION);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
