/*
 * Checks time formatting against fixed zones and languages: each test parses an ISO instant,
 * formats it for an AppLanguage and compares the exact text, so the zone taken from TZ decides the
 * digits. The fixture forces UTC before every test. One test switches the zone to show that the
 * formatter follows the process zone, and another clears TZ and formats from several threads at
 * once.
 */
#include "core/text/DateFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

class DateFormatTest : public ::testing::Test {
protected:
    // Runs before each test, so a TZ change made by one test is undone for the next; tzset makes
    // the C library reread TZ.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

TEST_F(DateFormatTest, ShortTimeInEachLanguage) {
    // 2025-03-04 14:05:00 UTC
    const DateTime afternoon = *IsoDateTime::parse("2025-03-04T14:05:00Z");
    const DateTime morning = *IsoDateTime::parse("2025-03-04T09:30:00Z");
    // English uses a 12-hour clock with a narrow no-break space before AM/PM. Portuguese pads the
    // hour to two digits (09:30), while Spanish does not (9:30).
    const struct {
        DateTime date;
        AppLanguage language;
        const char* expected;
    } cases[] = {
        {afternoon, AppLanguage::english, "2:05\u202fPM"},
        {morning, AppLanguage::english, "9:30\u202fAM"},
        {afternoon, AppLanguage::portugueseBrazil, "14:05"},
        {morning, AppLanguage::portugueseBrazil, "09:30"},
        {afternoon, AppLanguage::spanish, "14:05"},
        {morning, AppLanguage::spanish, "9:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.language)) + " " + c.expected);
        EXPECT_EQ(formatShortDate(c.date, c.language), c.expected);
    }
}

TEST_F(DateFormatTest, FollowsTheSystemZone) {
    const DateTime date = *IsoDateTime::parse("2025-03-04T14:05:00Z");
    ::setenv("TZ", "America/Sao_Paulo", 1);
    ::tzset();
    // São Paulo is three hours behind UTC on this date, so 14:05 UTC shows as 11:05.
    EXPECT_EQ(formatShortDate(date, AppLanguage::portugueseBrazil), "11:05");
}

TEST_F(DateFormatTest, MediumDateWithShortTime) {
    const DateTime date = *IsoDateTime::parse("2025-03-04T14:05:00Z");
    EXPECT_EQ(
        formatDate(date, AppLanguage::english, DateFormatStyle::mediumStyle, DateFormatStyle::shortStyle),
        "Mar 4, 2025, 2:05\u202fPM");
}

TEST_F(DateFormatTest, ThreadsFormattingAtOnceAgree) {
    // Without TZ, ICU reads the host's zone from the system's files, into buffers of its own.
    ::unsetenv("TZ");
    ::tzset();
    const DateTime date = *IsoDateTime::parse("2025-03-04T14:05:00Z");
    // Formatted once on this thread as the reference that every concurrent result must equal.
    const std::string alone = formatShortDate(date, AppLanguage::english);
    std::vector<std::string> differing(6);
    {
        // The jthreads join when this block closes, so differing is read only after every thread
        // has finished; each thread writes only its own slot.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < differing.size(); ++i) {
            threads.emplace_back([&, i] {
                // A thread stops early once it has recorded a mismatch; up to 20 rounds per thread
                // give the calls a chance to overlap.
                for (int round = 0; round < 20 && differing[i].empty(); ++round) {
                    if (const std::string text = formatShortDate(date, AppLanguage::english); text != alone) {
                        differing[i] = text;
                    }
                }
            });
        }
    }
    for (const auto& text : differing) {
        EXPECT_EQ(text, "") << "alone: " << alone;
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
