/*
 * Trims Unicode white space from both ends of UTF-8 text and wraps canonical composition and
 * comparison. trimmedView walks code points forward from the front and backward from the end with
 * ICU's UTF-8 macros, stopping at the first one that is not white space, and returns a view into
 * the input. trimmed copies that view.
 */
#include "core/memo/HarnessText.h"

#include "core/text/CanonicalText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vz {

namespace {

bool isWhiteSpace(UChar32 c) {
    // The ICU macros yield a negative value for an ill-formed sequence. The c >= 0 test counts
    // such bytes as non-space, so trimming stops there and invalid bytes are kept.
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

} // namespace

std::string HarnessText::trimmed(std::string_view text) {
    return std::string(trimmedView(text));
}

std::string_view HarnessText::trimmedView(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());

    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (!isWhiteSpace(c)) {
            break;
        }
        begin = next;
    }
    std::int32_t end = length;
    // The backward walk never passes begin, so all-space text gives begin == end and an empty
    // view. For example, "  a " gives begin 2 and end 3, which is "a".
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (!isWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string HarnessText::canonicalComposition(std::string_view text) {
    // Only well-formed text is composed; anything else comes back byte for byte.
    return CanonicalText::isWellFormed(text) ? CanonicalText::nfc(text) : std::string(text);
}

bool HarnessText::canonicallyEqual(std::string_view a, std::string_view b) {
    return CanonicalText::equal(a, b);
}

} // namespace vz
