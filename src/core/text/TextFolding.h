#pragma once

#include <string>
#include <string_view>

namespace vz {

// Text in the form searches and matches compare: full case folding after the NFC form, so
// "Straße" and "STRASSE" meet and a decomposed "é" equals a precomposed one; accents still count
// ("cafe" is not "café"). Pure; may run on any thread.
class TextFolding {
public:
    TextFolding() = delete;

    // `text` is UTF-8.
    static std::u16string folded(std::string_view text);
    // `text` is UTF-16.
    static std::u16string folded(std::u16string_view text);
};

} // namespace vz
