#include "core/text/UserFacingDiagnostics.h"

#include "core/text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace vz {

namespace {

struct Replacement {
    const char* pattern;
    const char* replacement; // "$n" stands for capture group n
};

// Applied in this order, each to the text the previous one left.
constexpr Replacement kReplacements[] = {
    // An environment-style assignment whose name holds a secret word: a name of name characters
    // with a secret word somewhere in it, "=", and the value up to the next white space.
    {UserFacingDiagnostics::kSecretAssignmentPattern, "$1=<redacted>"},
    // A JSON member with a secret key and a string value: the key, colon and quotes stay.
    {R"re((?i)("(?:token|secret|password|api[_-]?key|authorization|access[_-]?token|refresh[_-]?token)"\s*:\s*")([^"]+)("))re",
     "$1<redacted>$3"},
    // A secret word, a colon and a value. An HTTP scheme word ("Authorization: Bearer abc")
    // belongs to the value, or the credential after it would stay in view.
    {R"re((?i)\b((?:token|secret|password|api[_-]?key|authorization|access[_-]?token|refresh[_-]?token)\s*:\s*)((?:(?:bearer|basic)\s+)?[^\s,;]+))re",
     "$1<redacted>"},
    // A URL query parameter with a secret name.
    {R"re((?i)([?&](?:token|secret|password|api[_-]?key|auth|access[_-]?token|refresh[_-]?token)=)([^&#\s]+))re",
     "$1<redacted>"},
    // A secret word, white space and something that looks like a token.
    {R"re((?i)\b(bearer|token|password|secret|api[_-]?key)\s+([A-Za-z0-9._~+/=-]{8,}))re", "$1 <redacted>"},
    // Credentials recognisable by their published prefixes: model-vendor API keys, the classic
    // and fine-grained personal tokens of the source-hosting service, chat-workspace tokens.
    {R"re(\b(?:sk-(?:ant-)?[A-Za-z0-9_-]{10,}|gh[pousr]_[A-Za-z0-9_]{20,}|github_pat_[A-Za-z0-9_]{20,}|xox[baprs]-[A-Za-z0-9-]{10,})\b)re",
     "<redacted>"},
    // Local paths that tell who the user is or what they work on: home folders, root's home,
    // the per-user runtime folder, and the system's private, variable and temporary folders.
    {R"re((?:/Users|/private|/var|/tmp|/home|/root|/run/user)/[^\s"`']+)re", "<path>"},
};

struct CompiledReplacement {
    std::unique_ptr<icu::RegexPattern> pattern;
    icu::UnicodeString replacement;
};

// Compiled once; a RegexPattern may be shared by threads, each making its own matcher.
const std::vector<CompiledReplacement>& compiledReplacements() {
    static const std::vector<CompiledReplacement> compiled = [] {
        std::vector<CompiledReplacement> list;
        for (const auto& entry : kReplacements) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError{};
            std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
                icu::UnicodeString::fromUTF8(entry.pattern), 0, parseError, status));
            if (U_FAILURE(status) || !pattern) {
                continue; // a pattern that does not compile is skipped
            }
            list.push_back({std::move(pattern), icu::UnicodeString::fromUTF8(entry.replacement)});
        }
        return list;
    }();
    return compiled;
}

bool isLineBreak(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Without the white space of UnicodeText at either end.
icu::UnicodeString trimmed(const icu::UnicodeString& text) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && UnicodeText::isWhiteSpace(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start) {
        const int32_t previous = text.moveIndex32(end, -1);
        if (!UnicodeText::isWhiteSpace(text.char32At(previous))) {
            break;
        }
        end = previous;
    }
    return icu::UnicodeString(text, start, end - start);
}

// Lines trimmed, blank ones dropped, the rest joined by single spaces.
icu::UnicodeString joinedLines(const icu::UnicodeString& text) {
    icu::UnicodeString joined;
    int32_t lineStart = 0;
    const auto flush = [&](int32_t lineEnd) {
        const icu::UnicodeString line = trimmed(icu::UnicodeString(text, lineStart, lineEnd - lineStart));
        if (!line.isEmpty()) {
            if (!joined.isEmpty()) {
                joined.append(u' ');
            }
            joined.append(line);
        }
    };
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        if (isLineBreak(text.char32At(i))) {
            flush(i);
            lineStart = text.moveIndex32(i, 1);
        }
    }
    flush(text.length());
    return joined;
}

icu::UnicodeString masked(icu::UnicodeString text) {
    for (const auto& entry : compiledReplacements()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(entry.pattern->matcher(text, status));
        icu::UnicodeString replaced;
        if (U_SUCCESS(status) && matcher) {
            replaced = matcher->replaceAll(entry.replacement, status);
        }
        // Out of memory or stack: the secrets this rule would have hidden must not show.
        if (U_FAILURE(status) || !matcher) {
            return icu::UnicodeString::fromUTF8(UserFacingDiagnostics::kMaskedText);
        }
        text = std::move(replaced);
    }
    return text;
}

// Offsets (in code units) of the grapheme boundaries of `text`, starting with 0.
std::vector<int32_t> graphemeBoundaries(const icu::UnicodeString& text) {
    std::vector<int32_t> boundaries;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        // Without break data, fall back to code points: still never cuts a scalar in two.
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            boundaries.push_back(i);
        }
        boundaries.push_back(text.length());
        return boundaries;
    }
    characters->setText(text);
    for (int32_t at = characters->first(); at != icu::BreakIterator::DONE; at = characters->next()) {
        boundaries.push_back(at);
    }
    return boundaries;
}

} // namespace

std::string UserFacingDiagnostics::sanitizeExternalProcessOutput(std::string_view output,
                                                                 std::string_view fallback,
                                                                 std::size_t limit) {
    // ICU addresses text with 32-bit offsets; nothing shown to a person needs more than that.
    const auto size = static_cast<int32_t>(std::min<std::size_t>(output.size(), INT32_MAX));
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(output.data(), size));
    text.findAndReplace(icu::UnicodeString(u'\r'), icu::UnicodeString(u'\n'));

    text = joinedLines(text);
    if (text.isEmpty()) {
        return std::string(fallback);
    }
    text = masked(std::move(text));

    const std::vector<int32_t> boundaries = graphemeBoundaries(text);
    const std::size_t characterCount = boundaries.empty() ? 0 : boundaries.size() - 1;
    if (characterCount > limit) {
        const std::size_t kept = limit >= 3 ? limit - 3 : 0;
        text = trimmed(icu::UnicodeString(text, 0, boundaries[kept]));
        text.append(icu::UnicodeString(u"..."));
    }
    if (text.isEmpty()) {
        return std::string(fallback);
    }
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace vz
