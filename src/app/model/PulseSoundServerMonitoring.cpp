/*
 * Adapts the platform sound-server monitor to the application's SoundServerMonitoring interface.
 * The monitor's change callback is posted to the main thread and emitted again there as changed().
 * Reads turn the monitor's latest look into the interface's snapshot types. The monitor is owned
 * here and is torn down first in the destructor.
 */
#include "app/model/PulseSoundServerMonitoring.h"

#include "app/base/MainThreadHop.h"
#include "platform/pulse/SoundServerMonitor.h"

#include <QMetaObject>
#include <QPointer>

namespace vz {

namespace {

// Maps server access to a capture permission. Any value outside the three listed cases reads as
// denied.
CapturePermissionValue permissionValue(SoundServerAccess access) {
    switch (access) {
    case SoundServerAccess::authorized:
        return CapturePermissionValue::authorized;
    case SoundServerAccess::denied:
        return CapturePermissionValue::denied;
    case SoundServerAccess::restricted:
        return CapturePermissionValue::restricted;
    }
    return CapturePermissionValue::denied;
}

} // namespace

PulseSoundServerMonitoring::PulseSoundServerMonitoring(SoundServerMonitor::Options options, QObject* parent)
    : QObject(parent) {
    // The callback captures a QPointer rather than a raw this, so the posted work holds no plain
    // pointer to an object that may be gone when it runs.
    const QPointer<PulseSoundServerMonitoring> self(this);
    options.onChange = [self] {
        // Runs on the monitor's thread: only post the news to ours.
        postToMainThread(self, [](PulseSoundServerMonitoring& monitoring) { emit monitoring.changed(); });
    };
    m_monitor = std::make_unique<SoundServerMonitor>(std::move(options));
}

PulseSoundServerMonitoring::~PulseSoundServerMonitoring() {
    // Stops the monitor's thread while this object can still receive (and drop) its posts.
    m_monitor.reset();
}

SoundServerMonitoring::Snapshot PulseSoundServerMonitoring::snapshot() const {
    const SoundServerMonitor::Look look = m_monitor->look();
    Snapshot snapshot;
    snapshot.permissions = {permissionValue(look.snapshot.microphoneAccess),
                            permissionValue(look.snapshot.systemAudioAccess)};
    snapshot.microphones.reserve(look.snapshot.microphones.size());
    // Each source is copied with its name and description. The third field is always false here.
    for (const auto& source : look.snapshot.microphones) {
        snapshot.microphones.push_back({source.name, source.description, false});
    }
    // False until the monitor has taken its first look, so callers can tell a not-yet-read state
    // from an empty microphone list.
    snapshot.hasFirstLook = look.taken;
    return snapshot;
}

bool PulseSoundServerMonitoring::defaultOutputCapturable(std::chrono::milliseconds limit) const {
    // Only a result whose outer and inner optionals both hold values counts as capturable. An
    // empty one at either level gives false.
    const auto monitor = m_monitor->readDefaultSinkMonitor(limit);
    return monitor.has_value() && monitor->has_value();
}

void PulseSoundServerMonitoring::lookNow() {
    m_monitor->lookNow();
}

QMetaObject::Connection PulseSoundServerMonitoring::connectChanged(QObject* context,
                                                                   std::function<void()> handler) {
    return connect(this, &PulseSoundServerMonitoring::changed, context, std::move(handler));
}

bool PulseSoundServerMonitoring::waitForFirstLook(std::chrono::milliseconds limit) const {
    return m_monitor->waitForFirstLook(limit);
}

} // namespace vz
