#pragma once

#include "platform/pulse/SoundServerError.h"

#include <optional>
#include <string>

namespace vz {

// What the sound server lets us capture. There is no prompt on Linux: access is what the server
// grants when we connect, so it is never undecided.
enum class SoundServerAccess {
    authorized, // the server accepts us (and, for system audio, the default output has a monitor)
    denied,     // a server runs but refuses this client, or (system audio) has no output to capture
    restricted, // no server answers
};

// The access both kinds have when no connection could be made.
SoundServerAccess accessForConnectFailure(const SoundServerError& error);
// System audio over an accepted connection: the default output's monitor is what gets captured.
SoundServerAccess systemAudioAccessForMonitor(const std::optional<std::string>& defaultSinkMonitor);

} // namespace vz
