#pragma once

#include "app/readiness/AudioInputDevice.h"
#include "app/readiness/CapturePermissionState.h"

#include <QMetaObject>

#include <chrono>
#include <functional>
#include <vector>

class QObject;

namespace vz {

// The long-lived follower of the sound server: keeps the permissions and the microphones as last
// seen, so the main thread reads them at once and never waits on the server.
class SoundServerMonitoring {
public:
    virtual ~SoundServerMonitoring() = default;

    struct Snapshot {
        CapturePermissionState permissions{CapturePermissionValue::restricted,
                                           CapturePermissionValue::restricted};
        // The microphones (sources that are not monitors), without the System Default entry.
        std::vector<AudioInputDevice> microphones;
        // False until the server has been looked at once: before that the values above are
        // defaults and say nothing about the machine.
        bool hasFirstLook = false;

        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    // The server as last seen, read in one go: the list, the permissions and whether a look was
    // taken always belong together. Read one after the other, a look landing in between would
    // pair an empty list from before it with the word that it was taken.
    virtual Snapshot snapshot() const = 0;
    // Asks the server now whether the default output has a monitor to capture, waiting at most
    // `limit`; false when it has none or did not answer in time. Blocks: not for the main thread.
    virtual bool defaultOutputCapturable(std::chrono::milliseconds limit) const = 0;
    // While the server cannot be reached, tries again now instead of after the pause between tries,
    // which grows the longer it stays away. Returns at once; what the try finds comes as a change.
    virtual void lookNow() = 0;
    // Calls `handler` on `context`'s thread after each change, for as long as `context` lives.
    virtual QMetaObject::Connection connectChanged(QObject* context, std::function<void()> handler) = 0;
};

} // namespace vz
