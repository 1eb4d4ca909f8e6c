#include "app/readiness/CapturePermissionState.h"

namespace vz {

bool CapturePermissionState::canRecord(SourceMode sourceMode) const {
    if (includesMicrophone(sourceMode) && microphone != CapturePermissionValue::authorized) {
        return false;
    }
    return !(includesSystemAudio(sourceMode) && screenRecording != CapturePermissionValue::authorized);
}

} // namespace vz
