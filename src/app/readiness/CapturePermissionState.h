#pragma once

#include "app/readiness/CapturePermissionValue.h"
#include "core/records/SourceMode.h"

namespace vz {

// The two capture permissions: the microphone, and system audio (the default output's monitor).
struct CapturePermissionState {
    CapturePermissionValue microphone = CapturePermissionValue::notDetermined;
    CapturePermissionValue screenRecording = CapturePermissionValue::denied;

    // Every part of the mode that is captured needs its permission authorized.
    bool canRecord(SourceMode sourceMode) const;

    friend bool operator==(const CapturePermissionState&, const CapturePermissionState&) = default;
};

} // namespace vz
