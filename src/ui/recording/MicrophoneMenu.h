#pragma once

#include <QString>

class QMenu;

namespace vz {

class AppModel;

// The items of a microphone menu, the same in the capture card and the Settings window: one
// checkable item per input of the model (the chosen one checked), a separator, and "Refresh
// Inputs", which re-reads the inputs and then the permissions.
class MicrophoneMenu {
public:
    MicrophoneMenu() = delete;

    // Replaces the menu's items with the model's current inputs. Choosing an item sets the
    // model's microphone; the items hold the model weakly.
    static void populate(QMenu& menu, AppModel& model);
    // The chosen input's name; "System Default" in the model's language when the chosen id is
    // not among the inputs.
    static QString selectedInputName(const AppModel& model);
};

} // namespace vz
