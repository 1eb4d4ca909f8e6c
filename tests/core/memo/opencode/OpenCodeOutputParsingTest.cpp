#include "core/memo/opencode/OpenCodeOutputParsing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using P = OpenCodeOutputParsing;

TEST(OpenCodeOutputParsing, RemovesTerminalSequencesAndColourRemnants) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"\x1B[1;32m\xE2\x97\x8F OpenAI\x1B[0m oauth", "\xE2\x97\x8F OpenAI oauth"},
        {"\x1B[?25l\x1B[2Kready", "ready"},                 // private-mode and erase sequences
        {"\x1B[0 qcursor", "cursor"},                       // intermediate byte before the final one
        {"[0;90mgrey[0m text", "grey text"},                // colour codes without their escape
        {"[x] [12] [1;2", "[x] [12] [1;2"},                 // brackets that are no colour code stay
        {"\x1B]0;title\x07 keep", "\x1B]0;title\x07 keep"}, // not a control sequence introducer
        {"\x1B[", "\x1B["},                                 // cut off before its final byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P::sanitizedForParsing(c.input), c.expected) << c.input;
    }
}

TEST(OpenCodeOutputParsing, SplitsAtEveryLineBreakAndDropsEmptyLines) {
    const std::vector<std::string_view> expected{"a", "b", "c", "d", "e", "f", "g", " "};
    EXPECT_EQ(P::lines("a\nb\r\nc\rd\x0B\x0C"
                       "e\xC2\x85"
                       "f\xE2\x80\xA8g\xE2\x80\xA9\n\n \n"),
              expected);
    EXPECT_TRUE(P::lines("\n\r\n").empty());
}

TEST(OpenCodeOutputParsing, ReadsTheProviderNameOfBulletedCredentialLines) {
    const struct {
        std::string line;
        std::optional<std::string> expected;
    } cases[] = {
        {"\xE2\x97\x8F OpenAI oauth", "OpenAI"},
        {"  \xE2\x97\x8F  Anthropic API  ", "Anthropic"},
        {"\xE2\x97\x8F Kimi For Coding OAuth", "Kimi For Coding"},
        {"\xE2\x97\x8F Google", "Google"},
        {"\xE2\x94\x82 \xE2\x97\x8F OpenCode Go api", "OpenCode Go"}, // bullet after a frame character
        {"\xE2\x97\x8F Vendor api oAuth", "Vendor"},                  // " oauth" cut first, then " api"
        {"\xE2\x97\x8F", std::nullopt},
        {"\xE2\x97\x8F   ", std::nullopt},
        {"\xE2\x97\x8F oauth", "oauth"}, // trimmed first, so no blank stands before the word
        {"\xE2\x97\x8F api", "api"},
        {"Credentials ~/.local/share/opencode/auth.json", std::nullopt},
        {"2 credentials", std::nullopt},
        {"\xE2\x97\x8F\xCC\x81 Accented bullet", std::nullopt}, // bullet with a combining mark is no bullet
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P::credentialName(c.line), c.expected) << c.line;
    }
}

TEST(OpenCodeOutputParsing, DerivesProviderIdentifiersFromDisplayNames) {
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"Kimi For Coding", "kimi-for-coding"},
        {"OpenCode Go", "opencode-go"},
        {"  GitHub Copilot!! ", "github-copilot"},
        {"Zhipu AI (China)", "zhipu-ai-china"},
        {"Caf\xC3\xA9 \xC3\x9C"
         "ber",
         "caf\xC3\xA9-\xC3\xBC"
         "ber"},                                // accented letters stay, lower-cased
        {"\xD9\xA3 Models", "\xD9\xA3-models"}, // a digit of another script stays
        {"--x__y--", "x-y"},
        {"!!!", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P::providerID(c.name), c.expected) << c.name;
    }
}

TEST(OpenCodeOutputParsing, RecognisesModelIdentifiers) {
    const struct {
        std::string line;
        bool expected;
    } cases[] = {
        {"openai/gpt-5.2", true},
        {"openrouter/meta/llama-3:free", true}, // the model may hold further slashes
        {"/openai/gpt", true},                  // leading slashes are passed over
        {"a//b", true},                         // model "/b"
        {"\xC3\xBCnus/m\xC3\xB6"
         "del_1",
         true},
        {"openai/", false},
        {"/gpt", false},
        {"//", false},
        {"no-slash", false},
        {"openai gpt/x", false},
        {"openai/gpt\t5", false},
        {"openai/gpt@4", false},
        {"openai/gpt-5 (default)", false},
        {"openai/gpt-\xE2\x80\x94", false}, // a dash that is punctuation, not "-"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P::isOpenCodeModelSlug(c.line), c.expected) << c.line;
    }
}

