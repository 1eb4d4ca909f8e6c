#pragma once

#include <string>

namespace vz {

// What the sound server lets us capture. There is no prompt on Linux: access is what the server
// grants when we connect.
enum class SoundServerAccess {
    authorized, // the server accepts us (and, for system audio, the default output has a monitor)
    denied,     // a server runs but refuses this client
    restricted, // no server runs, or there is nothing to capture
};

// Asks the running sound server, without starting one. Each probe opens and closes its own
// short connection and never waits longer than the given limit.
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
