/*
 * Stands in for the overlay window in tests. Every setter writes into a shared OverlaySurfaceLog
 * and every getter reads it back, so a test holding the log can still see what the controller did
 * after the surface is gone; the destructor marks that in the log. orderFront and orderOut only
 * toggle the logged visibility, and contentHeight returns whatever the test put in the log.
 */
#pragma once

#include "app/permission/PermissionOverlaySurface.h"

#include <memory>
#include <optional>
#include <vector>

namespace vz::test {

// What the controller did to its window, kept after the window is gone.
struct OverlaySurfaceLog {
    double alpha = 1;
    QRectF frame;
    bool visible = false;
    bool destroyed = false;
    int orderFrontCount = 0;
    // Every alpha ever set, in order, so the steps of a fade can be checked and not just its end.
    std::vector<double> alphas;
    std::optional<double> contentHeight;
};

class FakeOverlaySurface final : public PermissionOverlaySurface {
public:
    explicit FakeOverlaySurface(std::shared_ptr<OverlaySurfaceLog> log) : m_log(std::move(log)) {}
    ~FakeOverlaySurface() override { m_log->destroyed = true; }

    void setAlpha(double alpha) override {
        m_log->alpha = alpha;
        m_log->alphas.push_back(alpha);
    }
    double alpha() const override { return m_log->alpha; }
    void setFrame(const QRectF& frame) override { m_log->frame = frame; }
    QRectF frame() const override { return m_log->frame; }
    void orderFront() override {
        m_log->visible = true;
        ++m_log->orderFrontCount;
    }
    void orderOut() override { m_log->visible = false; }
    bool isVisible() const override { return m_log->visible; }
    std::optional<double> contentHeight() const override { return m_log->contentHeight; }

private:
    std::shared_ptr<OverlaySurfaceLog> m_log;
};

} // namespace vz::test
