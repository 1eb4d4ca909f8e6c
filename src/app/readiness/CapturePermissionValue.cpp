#include "app/readiness/CapturePermissionValue.h"

#include <array>

namespace vz {

std::string_view rawValue(CapturePermissionValue value) {
    switch (value) {
    case CapturePermissionValue::authorized:
        return "authorized";
    case CapturePermissionValue::denied:
        return "denied";
    case CapturePermissionValue::notDetermined:
        return "notDetermined";
    case CapturePermissionValue::restricted:
        return "restricted";
    }
    return {};
}

std::optional<CapturePermissionValue> capturePermissionValueFromRawValue(std::string_view raw) {
    for (const auto value : {CapturePermissionValue::authorized, CapturePermissionValue::denied,
                             CapturePermissionValue::notDetermined, CapturePermissionValue::restricted}) {
        if (rawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace vz
