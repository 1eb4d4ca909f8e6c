#pragma once

#include <QString>

class QMenu;

namespace vz {

class AppReadiness;

// The items of a microphone menu, the same in the capture card and the Settings window: one
// checkable item per input of the readiness area (the chosen one checked), a separator, and
// "Refresh Inputs", which asks the sound server for a new look and re-reads the inputs and then the
// permissions.
class MicrophoneMenu {
public:
    MicrophoneMenu() = delete;

    // Replaces the menu's items with the current inputs. Choosing an item sets the chosen
    // microphone; the items hold the area weakly.
    static void populate(QMenu& menu, AppReadiness& readiness);
    // The chosen input's name; "System Default" in the area's language when the chosen id is
    // not among the inputs.
    static QString selectedInputName(const AppReadiness& readiness);
};

} // namespace vz