TEST(OpenCodeOutputParsing, MakesModelDisplayNames) {
    const struct {
        std::string slug;
        std::string expected;
    } cases[] = {
        {"openai/gpt-5.2", "OpenAI / GPT-5.2"},
        {"opencode/claude-sonnet-4", "OpenCode / Claude-Sonnet-4"},
        {"opencode-go/tts-ai-Api", "OpenCode Go / TTS-AI-API"},
        {"kimi-for-coding/kimi-k2", "Kimi For Coding / Kimi-K2"},
        {"google/gemini-2.5-pro", "Google / Gemini-2.5-Pro"},
        {"xai/grok-4", "Xai / Grok-4"},       // unknown providers are capitalised
        {"OpenAI/gpt-4o", "OpenAI / GPT-4o"}, // lookup is case-sensitive
        {"Openai/gpt", "Openai / GPT"},
        {"anthropic/claude--opus", "Anthropic / Claude--Opus"}, // empty word between two dashes
        {"openrouter/meta/llama-3", "Openrouter / Meta/llama-3"},
        {"openai/\xC3\xA9lan-x", "OpenAI / \xC3\x89lan-X"},
        {"noslash", "noslash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P::openCodeModelDisplayName(c.slug), c.expected) << c.slug;
    }
}

TEST(OpenCodeOutputParsing, FindsOutermostObjectSpans) {
    const struct {
        std::string text;
        std::vector<std::string_view> expected;
    } cases[] = {
        {R"(say {"a":1} and {"b":{"c":2}} end)", {R"({"a":1})", R"({"b":{"c":2}})"}},
        {R"({"a":"}{"} x)", {R"({"a":"}{"})"}},   // braces inside a string
        {R"({"a":"\"}"} y)", {R"({"a":"\"}"})"}}, // escaped quote inside a string
        {R"({"a":"\\"} z)", {R"({"a":"\\"})"}},   // escaped backslash ends the escape
        {R"(} {"a":1})", {R"({"a":1})"}},         // stray closing brace
        {R"({"a":1} {"b":)", {R"({"a":1})"}},     // unclosed object dropped
        {R"("{" {"a":1})", {R"({"a":1})"}},       // strings between objects
        {R"(he said "hi {"a":1})", {}},           // stray quote hides the object
        {"\"\xCC\x81 {\"a\":1}", {R"({"a":1})"}}, // quote with a combining mark is no quote
        {"{\xCC\x81\"a\":1}", {}},                // nor is a brace with one
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P::jsonObjectCandidates(c.text), c.expected) << c.text;
    }
}

std::vector<std::string> sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
}

TEST(OpenCodeOutputParsing, CollectsStringValuesOfJsonLinesAndOfTheWholeText) {
    // Lines that are objects or arrays count; a bare string, prose and numbers do not.
    EXPECT_EQ(sorted(P::jsonStringValues("{\"type\":\"text\",\"part\":{\"text\":\"hello\",\"n\":3}}\n"
                                         "[1,\"x\",null,[true,\"y\"]]\n"
                                         "\"bare\"\nnot json\n42")),
              (std::vector<std::string>{"hello", "text", "x", "y"}));
    // A one-line output is both a line and the whole text.
    EXPECT_EQ(P::jsonStringValues(R"({"a":"b"})"), (std::vector<std::string>{"b", "b"}));
    // A document spread over lines is read as the whole text only.
    EXPECT_EQ(P::jsonStringValues("{\n\"k\": \"v\"\n}"), (std::vector<std::string>{"v"}));
    // Keys are not values; escapes are decoded.
    EXPECT_EQ(P::jsonStringValues(R"(  {"key":{"inner":"a\"b\n"}}  )"),
              (std::vector<std::string>{"a\"b\n", "a\"b\n"}));
}

TEST(OpenCodeOutputParsing, SurvivesDeeplyNestedJson) {
    const std::string deep = std::string(100000, '[') + "\"s\"" + std::string(100000, ']');
    EXPECT_EQ(P::jsonStringValues(deep), (std::vector<std::string>{"s", "s"}));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
