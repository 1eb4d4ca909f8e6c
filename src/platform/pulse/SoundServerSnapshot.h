#pragma once

#include "platform/pulse/SoundServerAccess.h"
#include "platform/pulse/SoundSource.h"

#include <optional>
#include <string>
#include <vector>

namespace vz {

// The sound server as last seen by `SoundServerMonitor`.
struct SoundServerSnapshot {
    SoundServerAccess microphoneAccess = SoundServerAccess::restricted;
    SoundServerAccess systemAudioAccess = SoundServerAccess::restricted;
    // Sources that are not monitors, in the server's order.
    std::vector<SoundSource> microphones;
    // The default output's monitor source; none without a server or an output.
    std::optional<std::string> defaultSinkMonitor;

    friend bool operator==(const SoundServerSnapshot&, const SoundServerSnapshot&) = default;
};

} // namespace vz
