/*
 * Sorts the library's tags with an ICU collator for the app language's locale, comparing the UTF-8
 * bytes directly. When no collator can be made, it falls back to comparing TextFolding's folded
 * forms.
 */
#include "app/model/LibrarySearchText.h"

#include "core/text/TextFolding.h"

#include <unicode/coll.h>

#include <algorithm>
#include <memory>

namespace vz {

namespace {

// Maps the app language to an ICU locale name. English, and any value outside the switch, gets
// "en".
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

} // namespace

void LibrarySearchText::sortTags(std::vector<std::string>& tags, AppLanguage language) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(collationLocale(language)), status));
    // When the collator cannot be created, a stable sort on TextFolding's folded forms still gives
    // a deterministic order, only without the locale's rules.
    if (U_FAILURE(status) || !collator) {
        std::stable_sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) {
            return TextFolding::folded(a) < TextFolding::folded(b);
        });
        return;
    }
    // Accents still order, letter case does not.
    collator->setStrength(icu::Collator::SECONDARY);
    std::stable_sort(tags.begin(), tags.end(), [&](const std::string& a, const std::string& b) {
        // Only UCOL_LESS counts as "less". Tags that are equal at secondary strength, such as
        // "Work" and "work", compare equal, so stable_sort keeps their input order.
        UErrorCode compared = U_ZERO_ERROR;
        return collator->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                                     icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())),
                                     compared) == UCOL_LESS;
    });
}

} // namespace vz
