#pragma once

#include "core/text/AppLanguage.h"

#include <QString>

#include <string_view>

namespace vz {

// One of a text's three wordings, held side by side where the text is built.
inline QString inLanguage(AppLanguage language, std::string_view english, std::string_view portuguese,
                          std::string_view spanish) {
    const std::string_view chosen = inLanguageView(language, english, portuguese, spanish);
    return QString::fromUtf8(chosen.data(), static_cast<qsizetype>(chosen.size()));
}

} // namespace vz
