/*
 * Checks TextFolding::folded, the key used to compare text loosely. Case is folded fully, so
 * Straße meets STRASSE and a final sigma meets its lower-case form. Decomposed accents meet
 * precomposed ones, but accents are kept, so cafe and café stay apart.
 */
#include "core/text/TextFolding.h"

#include <gtest/gtest.h>

#include <string>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(TextFolding, CaseAndCompositionMeetAccentsStillCount) {
    const struct {
        const char* name;
        std::string a;
        std::string b;
        bool meet;
    } cases[] = {
        {"ASCII case", "Budget Review", "budget review", true},
        {"full folding: sharp s", "Straße", "STRASSE", true},
        {"decomposed and precomposed e acute", "cafe\xCC\x81", "caf\xC3\xA9", true},
        {"accents count", "cafe", "café", false},
        {"capital accented letter", "ÉTÉ", "été", true},
        {"final sigma", "ΟΔΟΣ", "οδος", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFolding::folded(c.a) == TextFolding::folded(c.b), c.meet);
    }
}

// Both overloads return UTF-16, as the u"strasse" comparisons show. UTF-8 and UTF-16 spellings of
// one text must therefore fold to equal strings, including the empty one.
TEST(TextFolding, Utf16AndUtf8GiveTheSameForm) {
    const struct {
        std::string_view utf8;
        std::u16string_view utf16;
    } cases[] = {
        {"Meeting Notes", u"Meeting Notes"},
        {"Straße", u"Straße"},
        {"cafe\xCC\x81", u"cafe\u0301"},
        {"ÀÉÎÕÜ ç", u"ÀÉÎÕÜ ç"},
        {"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.utf8));
        EXPECT_EQ(TextFolding::folded(c.utf8), TextFolding::folded(c.utf16));
    }
    EXPECT_EQ(TextFolding::folded(std::u16string_view(u"STRASSE")), u"strasse");
    EXPECT_EQ(TextFolding::folded(std::string_view("Straße")), u"strasse");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
