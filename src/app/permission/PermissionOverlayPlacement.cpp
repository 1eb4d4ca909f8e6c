#include "app/permission/PermissionOverlayPlacement.h"

#include <algorithm>

namespace vz {

QRectF PermissionOverlayPlacement::frame(const QRectF& settingsFrame, const QRectF& visibleFrame) const {
    const QRectF& s = settingsFrame;
    const QRectF& v = visibleFrame;
    const double width = std::min({std::max(minWidth, s.width() - 2 * edgeInset),
                                   std::max(minWidth, v.width() - 2 * edgeInset), maxWidth,
                                   std::max(minWidth, preferredSize.width())});
    const double height = preferredSize.height();

    // Centred on the window; pushed inside the screen; the left edge wins when it cannot fit.
    const double lowX = v.left() + edgeInset;
    const double highX = v.right() - width - edgeInset;
    const double x = lowX <= highX ? std::min(std::max(s.center().x() - width / 2, lowX), highX) : lowX;

    // Its bottom edge sits bottomInset above the window's bottom edge. On a screen too low for the
    // card the bottom margin wins: the card sits edgeInset above the screen's bottom edge.
    const double topY = v.top() + edgeInset;
    const double bottomY = v.bottom() - height - edgeInset;
    const double wantedY = s.bottom() - bottomInset - height;
    const double y = topY <= bottomY ? std::min(std::max(wantedY, topY), bottomY) : bottomY;

    return QRectF(x, y, width, height);
}

} // namespace vz
