/*
 * Tests how SpeakerAccentPalette gives colours to speaker labels. accentMap colours a whole list
 * of labels, and accent colours one label by summing its Unicode scalars into a 32-bit value that
 * wraps. Blank labels get the fallback colour or are left out of the map. indicesFor turns each
 * mapped colour back into its position in the accents list, so the expected values can be written
 * as small integers.
 */
#include "core/theme/SpeakerAccentPalette.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Walks the labels in input order and finds each label's colour in accents. A result of -1 means
// the colour is not in the palette, and it cannot match any expected index, since none of them is
// negative.
std::vector<int> indicesFor(const std::vector<std::string>& labels) {
    const auto map = SpeakerAccentPalette::accentMap(labels);
    std::vector<int> result;
    for (const auto& label : labels) {
        const auto& accents = SpeakerAccentPalette::accents;
        const auto found = std::find(accents.begin(), accents.end(), map.at(label));
        result.push_back(found == accents.end() ? -1 : static_cast<int>(found - accents.begin()));
    }
    return result;
}

// "Speaker C" alone still gets 4, and the reversed pair keeps 3 and 2, so the colour does not
// follow the label's position in the list. With seven labels, the first five use five different
// indices, and the sixth and seventh repeat 2 and 3.
TEST(SpeakerAccentPalette, AssignsContrastingColoursInOrder) {
    const struct {
        std::vector<std::string> labels;
        std::vector<int> expected;
    } cases[] = {
        {{"Speaker A", "Speaker B", "Speaker C"}, {2, 3, 4}},
        {{"Speaker B", "Speaker A"}, {3, 2}},
        {{"Speaker A", "Speaker B", "Speaker C", "Speaker D", "Speaker E", "Speaker F", "Speaker G"},
         {2, 3, 4, 1, 0, 2, 3}},
        {{"Speaker C"}, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels.front());
        EXPECT_EQ(indicesFor(c.labels), c.expected);
    }
}

TEST(SpeakerAccentPalette, BlankDuplicateAndPaddedLabels) {
    EXPECT_TRUE(SpeakerAccentPalette::accentMap({}).empty());
    EXPECT_TRUE(SpeakerAccentPalette::accentMap({"", "  ", "\n\t"}).empty());
    EXPECT_EQ(SpeakerAccentPalette::accent(" \u3000"), SpeakerAccentPalette::fallback);

    // Duplicates collapse and the empty label is dropped, which leaves two keys: "Speaker A" and "
    // Speaker A ". accent trims the padding, so both hash alike, but accentMap still gives the
    // padded key its own colour.
    const auto map = SpeakerAccentPalette::accentMap({"Speaker A", "", "Speaker A", " Speaker A "});
    EXPECT_EQ(map.size(), 2U);
    EXPECT_EQ(SpeakerAccentPalette::accent(" Speaker A "), SpeakerAccentPalette::accent("Speaker A"));
    EXPECT_NE(map.at(" Speaker A "), map.at("Speaker A"));
}

TEST(SpeakerAccentPalette, SumsUnicodeScalarsAndWraps) {
    // "é" is one scalar (233), not its two UTF-8 bytes: 233 % 5 = 3.
    EXPECT_EQ(SpeakerAccentPalette::accent("\u00e9"), SpeakerAccentPalette::accents[3]);
    // 5000 × U+10FFFF passes 2^32; the sum wraps instead of failing.
    std::string huge;
    for (int i = 0; i < 5000; ++i) {
        huge += "\xf4\x8f\xbf\xbf";
    }
    // Doing the product in 64 bits and then narrowing it to 32 bits reproduces the wrapped sum
    // that the palette is expected to reach.
    const std::uint32_t wrapped = static_cast<std::uint32_t>(5000ULL * 0x10FFFFULL);
    EXPECT_EQ(SpeakerAccentPalette::accent(huge), SpeakerAccentPalette::accents[wrapped % 5]);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
