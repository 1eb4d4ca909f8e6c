#include "core/text/UserFacingDiagnostics.h"

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

constexpr const char* kFallback = "  The tool failed without saying why.  ";

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

std::string sanitize(const std::string& output, std::size_t limit = UserFacingDiagnostics::kDisplayLimit) {
    return UserFacingDiagnostics::sanitizeExternalProcessOutput(output, kFallback, limit);
}

TEST(UserFacingDiagnostics, MakesOneLineOrFallsBack) {
    const struct {
        const char* label;
        std::string output;
        std::string expected;
    } cases[] = {
        {"empty", "", kFallback},
        {"blank lines", " \n\t \r\n \r ", kFallback},
        {"CR LF lines", "  first line  \r\n  second line ", "first line second line"},
        {"lone CR", "progress 10%\rprogress 100%", "progress 10% progress 100%"},
        {"Unicode breaks", "one\u2028two\u0085three\u2029four\vfive\ffive", "one two three four five five"},
        {"Unicode spaces trimmed", "\u00A0 \u3000word\u2003\n\n", "word"},
        {"inner spaces kept", "a  b\t c", "a  b\t c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize(c.output), c.expected) << c.label;
    }
}

TEST(UserFacingDiagnostics, MasksSecretsAndLocalPaths) {
    const struct {
        const char* label;
        std::string output;
        std::string expected;
    } cases[] = {
        // Assignments whose name holds a secret word, in any case.
        {"TOKEN", "GITHUB_TOKEN=abc123 next", "GITHUB_TOKEN=<redacted> next"},
        {"SECRET", "client_secret=s3cr3t", "client_secret=<redacted>"},
        {"PASSWORD", "DB_PASSWORD=hunter2 DB_USER=bob", "DB_PASSWORD=<redacted> DB_USER=bob"},
        {"API_KEY", "MY_API_KEY=v1", "MY_API_KEY=<redacted>"},
        {"API-KEY", "x-api-key=v1", "x-api-key=<redacted>"},
        {"APIKEY", "apikey=v1", "apikey=<redacted>"},
        {"AUTH", "Proxy_Auth=v1", "Proxy_Auth=<redacted>"},
        // JSON members: key, colon and quotes stay.
        {"JSON password", R"({"password": "p@ss w0rd", "user": "bob"})",
         R"({"password": "<redacted>", "user": "bob"})"},
        {"JSON refresh token", R"({"refresh_token":"r1"})", R"({"refresh_token":"<redacted>"})"},
        // A secret word, a colon and the value up to white space, comma or semicolon.
        {"colon", "password: hunter2, retrying", "password: <redacted>, retrying"},
        // The scheme word and the credential after it go together.
        {"authorization bearer", "Authorization: Bearer eyJhbGciOi.J9x-y_z", "Authorization: <redacted>"},
        {"authorization basic", "authorization: Basic dXNlcjpwYXNz; retry",
         "authorization: <redacted>; retry"},
        // The assignment rule sees a query parameter first and takes the value to the next
        // white space; a parameter that rule misses still loses its value.
        {"query parameter", "GET https://example.com/cb?access_token=abc.def&state=1 failed",
         "GET https://example.com/cb?access_token=<redacted> failed"},
        // A secret word and a token of 8 or more characters; 7 are too few to be a token.
        {"bearer 8", "sending bearer abcdefgh now", "sending bearer <redacted> now"},
        {"bearer 7", "sending bearer abcdefg now", "sending bearer abcdefg now"},
        {"secret spaces", "secret   ABCDEFGH12", "secret <redacted>"},
        // Credentials known by their shape; case matters.
        {"vendor key", "using sk-proj1234567890abc here", "using <redacted> here"},
        {"second vendor key", "sk-ant-api03-ABCDEFGHIJ_k", "<redacted>"},
        {"classic token", "remote: ghp_0123456789abcdefghijABCD", "remote: <redacted>"},
        {"classic token kinds", "gho_0123456789abcdefghij ghs_0123456789abcdefghij", "<redacted> <redacted>"},
        {"fine-grained token", "github_pat_11ABCDEFG0123456789_abcdef", "<redacted>"},
        {"chat token", "xoxb-123456789012-abcDEF", "<redacted>"},
        {"too short", "sk-short ghp_short xoxb-1", "sk-short ghp_short xoxb-1"},
        {"wrong case", "GHP_0123456789abcdefghijABCD", "GHP_0123456789abcdefghijABCD"},
        // Local paths, up to white space or a quote; a match may start inside a longer path.
        {"user folder", "open /Users/ana/Notes/call.m4a: denied", "open <path> denied"},
        {"temporary file", "wrote '/tmp/vz-run/schema.json' ok", "wrote '<path>' ok"},
        {"private and var", "/private/var/folders/x and /var/log/y", "<path> and <path>"},
        {"inside a volume path", "/Volumes/Disk/tmp/file.txt", "/Volumes/Disk<path>"},
        {"Linux home", "cannot read \"/home/ana/.config/tool/auth.json\"", "cannot read \"<path>\""},
        {"root and runtime", "/root/.npm/_logs/x.log `/run/user/1000/bus`", "<path> `<path>`"},
        {"not masked", "/users/ana /Users /home /Volumes/Disk/file",
         "/users/ana /Users /home /Volumes/Disk/file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize(c.output), c.expected) << c.label;
    }
}

TEST(UserFacingDiagnostics, CutsToTheLimitInUserPerceivedCharacters) {
    const std::string eAcute = "e\u0301";                                    // one character, two scalars
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467"; // one character, five scalars
    const struct {
        const char* label;
        std::string output;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {"300 characters", std::string(300, 'x'), 240, std::string(237, 'x') + "..."},
        {"241 characters", std::string(241, 'x'), 240, std::string(237, 'x') + "..."},
        {"exactly the limit", std::string(240, 'x'), 240, std::string(240, 'x')},
        {"combining marks count once", repeated(eAcute, 240), 240, repeated(eAcute, 240)},
        {"combining marks cut whole", repeated(eAcute, 241), 240, repeated(eAcute, 237) + "..."},
        {"emoji sequences count once", repeated(family, 240), 240, repeated(family, 240)},
        {"trimmed before the dots", std::string(236, 'a') + " " + std::string(100, 'b'), 240,
         std::string(236, 'a') + "..."},
        {"limit 3", "abcd", 3, "..."},
        {"limit 2", "abc", 2, "..."},
        {"limit 0", "a", 0, "..."},
        {"short enough", "ab", 2, "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize(c.output, c.limit), c.expected) << c.label;
    }
}

// The assignment rule as first written; its linear form must match exactly the same texts.
constexpr const char* kPlainSecretAssignmentPattern =
    R"re((?i)\b([A-Z0-9_]*(?:TOKEN|SECRET|PASSWORD|API[_-]?KEY|AUTH)[A-Z0-9_]*)=([^\s]+))re";

std::string replacedAll(const char* pattern, const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text); // the matcher only refers to it
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    const icu::UnicodeString replaced = matcher->replaceAll(u"$1=<redacted>", status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    std::string out;
    replaced.toUTF8String(out);
    return out;
}

TEST(UserFacingDiagnostics, LinearAssignmentRuleMatchesThePlainOne) {
    // Pieces that sit on every edge of the rule: secret words whole and broken, the name
    // characters, the hyphen only API-KEY may hold, letters that fold onto name letters (long s,
    // Kelvin sign, sharp s), word characters that are no name characters, and white space.
    const std::vector<std::string> pieces = {
        "TOKEN",  "token", "SECRET", "PASSWORD", "API", "KEY",    "API-KEY", "api_key", "APIKEY",
        "AUTH",   "TOK",   "EN",     "A",        "_",   "9",      "-",       "=",       "==",
        " ",      "\t",    "x",      ".",        "/",   "\u017F", "\u212A",  "\u00DF",  "PA\u00DFWORD",
        "\u00E9", "\"",    ":"};
    std::mt19937 random(20261212);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 9);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            text += pieces[pick(random)];
        }
        SCOPED_TRACE(text);
        ASSERT_EQ(replacedAll(UserFacingDiagnostics::kSecretAssignmentPattern, text),
                  replacedAll(kPlainSecretAssignmentPattern, text));
    }
}

TEST(UserFacingDiagnostics, LongRunsOfNameCharactersStayCorrect) {
    // As long as a whole captured stream: the rule must neither take long nor fail.
    const std::string run = repeated("TOKEN", 1024 * 1024 / 5);
    const struct {
        const char* label;
        std::string output;
        std::string expected;
    } cases[] = {
        {"run without a value", run, run.substr(0, 237) + "..."},
        {"run with a value", "x " + run + "=secret", "x " + run.substr(0, 235) + "..."},
        {"value after a short run", repeated("TOKEN ", 2000) + "API_KEY=secret",
         repeated("TOKEN ", 40).substr(0, 237) + "..."},
        {"run then an API-KEY assignment", run + " MY_API-KEY=secret", run.substr(0, 237) + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sanitize(c.output), c.expected);
    }
    EXPECT_EQ(sanitize(repeated("TOKEN", 3) + "-KEY=v " + repeated("API", 3) + "-KEY=v"),
              "TOKENTOKENTOKEN-KEY=v APIAPIAPI-KEY=<redacted>");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
