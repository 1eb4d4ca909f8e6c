#pragma once

#include <optional>
#include <string_view>

namespace vz {

// One capture permission as last read; stored and compared by its case name.
enum class CapturePermissionValue {
    authorized,
    denied,
    notDetermined,
    restricted,
};

std::string_view rawValue(CapturePermissionValue value);
// Exact match of a case name; anything else gives nothing.
std::optional<CapturePermissionValue> capturePermissionValueFromRawValue(std::string_view raw);

} // namespace vz
