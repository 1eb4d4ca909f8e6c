#pragma once

#include "core/text/AppLanguage.h"

#include <string>
#include <string_view>

namespace vz {

// Texts that several readiness rows share.
struct RuntimeReadinessTexts {
    static std::string checkingDetail(AppLanguage language);
    static std::string checkAgainTitle(AppLanguage language);
    static std::string setupTitle(AppLanguage language);
    static std::string installTitle(AppLanguage language);
    static std::string openTitle(AppLanguage language);

    // One of a text's three wordings, held side by side where the text is built.
    static std::string inLanguage(AppLanguage language, std::string_view english, std::string_view portuguese,
                                  std::string_view spanish);
};

} // namespace vz
