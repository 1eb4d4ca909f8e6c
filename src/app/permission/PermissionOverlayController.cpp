#include "app/permission/PermissionOverlayController.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vz {

std::shared_ptr<PermissionOverlayController>
PermissionOverlayController::create(std::unique_ptr<PermissionOverlaySurface> window, Clock clock,
                                    RepeatingTimerFactory timers) {
    return std::shared_ptr<PermissionOverlayController>(
        new PermissionOverlayController(std::move(window), std::move(clock), std::move(timers)));
}

PermissionOverlayController::PermissionOverlayController(std::unique_ptr<PermissionOverlaySurface> window,
                                                         Clock clock, RepeatingTimerFactory timers)
    : m_window(std::move(window)), m_clock(std::move(clock)), m_timers(std::move(timers)),
      m_placement(placementFor(m_window.get())) {}

PermissionOverlayPlacement PermissionOverlayController::placementFor(const PermissionOverlaySurface* window) {
    PermissionOverlayPlacement placement;
    if (window != nullptr) {
        if (const std::optional<double> height = window->contentHeight(); height && *height > 0) {
            placement.preferredSize.setHeight(*height);
        }
    }
    return placement;
}

double PermissionOverlayController::launchProgress(double seconds) {
    if (!(seconds > 0)) {
        return 0;
    }
    const double omega = 2 * std::numbers::pi / kSpringResponseSeconds;
    const double progress = 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    return std::clamp(progress, 0.0, 1.0);
}

double PermissionOverlayController::fadeAlpha(double startAlpha, double seconds) {
    const double progress = seconds > 0 ? std::clamp(seconds / kFadeSeconds, 0.0, 1.0) : 0.0;
    const double eased = 1 - (1 - progress) * (1 - progress);
    return startAlpha * (1 - eased);
}

QRectF PermissionOverlayController::curvedFrame(const QRectF& from, const QRectF& to, double progress) {
    const double p = progress;
    const double width = from.width() + p * (to.width() - from.width());
    const double height = from.height() + p * (to.height() - from.height());
    const QPointF a = from.center();
    const QPointF b = to.center();
    const double distance = std::hypot(b.x() - a.x(), b.y() - a.y());
    const double lift = std::clamp(0.1 * distance, 24.0, 72.0);
    // Above both ends: y grows downwards.
    const QPointF control((a.x() + b.x()) / 2, std::min(a.y(), b.y()) - lift);
    const QPointF centre = (1 - p) * (1 - p) * a + 2 * p * (1 - p) * control + p * p * b;
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

void PermissionOverlayController::stopTimer(std::unique_ptr<RepeatingTimer>& timer) {
    if (timer) {
        timer->stop();
    }
}

void PermissionOverlayController::startTimer(std::unique_ptr<RepeatingTimer>& timer,
                                             void (PermissionOverlayController::*step)()) {
    if (!timer) {
        timer = m_timers();
    }
    const std::weak_ptr<PermissionOverlayController> weak = weak_from_this();
    timer->start(kStepSeconds, [weak, step] {
        if (const auto self = weak.lock()) {
            ((*self).*step)();
        }
    });
}

void PermissionOverlayController::present(const std::optional<QRectF>& from, const QRectF& settingsFrame,
                                          const QRectF& visibleFrame) {
    if (!m_window) {
        return;
    }
    stopTimer(m_launchTimer);
    stopTimer(m_dismissTimer);
    const QRectF target = m_placement.frame(settingsFrame, visibleFrame);
    if (from && !from->isEmpty()) {
        m_isLaunching = true;
        m_launchFromFrame = *from;
        m_launchToFrame = target;
        m_launchStartTime = m_clock();
        m_window->setAlpha(kLaunchStartAlpha);
        m_window->setFrame(*from);
        m_window->orderFront();
        startTimer(m_launchTimer, &PermissionOverlayController::stepLaunchAnimation);
        stepLaunchAnimation();
        return;
    }
    m_isLaunching = false;
    m_launchToFrame = target;
    m_window->setAlpha(1);
    m_window->setFrame(target);
    m_window->orderFront();
}

void PermissionOverlayController::stepLaunchAnimation() {
    if (!m_window) {
        stopTimer(m_launchTimer);
        return;
    }
    const double t = m_clock() - m_launchStartTime;
    if (t >= kLaunchSeconds) {
        m_isLaunching = false;
        stopTimer(m_launchTimer);
        m_window->setAlpha(1);
        m_window->setFrame(m_launchToFrame);
        return;
    }
    const double progress = launchProgress(t);
    m_window->setAlpha(kLaunchStartAlpha + (1 - kLaunchStartAlpha) * progress);
    // The end is read at every step, so a window that moves during the flight pulls it along.
    m_window->setFrame(curvedFrame(m_launchFromFrame, m_launchToFrame, progress));
}

void PermissionOverlayController::updatePosition(const QRectF& settingsFrame, const QRectF& visibleFrame) {
    if (!m_window) {
        return;
    }
    stopTimer(m_dismissTimer);
    m_launchToFrame = m_placement.frame(settingsFrame, visibleFrame);
    if (!m_isLaunching) {
        m_window->setAlpha(1);
        m_window->setFrame(m_launchToFrame);
        m_window->orderFront();
    }
}

void PermissionOverlayController::fadeOut(bool closeWhenFinished) {
    if (!m_window) {
        if (closeWhenFinished) {
            closeWindow();
        }
        return;
    }
    stopTimer(m_launchTimer);
    stopTimer(m_dismissTimer);
    if (m_window->isVisible() && m_window->alpha() > 0.01) {
        m_isLaunching = false;
        m_dismissClosesWindow = closeWhenFinished;
        m_dismissStartAlpha = m_window->alpha();
        m_dismissStartTime = m_clock();
        if (closeWhenFinished) {
            m_keepAlive = shared_from_this();
        }
        startTimer(m_dismissTimer, &PermissionOverlayController::stepDismissAnimation);
        stepDismissAnimation();
        return;
    }
    m_window->orderOut();
    m_window->setAlpha(0);
    if (closeWhenFinished) {
        closeWindow();
    }
}

void PermissionOverlayController::close() {
    fadeOut(true);
}

void PermissionOverlayController::stepDismissAnimation() {
    if (!m_window) {
        stopTimer(m_dismissTimer);
        if (m_dismissClosesWindow) {
            closeWindow();
        }
        return;
    }
    const double t = m_clock() - m_dismissStartTime;
    if (t >= kFadeSeconds) {
        stopTimer(m_dismissTimer);
        m_window->setAlpha(0);
        m_window->orderOut();
        if (m_dismissClosesWindow) {
            closeWindow();
        }
        return;
    }
    m_window->setAlpha(fadeAlpha(m_dismissStartAlpha, t));
}

void PermissionOverlayController::closeWindow() {
    m_isClosed = true;
    m_isLaunching = false;
    stopTimer(m_launchTimer);
    stopTimer(m_dismissTimer);
    m_window.reset();
    if (m_keepAlive) {
        // This may run inside one of our own timer ticks: let go on the next turn of the event loop.
        auto keep = std::move(m_keepAlive);
        if (auto* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application, [keep = std::move(keep)] {}, Qt::QueuedConnection);
        }
    }
}

} // namespace vz
