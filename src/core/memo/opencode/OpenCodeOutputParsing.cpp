/*
 * Turns what the OpenCode CLI prints into plain text, lines, credential names, provider IDs, model
 * slugs with display names, and JSON candidates for the memo answer. Terminal escapes and colour
 * remnants are stripped first, then `lines` splits the text on every Unicode line break. Wherever
 * text is walked character by character, each step is one user-perceived character, so combining
 * marks stay with their base. The only state is one ICU break iterator per thread, which
 * `forEachCharacter` re-points at each text.
 */
#include "core/memo/opencode/OpenCodeOutputParsing.h"

#include "core/text/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace vz {
namespace {

// --- code points and user-perceived characters ---------------------------------------------

UChar32 firstCodePoint(std::string_view text) {
    // An empty text yields the negative sentinel, which `isLetterOrNumber` rejects.
    if (text.empty()) {
        return U_SENTINEL;
    }
    int32_t offset = 0;
    UChar32 c = 0;
    // Four bytes bound the longest UTF-8 sequence; a malformed start leaves `c` negative.
    U8_NEXT(text.data(), offset, static_cast<int32_t>(std::min<std::size_t>(text.size(), 4)), c);
    return c;
}

bool isLetterOrNumber(UChar32 c) {
    // Negative values come from empty or malformed input and count as neither.
    if (c < 0) {
        return false;
    }
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// One character break iterator per thread; creating one loads rule data, re-pointing it is cheap.
icu::BreakIterator* characterIterator() {
    // A failed creation leaves null, and callers then walk code points instead of clusters.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

// Calls `visit` with each user-perceived character (extended grapheme cluster) of `text`, in
// order. Falls back to code points should ICU be unable to segment.
template <typename Visit> void forEachCharacter(std::string_view text, Visit&& visit) {
    if (text.empty()) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    icu::BreakIterator* iterator = characterIterator();
    // A UText over UTF-8 reports native indexes as byte offsets, so the iterator's boundaries can
    // slice `text` directly.
    if (U_SUCCESS(status) && iterator != nullptr) {
        iterator->setText(utext.get(), status);
    }
    if (U_FAILURE(status) || iterator == nullptr) {
        // U8_NEXT moves at least one byte even on malformed input, so this loop always ends; a bad
        // byte is visited alone.
        int32_t offset = 0;
        const auto length = static_cast<int32_t>(text.size());
        while (offset < length) {
            const int32_t start = offset;
            UChar32 c = 0;
            U8_NEXT(text.data(), offset, length, c);
            visit(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        }
        return;
    }
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next()) {
        visit(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    }
}

std::string lowercased(std::string_view text) {
    std::string out;
    // The root locale keeps case mapping free of language-specific rules such as Turkish dotted I.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string uppercased(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Byte offset of the last occurrence of `needle` (lower-case ASCII) in `text`, comparing ASCII
// letters without regard to case.
std::optional<std::size_t> lastIndexIgnoringCase(std::string_view text, std::string_view needle) {
    // Only ASCII letters fold, so `needle` must already be lower-case to match.
    if (needle.size() > text.size()) {
        return std::nullopt;
    }
    // Counts down from the last start that still fits the needle, so the first hit is the last
    // occurrence.
    for (std::size_t i = text.size() - needle.size() + 1; i-- > 0;) {
        bool matches = true;
        for (std::size_t j = 0; j < needle.size() && matches; ++j) {
            matches = asciiLower(text[i + j]) == needle[j];
        }
        if (matches) {
            return i;
        }
    }
    return std::nullopt;
}

// --- terminal control sequences ------------------------------------------------------------

bool isParameterByte(unsigned char c) {
    return (c >= '0' && c <= '9') || c == ';' || c == '?';
}
bool isIntermediateByte(unsigned char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool isFinalByte(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

// ESC "[" [0-9;?]* [ -/]* [@-~]. The three classes do not overlap, so a greedy scan decides a
// match exactly as a backtracking regular expression would.
std::string removeControlSequences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // When the scan finds no final byte the ESC is kept as text and scanning resumes at the
        // next byte.
        if (text[i] == '\x1B' && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < text.size() && isParameterByte(static_cast<unsigned char>(text[j]))) {
                ++j;
            }
            while (j < text.size() && isIntermediateByte(static_cast<unsigned char>(text[j]))) {
                ++j;
            }
            if (j < text.size() && isFinalByte(static_cast<unsigned char>(text[j]))) {
                i = j + 1;
                continue;
            }
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

} // namespace

std::string OpenCodeOutputParsing::withoutColourCodeRemnants(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Catches a colour code whose ESC byte was already lost, such as "[31m" or "[m"; any such
        // bracket run in ordinary text is dropped as well.
        if (text[i] == '[') {
            std::size_t j = i + 1;
            while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) {
                ++j;
            }
            if (j < text.size() && text[j] == 'm') {
                i = j + 1;
                continue;
            }
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

std::string OpenCodeOutputParsing::sanitizedForParsing(std::string_view text) {
    // Full sequences go first, so only bare remnants are left for the second pass.
    return withoutColourCodeRemnants(removeControlSequences(text));
}

std::vector<std::string_view> OpenCodeOutputParsing::lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    auto finishLine = [&](std::size_t end, std::size_t breakLength) {
        if (end > start) {
            result.push_back(text.substr(start, end - start));
        }
        start = end + breakLength;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t breakLength = 0;
        // LF, VT, FF and CR each end a line.
        if (c >= 0x0A && c <= 0x0D) {
            breakLength = 1;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            breakLength = 2; // NEL
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            breakLength = 3; // LS, PS
        }
        if (breakLength > 0) {
            // CR LF leaves an empty piece between the two, which is dropped like any empty line.
            finishLine(i, breakLength);
            i += breakLength;
        } else {
            ++i;
        }
    }
    // The last piece needs no terminating break.
    finishLine(text.size(), 0);
    return result;
}

std::optional<std::string> OpenCodeOutputParsing::credentialName(std::string_view line) {
    constexpr std::string_view kBullet = "\u25CF";
    const std::string_view text = UnicodeText::trimmedView(line);
    std::optional<std::size_t> afterBullet;
    std::size_t offset = 0;
    // Bullets are compared per cluster, so a bullet carrying a combining mark does not count; only
    // the first bullet matters.
    forEachCharacter(text, [&](std::string_view character) {
        if (!afterBullet && character == kBullet) {
            afterBullet = offset + character.size();
        }
        offset += character.size();
    });
    if (!afterBullet) {
        return std::nullopt;
    }
    std::string_view name = UnicodeText::trimmedView(text.substr(*afterBullet));
    // Cuts at the last " oauth", then the last " api", ignoring case: "● OpenAI oauth" gives
    // "OpenAI", "● Anthropic API" gives "Anthropic".
    for (std::string_view suffix : {std::string_view(" oauth"), std::string_view(" api")}) {
        if (const auto at = lastIndexIgnoringCase(name, suffix)) {
            name = UnicodeText::trimmedView(name.substr(0, *at));
        }
    }
    // A bullet with nothing after it is not a credential.
    if (name.empty()) {
        return std::nullopt;
    }
    return std::string(name);
}

std::string OpenCodeOutputParsing::providerID(std::string_view displayName) {
    // Lower-cases, keeps letters and numbers, and folds every other run into one dash: "Kimi For
    // Coding" gives "kimi-for-coding", " OpenAI (beta)!" gives "openai-beta".
    const std::string lower = lowercased(displayName);
    std::string id;
    id.reserve(lower.size());
    forEachCharacter(lower, [&](std::string_view character) {
        if (isLetterOrNumber(firstCodePoint(character))) {
            id.append(character);
        } else if (!id.empty() && id.back() != '-') {
            id.push_back('-'); // a leading "-" is never written, so none needs removing there
        }
    });
    // Only one trailing dash can exist, since runs are already folded.
    if (!id.empty() && id.back() == '-') {
        id.pop_back();
    }
    return id;
}

std::optional<std::pair<std::string_view, std::string_view>>
OpenCodeOutputParsing::splitModelSlug(std::string_view slug) {
    // Leading slashes are skipped and only the first later slash splits, so "//openai/a/b" gives
    // "openai" and "a/b"; "openai/" has no model and fails.
    const std::size_t providerStart = slug.find_first_not_of('/');
    if (providerStart == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t slash = slug.find('/', providerStart);
    if (slash == std::string_view::npos || slash + 1 >= slug.size()) {
        return std::nullopt;
    }
    return std::pair{slug.substr(providerStart, slash - providerStart), slug.substr(slash + 1)};
}

bool OpenCodeOutputParsing::isOpenCodeModelSlug(std::string_view line) {
    // Whitespace anywhere rules a line out: "openai/gpt-4.1" passes, "openai/gpt 4" does not.
    if (line.find('/') == std::string_view::npos || line.find_first_of(" \t") != std::string_view::npos) {
        return false;
    }
    if (!splitModelSlug(line)) {
        return false;
    }
    bool allowed = true;
    forEachCharacter(line, [&](std::string_view character) {
        if (!allowed) {
            return;
        }
        // Besides letters and numbers only these five ASCII marks are allowed.
        if (character.size() == 1 && std::string_view("/-_.:").find(character[0]) != std::string_view::npos) {
            return;
        }
        allowed = isLetterOrNumber(firstCodePoint(character));
    });
    return allowed;
}

std::string OpenCodeOutputParsing::openCodeModelDisplayName(std::string_view slug) {
    const auto pieces = splitModelSlug(slug);
    if (!pieces) {
        // A text that is not a slug is shown unchanged.
        return std::string(slug);
    }
    return providerDisplayName(pieces->first) + " / " + modelDisplayName(pieces->second);
}

std::string OpenCodeOutputParsing::providerDisplayName(std::string_view providerID) {
    // Exact lower-case IDs only; any other ID is title-cased by dash words.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kKnown{{
        {"openai", "OpenAI"},
        {"opencode", "OpenCode"},
        {"opencode-go", "OpenCode Go"},
        {"kimi-for-coding", "Kimi For Coding"},
        {"google", "Google"},
    }};
    for (const auto& [id, name] : kKnown) {
        if (id == providerID) {
            return std::string(name);
        }
    }
    return modelDisplayName(providerID);
}

std::string OpenCodeOutputParsing::modelDisplayName(std::string_view dashSeparatedName) {
    std::string result;
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = dashSeparatedName.find('-', start);
        const std::string_view word = dashSeparatedName.substr(
            start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
        const std::string lower = lowercased(word);
        // These words are shown in full capitals whatever their case.
        if (lower == "gpt" || lower == "api" || lower == "tts" || lower == "ai") {
            result += uppercased(lower);
        } else if (!word.empty()) {
            // Only the first cluster is upper-cased, the rest kept as written: "gpt-4o-mini" gives
            // "GPT-4o-Mini".
            std::size_t firstLength = 0;
            forEachCharacter(word, [&](std::string_view character) {
                if (firstLength == 0) {
                    firstLength = character.size();
                }
            });
            result += uppercased(word.substr(0, firstLength));
            result.append(word.substr(firstLength));
        }
        // Dashes are kept, and an empty word between two dashes stays empty: "a--b" gives "A--B".
        if (dash == std::string_view::npos) {
            break;
        }
        result.push_back('-');
        start = dash + 1;
    }
    return result;
}

std::vector<std::string_view> OpenCodeOutputParsing::jsonObjectCandidates(std::string_view text) {
    std::vector<std::string_view> spans;
    // Counts braces outside strings; a span is recorded each time depth returns to zero, so only
    // top-level objects come out, and nested ones stay inside their parent's span.
    std::size_t depth = 0;
    std::size_t spanStart = 0;
    bool inString = false;
    bool escaped = false;
    std::size_t offset = 0;
    forEachCharacter(text, [&](std::string_view character) {
        const std::size_t at = offset;
        offset += character.size();
        // Only single-byte characters can be one of the four that matter; a quote or brace that
        // carries a combining mark is an ordinary character.
        const char c = character.size() == 1 ? character[0] : '\0';
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            return;
        }
        // Quotes outside any object are tracked too, so braces inside such a string are ignored.
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            if (depth == 0) {
                spanStart = at;
            }
            ++depth;
        } else if (c == '}' && depth > 0) {
            if (--depth == 0) {
                spans.push_back(text.substr(spanStart, offset - spanStart));
            }
        }
    });
    return spans;
}

namespace {

// Appends every string of `root`, depth first. Iterative, so deeply nested input cannot exhaust
// the stack.
void collectStringValues(const nlohmann::json& root, std::vector<std::string>& into) {
    std::vector<const nlohmann::json*> pending{&root};
    while (!pending.empty()) {
        const nlohmann::json* value = pending.back();
        pending.pop_back();
        if (value->is_string()) {
            // Only values are collected; object keys never are.
            into.push_back(value->get_ref<const std::string&>());
        } else if (value->is_structured()) {
            // Pushed in reverse so that elements come out in their own order.
            const std::size_t before = pending.size();
            // Object members come out in nlohmann::json's iteration order, which sorts keys.
            for (const auto& element : *value) {
                pending.push_back(&element);
            }
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(before), pending.end());
        }
    }
}

} // namespace

std::vector<std::string> OpenCodeOutputParsing::jsonStringValues(std::string_view text) {
    std::vector<std::string> values;
    auto collectFrom = [&values](std::string_view source) {
        // Invalid JSON comes back as discarded instead of throwing.
        const nlohmann::json document = nlohmann::json::parse(source.begin(), source.end(), nullptr,
                                                              /*allow_exceptions=*/false);
        // Bare scalars such as a lone string or number are ignored.
        if (!document.is_discarded() && document.is_structured()) {
            collectStringValues(document, values);
        }
    };
    // Each line is tried alone, which finds objects printed one per line; the whole text is tried
    // afterwards, so a single-line document adds its strings twice.
    for (const std::string_view line : lines(text)) {
        collectFrom(line);
    }
    collectFrom(text);
    return values;
}

} // namespace vz
