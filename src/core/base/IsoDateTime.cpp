/*
 * Formats and parses instants in the fixed UTC form YYYY-MM-DDTHH:MM:SSZ, for years 0 through 9999
 * only. format drops the fraction toward the earlier whole second and returns an empty string
 * outside that range. parse accepts exactly twenty characters with fixed separators. It checks
 * each field's range and the calendar date before building the instant, so format and parse read
 * each other's output.
 */
#include "core/base/IsoDateTime.h"

#include <cstdint>
#include <cstdio>

namespace vz {

namespace {

// Reads `count` ASCII digits at `pos`; -1 when any of them is not a digit.
int readDigits(std::string_view text, std::size_t pos, std::size_t count) {
    // No bounds check: callers must keep pos + count within text, which parse ensures by requiring
    // twenty characters first. At most four digits are read, so the value stays below 10000.
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The range keeps every year at four digits, so %04d always writes exactly four and never a sign.
constexpr std::chrono::sys_days kFirstStorableDay{std::chrono::year{0} / 1 / 1};
constexpr std::chrono::sys_days kEndOfStorableDays{std::chrono::year{10000} / 1 / 1};

} // namespace

bool IsoDateTime::isStorable(DateTime instant) {
    return instant >= DateTime{kFirstStorableDay} && instant < DateTime{kEndOfStorableDays};
}

std::string IsoDateTime::format(DateTime instant) {
    using namespace std::chrono;
    if (!isStorable(instant)) {
        return {};
    }
    // Whole seconds fit 64 bits for every storable year, so the calendar types take over here.
    const sys_seconds seconds{std::chrono::seconds{
        static_cast<std::int64_t>(floor<std::chrono::seconds>(instant).time_since_epoch().count())}};
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss time{seconds - day};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

std::optional<DateTime> IsoDateTime::parse(std::string_view text) {
    using namespace std::chrono;
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const int y = readDigits(text, 0, 4);
    const int mo = readDigits(text, 5, 2);
    const int d = readDigits(text, 8, 2);
    const int h = readDigits(text, 11, 2);
    const int mi = readDigits(text, 14, 2);
    const int s = readDigits(text, 17, 2);
    // Hours 0-23, minutes and seconds 0-59, so a leap second of 60 is refused. A month or day of
    // zero passes here but fails the calendar check below.
    if (y < 0 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
        return std::nullopt;
    }
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Catches month 13, day 31 in a 30-day month, and February 29 in a non-leap year.
    if (!date.ok()) {
        return std::nullopt;
    }
    const sys_seconds instant = sys_days{date} + hours{h} + minutes{mi} + seconds{s};
    return time_point_cast<DateTime::duration>(instant);
}

} // namespace vz
