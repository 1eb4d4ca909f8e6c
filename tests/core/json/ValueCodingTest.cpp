/*
 * Tests the small value types that are written into stored documents: Uuid, IsoDateTime, FileUrl
 * and CanonicalText. Each test pairs forms that must come back unchanged after a write and a read
 * with forms the parser must refuse. IsoDateTime also separates instants that have a stored form
 * from those that do not; for the latter, format returns an empty string.
 */
#include "core/text/CanonicalText.h"
#include "core/base/FileUrl.h"
#include "core/base/IsoDateTime.h"
#include "core/base/Uuid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono;

// Parsing accepts either letter case and toString always writes upper case; bytes() keeps the
// order of the text, so the first byte is 0x0F and the last 0x0E.
TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    const auto upper = Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
    const auto lower = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(lower->toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(upper->bytes()[0], 0x0F);
    EXPECT_EQ(upper->bytes()[15], 0x0E);

    // Rejected: empty text, one hex digit short or extra, misplaced hyphens, a non-hex letter, a
    // brace, a leading space, and a hyphen moved by one place.
    for (const char* bad :
         {"", "0F8FAD5B-D9CB-469F-A165-70867728950", "0F8FAD5B-D9CB-469F-A165-70867728950EE",
          "0F8FAD5BD9CB-469F-A165-70867728950E-", "0F8FAD5B-D9CB-469F-A165-70867728950G",
          "{F8FAD5B-D9CB-469F-A165-70867728950E", " 0F8FAD5B-D9CB-469F-A165-70867728950E",
          "0F8FAD5B-D9C-B469F-A165-70867728950E"}) {
        EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
    }
}

