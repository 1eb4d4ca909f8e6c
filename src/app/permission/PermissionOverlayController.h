#pragma once

#include "app/model/RepeatingTimer.h"
#include "app/permission/PermissionOverlayPlacement.h"
#include "app/permission/PermissionOverlaySurface.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace vz {

// Moves the card's window: flies it in from the button the user pressed, keeps it on the
// settings window, fades it out. Every animation step derives its values from the elapsed time on
// `clock`, so late ticks never slow an animation down. Main thread only.
//
// Always held by a shared_ptr: a fade that closes the window keeps its controller alive until it
// ends, although its owner may already have let go of it.
class PermissionOverlayController : public std::enable_shared_from_this<PermissionOverlayController> {
public:
    // Monotonic seconds.
    using Clock = std::function<double()>;

    static constexpr double kLaunchSeconds = 0.46;
    static constexpr double kFadeSeconds = 0.16;
    static constexpr double kStepSeconds = 1.0 / 60;
    static constexpr double kLaunchStartAlpha = 0.82;
    // The spring's response time: ω = 2π / kSpringResponseSeconds, critically damped.
    static constexpr double kSpringResponseSeconds = 0.44;

    // `window` may be null: every operation then does nothing, but a requested close still closes.
    static std::shared_ptr<PermissionOverlayController>
    create(std::unique_ptr<PermissionOverlaySurface> window, Clock clock, RepeatingTimerFactory timers);

    // Shows the card at its place beside the settings window, flying in from `from` when it is
    // given and not empty.
    void present(const std::optional<QRectF>& from, const QRectF& settingsFrame, const QRectF& visibleFrame);
    // The settings window moved: during a flight only its end moves.
    void updatePosition(const QRectF& settingsFrame, const QRectF& visibleFrame);
    // Fades the card out; with `closeWhenFinished` the window is closed afterwards (for good).
    void fadeOut(bool closeWhenFinished);
    // fadeOut(true).
    void close();

    bool isLaunching() const { return m_isLaunching; }
    bool isClosed() const { return m_isClosed; }
    const PermissionOverlaySurface* window() const { return m_window.get(); }
    const PermissionOverlayPlacement& placement() const { return m_placement; }

    // The frame at `progress` (0…1) along the flight: the size grows linearly, the centre follows
    // a quadratic curve that bows upwards by a tenth of the distance (24 to 72 pixels).
    static QRectF curvedFrame(const QRectF& from, const QRectF& to, double progress);
    // The flight's critically damped spring, clamped to 0…1.
    static double launchProgress(double seconds);
    // The window's alpha `seconds` into a fade that began at `startAlpha`.
    static double fadeAlpha(double startAlpha, double seconds);

private:
    PermissionOverlayController(std::unique_ptr<PermissionOverlaySurface> window, Clock clock,
                                RepeatingTimerFactory timers);
    static PermissionOverlayPlacement placementFor(const PermissionOverlaySurface* window);
    void stepLaunchAnimation();
    void stepDismissAnimation();
    void stopTimer(std::unique_ptr<RepeatingTimer>& timer);
    void startTimer(std::unique_ptr<RepeatingTimer>& timer, void (PermissionOverlayController::*step)());
    void closeWindow();

    std::unique_ptr<PermissionOverlaySurface> m_window;
    Clock m_clock;
    RepeatingTimerFactory m_timers;
    const PermissionOverlayPlacement m_placement;
    std::unique_ptr<RepeatingTimer> m_launchTimer;
    std::unique_ptr<RepeatingTimer> m_dismissTimer;
    double m_launchStartTime = 0;
    double m_dismissStartTime = 0;
    double m_dismissStartAlpha = 1;
    bool m_dismissClosesWindow = false;
    QRectF m_launchFromFrame;
    QRectF m_launchToFrame;
    bool m_isLaunching = false;
    bool m_isClosed = false;
    // Set while a closing fade runs.
    std::shared_ptr<PermissionOverlayController> m_keepAlive;
};

} // namespace vz
