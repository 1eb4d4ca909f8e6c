#pragma once

#include "app/model/PermissionAssisting.h"
#include "platform/desktop/SoundSettingsOpener.h"

namespace vz {

// The two recording accesses the card can guide the user through: the microphone, and system
// audio (which needs a monitor of an active output device).
using PermissionPanel = PermissionAssisting::Panel;

// Where in the sound settings the access is fixed.
inline SoundSettingsOpener::Page soundSettingsPage(PermissionPanel panel) {
    return panel == PermissionPanel::microphone ? SoundSettingsOpener::Page::inputDevices
                                                : SoundSettingsOpener::Page::outputDevices;
}

} // namespace vz
