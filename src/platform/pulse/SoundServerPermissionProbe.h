#pragma once

#include "platform/pulse/SoundServerAccess.h"

#include <string>

namespace vz {

// Asks the running sound server, without starting one. Each probe opens and closes its own
// short connection and never waits longer than the given limit. It answers as
// `SoundServerMonitor` does, for callers that need the server's word right now.
class SoundServerPermissionProbe {
public:
    explicit SoundServerPermissionProbe(std::string clientName = "Parlo Radoz")
        : m_clientName(std::move(clientName)) {}

    SoundServerAccess microphoneAccess() const;
    SoundServerAccess systemAudioAccess() const;

private:
    std::string m_clientName;
};

} // namespace vz
