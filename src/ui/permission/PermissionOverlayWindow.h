#pragma once

#include "app/permission/PermissionOverlaySurface.h"

#include <QPointer>

namespace vz {

class PassiveOverlayPanel;

// The floating card's window as the overlay controller drives it. Destroying it closes the panel
// (later, on the event loop, since a click on the card's own button may be what closes it).
class PermissionOverlayWindow final : public PermissionOverlaySurface {
public:
    // Takes the panel, which already holds the card.
    explicit PermissionOverlayWindow(PassiveOverlayPanel* panel);
    ~PermissionOverlayWindow() override;

    void setAlpha(double alpha) override;
    double alpha() const override;
    void setFrame(const QRectF& frame) override;
    QRectF frame() const override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override;
    std::optional<double> contentHeight() const override;

    PassiveOverlayPanel* panel() const { return m_panel; }

private:
    QPointer<PassiveOverlayPanel> m_panel;
};

} // namespace vz
