#include "ui/window/PaneSurfaceShape.h"

#include <algorithm>

namespace vz {

QPainterPath PaneSurfaceShape::path(const QRectF& rect) const {
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    const double minX = rect.left();
    const double maxX = rect.right();
    const double minY = rect.top();
    const double maxY = rect.bottom();
    QPainterPath path;
    path.moveTo(minX + r, minY);
    path.lineTo(maxX - r, minY);
    path.quadTo(maxX, minY, maxX, minY + r);
    path.lineTo(maxX, maxY - r);
    path.quadTo(maxX, maxY, maxX - r, maxY);
    path.lineTo(minX + r, maxY);
    path.quadTo(minX, maxY, minX, maxY - r);
    path.lineTo(minX, minY + r);
    path.quadTo(minX, minY, minX + r, minY);
    path.closeSubpath();
    return path;
}

} // namespace vz
