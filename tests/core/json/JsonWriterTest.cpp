/*
 * Tests JsonWriter and JsonReader. The writer's compact and prettyPrinted outputs and formatDouble
 * are compared with exact text, and the reader's parse and typed reads are checked for what they
 * accept. The writers return an expected value, and a failure carries a kind plus the path of the
 * field that caused it, for example "segments[1].start". The cases fix the output format: the
 * shortest number text that reads back as the same number, control characters and the slash
 * escaped, keys sorted by bytes, and empty containers written over two lines in pretty output.
 */
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using Json = nlohmann::json;

// Plain decimal form is used down to 0.0001 and up to 18014398509481984 (2^54); 1e-05 and smaller,
// and 1e17 and larger, switch to an exponent with a sign and at least two digits. Negative zero
// keeps its sign.
TEST(JsonWriter, NumbersUseTheShortestRoundTripForm) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {600, "600"},
        {0.5, "0.5"},
        {0, "0"},
        {-0.0, "-0"},
        {312.5, "312.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {4.35, "4.35"},
        {-12.25, "-12.25"},
        {0.0001, "0.0001"},
        {1e-05, "1e-05"},
        {1e-07, "1e-07"},
        {1.5e-10, "1.5e-10"},
        {123456789012, "123456789012"},
        {1e16, "10000000000000000"},
        {18014398509481984.0, "18014398509481984"},
        {1e17, "1e+17"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonWriter::formatDouble(c.value).value_or("<error>"), c.expected) << c.expected;
        // Whatever the form, reading it back gives the same number.
        EXPECT_EQ(Json::parse(c.expected).get<double>(), c.value) << c.expected;
    }
    // Integers are written as integers; the largest unsigned 64-bit value comes out in full, not
    // rounded through a double.
    EXPECT_EQ(JsonWriter::compact(Json{{"i", 42}, {"n", -7}, {"u", 18446744073709551615ull}}).value_or(""),
              R"({"i":42,"n":-7,"u":18446744073709551615})");
}

// NaN and both infinities make both writers fail, and the path names the array element holding the
// bad value.
TEST(JsonWriter, NonFiniteNumbersFailAndNameTheirPlace) {
    for (double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        const Json value = {{"segments", Json::array({Json{{"start", 0.0}}, Json{{"start", bad}}})}};
        for (const auto& written : {JsonWriter::prettyPrinted(value), JsonWriter::compact(value)}) {
            ASSERT_FALSE(written.has_value());
            EXPECT_EQ(written.error().kind(), JsonEncodingError::Case::invalidNumber);
            EXPECT_EQ(written.error().fieldPath(), "segments[1].start");
        }
    }
}

TEST(JsonWriter, EscapesTextLikeThePlatformWriter) {
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {"a/b", R"("a\/b")"},
        {"quote \" backslash \\", R"("quote \" backslash \\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
        {"Olá — 日本 🎙", "\"Olá — 日本 🎙\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonWriter::compact(Json(c.text)).value_or("<error>"), c.expected) << c.expected;
        // The reader takes the escaped slash and everything else back to the same text.
        EXPECT_EQ(JsonReader::parse(c.expected).value_or(Json()).get<std::string>(), c.text) << c.expected;
    }
    // Each text is malformed UTF-8 in a different way; every one fails as invalidText, and the
    // path names the key that held it.
    for (const std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ok\xFF"}) {
        const auto written = JsonWriter::prettyPrinted(Json{{"title", bad}});
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().kind(), JsonEncodingError::Case::invalidText);
        EXPECT_EQ(written.error().fieldPath(), "title");
    }
}

// Keys sort by their bytes, so "B" comes before "a" and "b", and "Z" before "z" before "é", whose
// UTF-8 bytes are above the ASCII range. The pretty form indents by two spaces and writes an empty
// container as its opening bracket, a blank line and its closing bracket at the same indent; the
// compact form keeps the same order but has no spaces.
TEST(JsonWriter, PrettyLayoutSortsKeysByBytesAndSpellsOutEmptyContainers) {
    const Json value = {
        {"b", Json::array({1, Json::array(), Json::object()})},
        {"a", Json::object({{"é", true}, {"Z", nullptr}, {"z", "x"}})},
        {"B", false},
    };
    const std::string expected = "{\n"
                                 "  \"B\" : false,\n"
                                 "  \"a\" : {\n"
                                 "    \"Z\" : null,\n"
                                 "    \"z\" : \"x\",\n"
                                 "    \"é\" : true\n"
                                 "  },\n"
                                 "  \"b\" : [\n"
                                 "    1,\n"
                                 "    [\n"
                                 "\n"
                                 "    ],\n"
                                 "    {\n"
                                 "\n"
                                 "    }\n"
                                 "  ]\n"
                                 "}";
    EXPECT_EQ(JsonWriter::prettyPrinted(value).value_or(""), expected);
    EXPECT_EQ(JsonWriter::prettyPrinted(Json::array()).value_or(""), "[\n\n]");
    EXPECT_EQ(JsonWriter::compact(value).value_or(""),
              R"({"B":false,"a":{"Z":null,"z":"x","é":true},"b":[1,[],{}]})");
}

TEST(JsonReader, RejectsTextThatIsNotJson) {
    // Empty text, an unclosed object, a trailing comma, a cut-off literal, a leading zero and a
    // number too large for a double are all rejected as dataCorrupted.
    for (const char* text : {"", "{", "{\"a\":1,}", "nul", "{\"a\":01}", "{\"a\":1e400}"}) {
        const auto parsed = JsonReader::parse(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error().kind(), JsonDecodingError::Case::dataCorrupted);
    }
}

TEST(JsonReader, IntegersAndDoublesAreCheckedExplicitly) {
    const Json value =
        Json::parse(R"({"whole": 12, "wholeAsFloat": 3.0, "half": 1.5, "big": 18446744073709551615,
                                       "text": "1", "bool": true})");
    struct Case {
        const char* key;
        bool asInteger;
        std::optional<double> expected; // nothing: the read fails
    };
    // An integer read accepts 3.0 as 3 but refuses 1.5, the largest unsigned 64-bit value, text
    // and booleans; a number read accepts whole and fractional values but not text or booleans.
    const Case cases[] = {
        {"whole", true, 12},           {"wholeAsFloat", true, 3},    {"half", true, std::nullopt},
        {"big", true, std::nullopt},   {"text", true, std::nullopt}, {"bool", true, std::nullopt},
        {"whole", false, 12},          {"half", false, 1.5},         {"text", false, std::nullopt},
        {"bool", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new reader for each case, so failed() and error() describe only that one read.
        JsonReader reader(value);
        const double read = c.asInteger ? static_cast<double>(reader.integer(c.key)) : reader.number(c.key);
        EXPECT_EQ(!reader.failed(), c.expected.has_value())
            << c.key << (c.asInteger ? " as Int" : " as Double");
        if (c.expected && !reader.failed()) {
            EXPECT_EQ(read, *c.expected) << c.key;
        }
        if (reader.failed()) {
            // The error's field path is the key that was read.
            EXPECT_EQ(reader.error()->fieldPath(), c.key);
        }
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
