#pragma once

#include "core/text/AppLanguage.h"

#include <string>

namespace vz {

// Texts that several readiness rows share.
struct RuntimeReadinessTexts {
    static std::string checkingDetail(AppLanguage language);
    static std::string checkAgainTitle(AppLanguage language);
    static std::string setupTitle(AppLanguage language);
    static std::string installTitle(AppLanguage language);
    static std::string openTitle(AppLanguage language);
};

} // namespace vz
