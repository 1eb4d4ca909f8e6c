#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vz {

// The small Unicode text helpers every layer shares: white space at the ends of a text, and the
// slug a title gives a file name. Texts are UTF-8; every function is pure and may run on any
// thread.
class UnicodeText {
public:
    UnicodeText() = delete;

    // White space and line breaks: the Unicode White_Space property (spaces, tab, U+000A-U+000D,
    // U+0085, U+2028, U+2029 ...). A negative value (a malformed sequence) is not white space.
    static bool isWhiteSpace(std::int32_t codePoint);

    // Without the white space and line breaks at either end. Malformed UTF-8 is kept as it is and
    // ends the trimming on its side.
    static std::string_view trimmedView(std::string_view text);
    static std::string trimmed(std::string_view text);

    // A title as a file name: case and accents folded ("Ação" -> "acao"; accents of the
    // general-purpose diacritic blocks only, so the marks that belong to their letters in other
    // scripts stay), lower case, every run of characters that are not letters, marks or numbers
    // one "-", none at either end, and at most `maxCharacters` user-perceived characters (the
    // cut may leave a "-" at the end). Empty when nothing is left.
    static std::string slug(std::string_view text, int maxCharacters);
};

} // namespace vz
