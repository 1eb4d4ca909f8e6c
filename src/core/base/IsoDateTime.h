#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vz {

// An instant. Records keep whatever precision they are given; the stored form has whole seconds.
// Nanoseconds like the system clock, so every clock reading converts without loss, but counted in
// 128 bits: a 64-bit count of nanoseconds ends in 2262 and would wrap later dates silently.
using DateTime =
    std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<__int128, std::nano>>;

// The one date-time form of the stored files: "2025-01-31T09:05:00Z" (UTC, whole seconds).
class IsoDateTime {
public:
    // The written form has four digits for the year: 0000 to 9999, each read back exactly.
    static bool isStorable(DateTime instant);
    // Drops any fraction of a second (rounding towards the past). An instant that is not
    // storable gives the empty text, which `parse` refuses.
    static std::string format(DateTime instant);
    // Accepts exactly the written form: no fraction, no offset other than "Z", no date alone.
    static std::optional<DateTime> parse(std::string_view text);
};

} // namespace vz
