#pragma once

#include "core/text/AppLanguage.h"

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace vz {

class AppReadiness;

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
    // Where a banner of the assistant goes, in the language it is given.
    using BannerSink = std::function<void(const QString&)>;
    // Called once by the model that calls this assistant, while it is being built and once the
    // readiness area exists: the assistant may read the capture permissions there and show its
    // banners through `showBanner`.
    virtual void attach(const AppReadiness& /*readiness*/, BannerSink /*showBanner*/,
                        AppLanguage /*language*/) {}
};

} // namespace vz
