#include "core/text/CanonicalText.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/utf8.h>

namespace vz {

std::string CanonicalText::nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) {
        return std::string(text);
    }
    std::string result;
    icu::StringByteSink<std::string> sink(&result, static_cast<int32_t>(text.size()));
    normalizer->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                              nullptr, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    return result;
}

bool CanonicalText::isWellFormed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

bool CanonicalText::equal(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // Ill-formed bytes would all normalise to U+FFFD and so match each other; keep them apart.
    if (!isWellFormed(a) || !isWellFormed(b)) {
        return false;
    }
    return nfc(a) == nfc(b);
}

bool CanonicalText::equal(const std::string& a, const std::string& b) {
    return equal(std::string_view(a), std::string_view(b));
}

bool CanonicalText::equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a.has_value() || equal(std::string_view(*a), std::string_view(*b));
}

bool CanonicalText::equal(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!equal(std::string_view(a[i]), std::string_view(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string CanonicalText::composed(std::string_view text) {
    return isWellFormed(text) ? nfc(text) : std::string(text);
}

} // namespace vz
