#pragma once

#include "core/base/IsoDateTime.h"
#include "core/text/AppLanguage.h"

#include <string>

namespace vz {

enum class DateFormatStyle {
    none,
    shortStyle,
    mediumStyle,
    longStyle,
};

// A date in the interface language's fixed locale ("en", "pt-BR", "es") and the system's time
// zone, with the given date and time styles. Every date text of the interface comes from here, so
// they agree (ICU's data decides the exact text, e.g. U+202F before "AM" in English).
std::string formatDate(DateTime date, AppLanguage language, DateFormatStyle dateStyle,
                       DateFormatStyle timeStyle);

// The time of day alone, short style.
std::string formatShortDate(DateTime date, AppLanguage language);

} // namespace vz
