#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// Text equality as users see it: canonically equivalent texts ("é" precomposed or as "e" plus a
// combining accent) are the same text. Texts are UTF-8.
class CanonicalText {
public:
    static bool equal(std::string_view a, std::string_view b);
    static bool equal(const std::string& a, const std::string& b);
    static bool equal(const char* a, const char* b) {
        return equal(std::string_view(a), std::string_view(b));
    }
    static bool equal(const std::optional<std::string>& a, const std::optional<std::string>& b);
    static bool equal(const std::vector<std::string>& a, const std::vector<std::string>& b);
    // Whether `text` is well-formed UTF-8.
    static bool isWellFormed(std::string_view text);
    // The NFC form of `text`; ill-formed UTF-8 sequences become U+FFFD.
    static std::string nfc(std::string_view text);
    // The NFC form of well-formed `text`; ill-formed text comes back unchanged.
    static std::string composed(std::string_view text);
};

} // namespace vz
