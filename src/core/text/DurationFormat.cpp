#include "core/text/DurationFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vz {

std::string formatDuration(double seconds) {
    // Converting a NaN, an infinity or a value past the integer range is undefined, so those are
    // settled while still a double.
    constexpr double kLargest = 9.0e18;
    double value = std::isfinite(seconds) ? std::trunc(seconds) : 0.0;
    value = value < 0 ? 0 : (value > kLargest ? kLargest : value);
    const auto whole = static_cast<std::int64_t>(value);
    const long long hours = whole / 3600;
    const long long minutes = (whole / 60) % 60;
    const long long rest = whole % 60;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", hours, minutes, rest);
    return buffer;
}

} // namespace vz
