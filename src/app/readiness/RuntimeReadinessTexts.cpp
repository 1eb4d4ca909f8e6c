#include "app/readiness/RuntimeReadinessTexts.h"

#include "core/text/TextCatalog.h"

namespace vz {

std::string RuntimeReadinessTexts::checkingDetail(AppLanguage language) {
    return TextCatalog::phrase(AppPhrase::readinessCheckingDetail, language);
}

std::string RuntimeReadinessTexts::checkAgainTitle(AppLanguage language) {
    return TextCatalog::phrase(AppPhrase::readinessCheckAgain, language);
}

std::string RuntimeReadinessTexts::setupTitle(AppLanguage language) {
    return TextCatalog::phrase(AppPhrase::readinessOpenSetup, language);
}

std::string RuntimeReadinessTexts::installTitle(AppLanguage language) {
    return TextCatalog::phrase(AppPhrase::readinessInstall, language);
}

std::string RuntimeReadinessTexts::openTitle(AppLanguage language) {
    return TextCatalog::phrase(AppPhrase::readinessOpen, language);
}

std::string RuntimeReadinessTexts::inLanguage(AppLanguage language, std::string_view english,
                                              std::string_view portuguese, std::string_view spanish) {
    return std::string(inLanguageView(language, english, portuguese, spanish));
}

} // namespace vz
