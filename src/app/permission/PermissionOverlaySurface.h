#pragma once

#include <QRectF>

#include <optional>

namespace vz {

// The window that carries the permission card: a panel that floats above other windows and never
// takes focus. The controller moves and fades it; destroying it closes the window.
class PermissionOverlaySurface {
public:
    virtual ~PermissionOverlaySurface() = default;

    // 0 (invisible) to 1.
    virtual void setAlpha(double alpha) = 0;
    virtual double alpha() const = 0;
    // Device-independent pixels, top-left origin.
    virtual void setFrame(const QRectF& frame) = 0;
    virtual QRectF frame() const = 0;
    // Shows the window above the others without activating this application.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    // The height the card's content needs; none keeps the placement's own.
    virtual std::optional<double> contentHeight() const { return std::nullopt; }
};

} // namespace vz
