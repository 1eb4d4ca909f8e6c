#pragma once

#include "core/base/IsoDateTime.h"
#include "core/text/AppLanguage.h"

#include <string>
#include <string_view>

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

// A date with the fields an ICU skeleton names ("MMMdjmm": month, day and the locale's time of
// day), laid out as the language's locale orders them, in the system's time zone.
std::string formatDateSkeleton(DateTime date, AppLanguage language, std::string_view skeleton);

// The calendar day and year of an instant in the system's time zone, for "same day" tests.
struct LocalDay {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const LocalDay&, const LocalDay&) = default;
};
LocalDay localDay(DateTime date);

} // namespace vz
