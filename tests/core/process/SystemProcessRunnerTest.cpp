/*
 * Checks SystemProcessRunner::decodeProcessOutput, which turns captured bytes plus a truncation
 * flag into text. Well-formed UTF-8 and NUL bytes pass through, and each ill-formed sequence
 * becomes replacement characters, counted as the table's rows expect. A set flag appends a newline
 * and the truncation notice, even to empty output.
 */
#include "core/process/SystemProcessRunner.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(SystemProcessRunner, DecodingReplacesEachIllFormedSequenceOnce) {
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* label;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"valid text", "ascii, olá, €, \xF0\x9F\x98\x80", "ascii, olá, €, \xF0\x9F\x98\x80"},
        {"two-byte cut at the end", "ab\xC3", "ab" + fffd},
        {"three-byte cut at the end", "ab\xE2\x82", "ab" + fffd},
        {"four-byte cut at the end", "ab\xF0\x9F\x98", "ab" + fffd},
        {"cut in the middle", "a\xE2\x82z", "a" + fffd + "z"},
        {"lone continuation bytes", "\x80\xBF", fffd + fffd},
        {"overlong form", "\xC0\xAF", fffd + fffd},
        {"overlong three-byte form", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"invalid lead bytes", "\xF5\xFF", fffd + fffd},
        {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemProcessRunner::decodeProcessOutput({c.bytes, false}), c.text) << c.label;
    }
    EXPECT_EQ(SystemProcessRunner::decodeProcessOutput({"abc", true}), "abc\n<output truncated>");
    // Empty truncated output still yields the notice, so capped output can be told apart from no
    // output.
    EXPECT_EQ(SystemProcessRunner::decodeProcessOutput({"", true}), "\n<output truncated>");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
