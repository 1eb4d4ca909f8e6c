#pragma once

#include <QRectF>
#include <QSizeF>

namespace vz {

// The card's size and place over the lower part of the sound settings window, kept inside the
// screen's available area. Lengths in device-independent pixels; y grows downwards.
struct PermissionOverlayPlacement {
    QSizeF preferredSize{540, 136};
    double minWidth = 360;
    double maxWidth = 600;
    double edgeInset = 16;
    double bottomInset = 14;

    // `settingsFrame` is the window's frame, `visibleFrame` its screen's available area.
    QRectF frame(const QRectF& settingsFrame, const QRectF& visibleFrame) const;

    bool operator==(const PermissionOverlayPlacement&) const = default;
};

} // namespace vz
