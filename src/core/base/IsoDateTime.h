#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vz {

// An instant. Records keep whatever precision they are given; the stored form has whole seconds.
using DateTime = std::chrono::system_clock::time_point;

// The one date-time form of the stored files: "2025-01-31T09:05:00Z" (UTC, whole seconds).
class IsoDateTime {
public:
    // Drops any fraction of a second (rounding towards the past).
    static std::string format(DateTime instant);
    // Accepts exactly the written form: no fraction, no offset other than "Z", no date alone.
    static std::optional<DateTime> parse(std::string_view text);
};

} // namespace vz
