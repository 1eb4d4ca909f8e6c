#pragma once

#include <QPainterPath>
#include <QRectF>

namespace vz {

// The outline of a pane: a rectangle whose corners are single quadratic curves with the
// rectangle's corner as control point (a little tighter than circular arcs).
struct PaneSurfaceShape {
    double radius = 14;

    QPainterPath path(const QRectF& rect) const;
};

} // namespace vz
