#include "core/text/DateFormat.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace vz {

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatStyle style) {
    switch (style) {
    case DateFormatStyle::none:
        return icu::DateFormat::kNone;
    case DateFormatStyle::shortStyle:
        return icu::DateFormat::kShort;
    case DateFormatStyle::mediumStyle:
        return icu::DateFormat::kMedium;
    case DateFormatStyle::longStyle:
        return icu::DateFormat::kLong;
    }
    return icu::DateFormat::kNone;
}

// ICU reads the host's zone name into buffers of its own that nothing guards, so two threads
// asking at once could get each other's half-written name: one asks at a time.
icu::TimeZone* hostTimeZone() {
    static std::mutex detecting;
    const std::scoped_lock held(detecting);
    return icu::TimeZone::detectHostTimeZone();
}

// Read the zone afresh each time: the process's default is fixed at ICU's first use.
std::string formatInHostZone(icu::DateFormat& formatter, DateTime date) {
    formatter.adoptTimeZone(hostTimeZone());
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    formatter.format(static_cast<UDate>(milliseconds), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

std::string formatDate(DateTime date, AppLanguage language, DateFormatStyle dateStyle,
                       DateFormatStyle timeStyle) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(std::string(rawValue(language)), status);
    if (U_FAILURE(status)) {
        return {};
    }
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
    if (!formatter) {
        return {};
    }
    return formatInHostZone(*formatter, date);
}

std::string formatShortDate(DateTime date, AppLanguage language) {
    return formatDate(date, language, DateFormatStyle::none, DateFormatStyle::shortStyle);
}

std::string formatDateSkeleton(DateTime date, AppLanguage language, std::string_view skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(std::string(rawValue(language)), status);
    if (U_FAILURE(status)) {
        return {};
    }
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createInstanceForSkeleton(
        icu::UnicodeString::fromUTF8(
            icu::StringPiece(skeleton.data(), static_cast<int32_t>(skeleton.size()))),
        locale, status));
    if (U_FAILURE(status) || !formatter) {
        return {};
    }
    return formatInHostZone(*formatter, date);
}

LocalDay localDay(DateTime date) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    const auto time = static_cast<std::time_t>(seconds);
    // tzset through localtime_r's contract is not guaranteed: read TZ afresh, as the formatters do.
    tzset();
    std::tm local{};
    if (!localtime_r(&time, &local)) {
        return {};
    }
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace vz