// In each of 200 identifiers, character 14 is the version digit 4 and character 19 is one of 8, 9,
// A or B; each parses back to itself, and the set, which needs Uuid to be ordered, shows all 200
// are different.
TEST(Uuid, GeneratedIdentifiersAreVersion4AndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 200; ++i) {
        const Uuid id = Uuid::generate();
        EXPECT_EQ(id.toString()[14], '4');
        EXPECT_TRUE(std::string("89AB").find(id.toString()[19]) != std::string::npos);
        EXPECT_EQ(Uuid::parse(id.toString()), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

// Fractions are dropped, not rounded: 09:05:00.999 prints as 09:05:00, and 23:59:59.5 on the last
// day of 1969 stays in 1969 instead of rounding up to 1970.
TEST(IsoDateTime, WritesWholeSecondsInUtcAndReadsOnlyThatForm) {
    const DateTime instant = sys_days{2025y / 1 / 31} + 9h + 5min;
    EXPECT_EQ(IsoDateTime::format(instant), "2025-01-31T09:05:00Z");
    EXPECT_EQ(IsoDateTime::format(instant + 999ms), "2025-01-31T09:05:00Z");
    EXPECT_EQ(IsoDateTime::format(sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 500ms),
              "1969-12-31T23:59:59Z");
    EXPECT_EQ(IsoDateTime::parse("2025-01-31T09:05:00Z"), instant);
    EXPECT_EQ(IsoDateTime::parse("2024-02-29T23:59:59Z"),
              DateTime{sys_days{2024y / 2 / 29} + 23h + 59min + 59s});

    // Only the exact form YYYY-MM-DDTHH:MM:SSZ is read. Rejected are fractions, a missing time or
    // missing seconds, a missing or lowercase Z, an offset, a space, day 30 of February, month 13,
    // hour 24, minute or second 60, a sign before the year and a one-digit month.
    for (const char* bad :
         {"2025-01-31T09:05:00.000Z", "2025-01-31T09:05:00.5Z", "2025-01-31", "2025-01-31T09:05Z",
          "2025-01-31T09:05:00", "2025-01-31T09:05:00+00:00", "2025-01-31 09:05:00Z", "2025-01-31t09:05:00z",
          "2025-02-30T09:05:00Z", "2025-13-01T09:05:00Z", "2025-01-31T24:00:00Z", "2025-01-31T09:60:00Z",
          "2025-01-31T09:05:60Z", "+2025-01-31T09:05:00Z", "2025-1-31T09:05:00Z"}) {
        EXPECT_FALSE(IsoDateTime::parse(bad).has_value()) << bad;
    }
}

// A 64-bit count of nanoseconds covers 1677-09-21 to 2262-04-11 only; every year the stored
// form can spell must come back as itself, and nothing outside it may be written as another date.
TEST(IsoDateTime, EveryFourDigitYearRoundTripsExactly) {
    const char* const texts[] = {
        "0000-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "1600-02-29T12:30:45Z", "1677-09-21T00:12:43Z",
        "1677-09-21T00:12:44Z", "1678-01-01T00:00:00Z", "2262-04-11T23:47:16Z", "2262-04-11T23:47:17Z",
        "2262-12-31T23:59:59Z", "2300-01-31T09:05:00Z", "9999-12-31T23:59:59Z",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Instants past 2262 and before 1677 parse and are storable, so the DateTime values here
        // reach past the nanosecond range the comment above describes.
        const auto instant = IsoDateTime::parse(text);
        ASSERT_TRUE(instant.has_value());
        EXPECT_TRUE(IsoDateTime::isStorable(*instant));
        EXPECT_EQ(IsoDateTime::format(*instant), text);
        EXPECT_EQ(IsoDateTime::format(*instant + 999ms), text) << "fractions still round towards the past";
    }
    // Counted from the epoch, so the values cannot have wrapped into some other storable date.
    EXPECT_EQ(IsoDateTime::parse("2300-01-31T09:05:00Z"), DateTime{sys_days{2300y / 1 / 31} + 9h + 5min});
    EXPECT_LT(*IsoDateTime::parse("1600-02-29T12:30:45Z"), *IsoDateTime::parse("1970-01-01T00:00:00Z"));
    EXPECT_GT(*IsoDateTime::parse("9999-12-31T23:59:59Z"), *IsoDateTime::parse("2262-12-31T23:59:59Z"));
}

TEST(IsoDateTime, YearsOutsideFourDigitsHaveNoStoredForm) {
    // One nanosecond before year 0 and the first instant of year 10000 fall outside four-digit
    // years, as does year -4000.
    const DateTime tooEarly = DateTime{sys_days{year{0} / 1 / 1}} - 1ns;
    const DateTime tooLate = DateTime{sys_days{year{10000} / 1 / 1}};
    for (const DateTime instant : {tooEarly, tooLate, DateTime{sys_days{year{-4000} / 6 / 1}}}) {
        EXPECT_FALSE(IsoDateTime::isStorable(instant));
        EXPECT_EQ(IsoDateTime::format(instant), "");
    }
    // A five-digit year, a negative year and a leading plus sign are all refused.
    for (const char* bad : {"10000-01-01T00:00:00Z", "-0001-01-01T00:00:00Z", "+9999-12-31T23:59:59Z"}) {
        EXPECT_FALSE(IsoDateTime::parse(bad).has_value()) << bad;
    }
}

// Unreserved characters, the sub-delimiters, ":" and "@" are kept; a space, "%", "#", "?" and the
// characters in the quote row are percent-encoded, and each UTF-8 byte of a non-ASCII letter
// becomes its own upper-case %XX.
TEST(FileUrl, PercentEncodesThePathAndDecodesItBack) {
    const struct {
        const char* path;
        const char* url;
    } cases[] = {
        {"/a b/c.m4a", "file:///a%20b/c.m4a"},
        {"/tmp/x.m4a", "file:///tmp/x.m4a"},
        {"/r/100%/#1?.wav", "file:///r/100%25/%231%3F.wav"},
        {"/Reunião/ação.m4a", "file:///Reuni%C3%A3o/a%C3%A7%C3%A3o.m4a"},
        {"/keep/-._~!$&'()*+,;=:@", "file:///keep/-._~!$&'()*+,;=:@"},
        {"/quote\"<>\\^`{|}", "file:///quote%22%3C%3E%5C%5E%60%7B%7C%7D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUrl::encode(c.path), c.url);
        EXPECT_EQ(FileUrl::decode(c.url), std::filesystem::path(c.path)) << c.url;
    }
    // Decoding also accepts the host "localhost" and an upper-case scheme, and drops any query and
    // fragment.
    EXPECT_EQ(FileUrl::decode("file://localhost/a%20b"), std::filesystem::path("/a b"));
    EXPECT_EQ(FileUrl::decode("FILE:///x"), std::filesystem::path("/x"));
    EXPECT_EQ(FileUrl::decode("file:///x.m4a?query#part"), std::filesystem::path("/x.m4a"));
    using namespace std::string_view_literals;
    // Refused: empty text, a bare path, another scheme, another host, a relative or empty path, a
    // cut-off or non-hex escape, an encoded NUL, and a raw NUL, even inside the fragment.
    for (const std::string_view bad :
         {""sv, "/a/b.m4a"sv, "http://host/a"sv, "file://host/a"sv, "file:relative"sv, "file://"sv,
          "file:///a%2"sv, "file:///a%zz"sv, "file:///a%00b"sv, "file:///a\0b"sv, "file:///a.m4a#\0"sv}) {
        EXPECT_FALSE(FileUrl::decode(bad).has_value()) << bad;
    }
    // A relative path is taken from the current folder.
    EXPECT_EQ(FileUrl::encode("rel"), FileUrl::encode(std::filesystem::current_path() / "rel"));
}

// Precomposed é equals e followed by a combining acute, and the same marks in a different order
// are equal, but a compatibility ligature is not the same as "fi". Two different invalid bytes
// stay different rather than both becoming U+FFFD. An absent optional differs from an empty
// string, and vectors are compared in order.
TEST(CanonicalText, CanonicallyEquivalentTextsAreEqual) {
    EXPECT_TRUE(CanonicalText::equal("Caf\xC3\xA9", "Cafe\xCC\x81"));
    EXPECT_TRUE(CanonicalText::equal("\xE1\xBA\xA1\xCC\x82", "a\xCC\x82\xCC\xA3")); // reordered marks
    EXPECT_FALSE(CanonicalText::equal("Cafe", "Caf\xC3\xA9"));
    EXPECT_FALSE(CanonicalText::equal("\xEF\xAC\x81", "fi")); // a compatibility ligature is another text
    EXPECT_FALSE(CanonicalText::equal("a\xFF", "a\xFE"));     // not both U+FFFD
    EXPECT_TRUE(CanonicalText::equal(std::optional<std::string>(), std::optional<std::string>()));
    EXPECT_FALSE(CanonicalText::equal(std::optional<std::string>(), std::optional<std::string>("")));
    EXPECT_FALSE(
        CanonicalText::equal(std::vector<std::string>{"a", "b"}, std::vector<std::string>{"b", "a"}));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
