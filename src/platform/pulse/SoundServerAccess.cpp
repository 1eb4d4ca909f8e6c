/*
 * Turns what a connection attempt or a monitor lookup found into a SoundServerAccess answer.
 */
#include "platform/pulse/SoundServerAccess.h"

namespace vz {

// Only an explicit refusal means denied; every other connect failure, a timeout included, reads as
// restricted.
SoundServerAccess accessForConnectFailure(const SoundServerError& error) {
    return error.kind() == SoundServerError::Case::accessDenied ? SoundServerAccess::denied
                                                                : SoundServerAccess::restricted;
}

SoundServerAccess systemAudioAccessForMonitor(const std::optional<std::string>& defaultSinkMonitor) {
    return defaultSinkMonitor.has_value() ? SoundServerAccess::authorized : SoundServerAccess::denied;
}

} // namespace vz
