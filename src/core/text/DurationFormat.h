#pragma once

#include <string>

namespace vz {

// The clock text of a duration: "HH:MM:SS", each part zero-padded to two digits, hours uncapped
// ("100:00:00"). Seconds are truncated toward zero; negative, NaN and infinite durations read as
// zero, and huge ones are clamped before the conversion to whole seconds.
std::string formatDuration(double seconds);

} // namespace vz
