#include "ui/permission/PermissionOverlayWindow.h"

#include "ui/permission/PassiveOverlayPanel.h"

#include <algorithm>
#include <cmath>

namespace vz {

PermissionOverlayWindow::PermissionOverlayWindow(PassiveOverlayPanel* panel) : m_panel(panel) {}

PermissionOverlayWindow::~PermissionOverlayWindow() {
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
}

void PermissionOverlayWindow::setAlpha(double alpha) {
    if (m_panel) {
        m_panel->setWindowOpacity(std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0);
    }
}

double PermissionOverlayWindow::alpha() const {
    return m_panel ? m_panel->windowOpacity() : 0.0;
}

void PermissionOverlayWindow::setFrame(const QRectF& frame) {
    if (m_panel && m_panel->geometry() != frame.toRect()) {
        m_panel->setGeometry(frame.toRect());
    }
}

QRectF PermissionOverlayWindow::frame() const {
    return m_panel ? QRectF(m_panel->geometry()) : QRectF();
}

void PermissionOverlayWindow::orderFront() {
    if (m_panel) {
        m_panel->orderFront();
    }
}

void PermissionOverlayWindow::orderOut() {
    if (m_panel) {
        m_panel->hide();
    }
}

std::optional<double> PermissionOverlayWindow::contentHeight() const {
    if (m_panel && m_panel->content()) {
        return m_panel->content()->sizeHint().height();
    }
    return std::nullopt;
}

bool PermissionOverlayWindow::isVisible() const {
    return m_panel && m_panel->isVisible();
}

} // namespace vz
