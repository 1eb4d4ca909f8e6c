#include "platform/pulse/SoundServerPermissionProbe.h"

#include "platform/pulse/PulseConnection.h"

namespace vz {

namespace {

SoundServerAccess accessForFailure(const SoundServerError& error) {
    return error.kind() == SoundServerError::Case::accessDenied ? SoundServerAccess::denied
                                                                : SoundServerAccess::restricted;
}

} // namespace

SoundServerAccess SoundServerPermissionProbe::microphoneAccess() const {
    auto connection = PulseConnection::connect(m_clientName);
    if (!connection) {
        return accessForFailure(connection.error());
    }
    return SoundServerAccess::authorized;
}

SoundServerAccess SoundServerPermissionProbe::systemAudioAccess() const {
    auto connection = PulseConnection::connect(m_clientName);
    if (!connection) {
        return accessForFailure(connection.error());
    }
    auto defaults = (*connection)->serverDefaults();
    if (!defaults) {
        return accessForFailure(defaults.error());
    }
    auto monitor = (*connection)->monitorOfSink(defaults->defaultSinkName);
    if (!monitor) {
        return accessForFailure(monitor.error());
    }
    return monitor->has_value() ? SoundServerAccess::authorized : SoundServerAccess::restricted;
}

} // namespace vz
