#pragma once

#include "app/model/AudioInputDevice.h"
#include "app/model/CapturePermissionState.h"

#include <vector>

namespace vz {

// The long-lived follower of the sound server: keeps the permissions and the microphones as last
// seen, so the main thread reads them at once and never waits on the server.
class SoundServerMonitoring {
public:
    virtual ~SoundServerMonitoring() = default;

    virtual CapturePermissionState capturePermissions() const = 0;
    // The microphones (sources that are not monitors), without the System Default entry.
    virtual std::vector<AudioInputDevice> microphones() const = 0;
};

} // namespace vz
