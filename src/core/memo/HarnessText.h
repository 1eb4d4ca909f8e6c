#pragma once

#include <string>
#include <string_view>

namespace vz {

// Small Unicode text helpers shared by the memo harnesses.
class HarnessText {
public:
    // Removes white space and line breaks (the Unicode White_Space property: spaces, tab,
    // U+000A-U+000D, U+0085, U+2028, U+2029 ...) from both ends. Invalid UTF-8 is kept as it is.
    static std::string trimmed(std::string_view text);
    // The same, as a view into `text`.
    static std::string_view trimmedView(std::string_view text);

    // The canonical composition (NFC) of `text`; texts that are canonically equivalent give equal
    // results. Invalid UTF-8 comes back unchanged.
    static std::string canonicalComposition(std::string_view text);

    // True when the two texts are canonically equivalent.
    static bool canonicallyEqual(std::string_view a, std::string_view b);
};

} // namespace vz
