#pragma once

#include <QRect>

#include <optional>

namespace vz {

class AppModel;

// Shows the card that guides the user through a permission in the desktop's sound settings.
class PermissionAssisting {
public:
    enum class Panel {
        microphone,
        screenRecording,
    };

    virtual ~PermissionAssisting() = default;

    // `sourceFrame` is where the request came from, in screen coordinates, when known.
    virtual void present(Panel panel, std::optional<QRect> sourceFrame) = 0;
    virtual void dismiss() = 0;
    // The model that calls this assistant, once, while it is being built: the assistant may show
    // its banners there.
    virtual void attach(AppModel&) {}
};

} // namespace vz
