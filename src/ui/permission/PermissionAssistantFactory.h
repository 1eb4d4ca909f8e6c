#pragma once

#include "app/permission/PermissionAssistant.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vz {

// Builds the application's permission assistant for this desktop: the sound settings opener, on
// X11 the window list that finds the settings window and the floating card, on other desktops
// the card in our own window. Call on the main thread after the QApplication exists; hand the
// result to AppModelDependencies::permissionAssistant.
class PermissionAssistantFactory {
public:
    struct Options {
        // Where the sound settings programs are looked for; the standard folders when empty.
        std::optional<std::vector<QString>> searchDirectories;
        // The X display to watch; $DISPLAY when empty. Only used on Qt's xcb platform.
        QByteArray display;
    };

    static std::shared_ptr<PermissionAssistant> make(const Options& options);
    static std::shared_ptr<PermissionAssistant> make() { return make(Options{}); }
};

} // namespace vz
