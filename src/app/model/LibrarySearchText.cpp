#include "app/model/LibrarySearchText.h"

#include "core/text/UnicodeText.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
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

const char* collationLocale(AppLanguage language) {
    switch (language) {
    case AppLanguage::portugueseBrazil:
        return "pt_BR";
    case AppLanguage::spanish:
        return "es";
    case AppLanguage::english:
        break;
    }
    return "en";
}

// Most library text is plain ASCII, where NFC changes nothing and full case folding is lower-casing.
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

std::u16string LibrarySearchText::folded(std::string_view text) {
    if (auto ascii = asciiFolded(text)) {
        return std::move(*ascii);
    }
    return foldedForm(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))));
}

std::u16string LibrarySearchText::folded(const QString& text) {
    return foldedForm(icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                                         static_cast<std::int32_t>(text.size())));
}

QString LibrarySearchText::trimmed(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string_view result =
        UnicodeText::trimmedView(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    return QString::fromUtf8(result.data(), static_cast<qsizetype>(result.size()));
}

void LibrarySearchText::sortTags(std::vector<std::string>& tags, AppLanguage language) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(collationLocale(language)), status));
    if (U_FAILURE(status) || !collator) {
        std::stable_sort(tags.begin(), tags.end(),
                         [](const std::string& a, const std::string& b) { return folded(a) < folded(b); });
        return;
    }
    // Accents still order, letter case does not.
    collator->setStrength(icu::Collator::SECONDARY);
    std::stable_sort(tags.begin(), tags.end(), [&](const std::string& a, const std::string& b) {
        UErrorCode compared = U_ZERO_ERROR;
        return collator->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                                     icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())),
                                     compared) == UCOL_LESS;
    });
}

} // namespace vz
