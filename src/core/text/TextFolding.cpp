#include "core/text/TextFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <optional>

namespace vz {

namespace {

std::u16string foldedForm(icu::UnicodeString text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::u16string(text.foldCase().getBuffer(), static_cast<std::size_t>(text.length()));
    }
    icu::UnicodeString normal = nfc->normalize(text, status);
    normal.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can leave a sequence that composes further.
    icu::UnicodeString result = nfc->normalize(normal, status);
    if (U_FAILURE(status)) {
        result = normal;
    }
    return std::u16string(result.getBuffer(), static_cast<std::size_t>(result.length()));
}

// Most text compared is plain ASCII, where NFC changes nothing and full case folding is lower-casing.
std::optional<std::u16string> asciiFolded(std::string_view text) {
    std::u16string result(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            return std::nullopt;
        }
        result[i] = static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return result;
}

} // namespace

std::u16string TextFolding::folded(std::string_view text) {
    if (auto ascii = asciiFolded(text)) {
        return std::move(*ascii);
    }
    return foldedForm(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))));
}

std::u16string TextFolding::folded(std::u16string_view text) {
    return foldedForm(icu::UnicodeString(text.data(), static_cast<std::int32_t>(text.size())));
}

} // namespace vz
