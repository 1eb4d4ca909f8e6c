/*
 * Answers each access question over a fresh connection of its own: a failed connect maps through
 * accessForConnectFailure, and system audio also needs the default output's monitor.
 */
#include "platform/pulse/SoundServerPermissionProbe.h"

#include "platform/pulse/PulseConnection.h"

namespace vz {

SoundServerAccess SoundServerPermissionProbe::microphoneAccess() const {
    auto connection = PulseConnection::connect(m_clientName);
    if (!connection) {
        return accessForConnectFailure(connection.error());
    }
    // Microphone access needs nothing beyond a successful connect.
    return SoundServerAccess::authorized;
}

SoundServerAccess SoundServerPermissionProbe::systemAudioAccess() const {
    auto connection = PulseConnection::connect(m_clientName);
    if (!connection) {
        return accessForConnectFailure(connection.error());
    }
    // A server that stops answering half-way counts as no server.
    auto defaults = (*connection)->serverDefaults();
    if (!defaults) {
        // A failed request after connecting gives restricted, never denied, whatever its error
        // kind.
        return SoundServerAccess::restricted;
    }
    auto monitor = (*connection)->monitorOfSink(defaults->defaultSinkName);
    if (!monitor) {
        return SoundServerAccess::restricted;
    }
    return systemAudioAccessForMonitor(*monitor);
}

} // namespace vz
