#include "core/text/UnicodeText.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(UnicodeText, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(UnicodeText::trimmedView("\t\xC2\xA0 x y\xE3\x80\x80\r\n"),
              "x y"); // no-break and ideographic space
    EXPECT_EQ(UnicodeText::trimmedView(" \n "), "");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
