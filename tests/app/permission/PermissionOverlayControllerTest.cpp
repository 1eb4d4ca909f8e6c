/*
 * Drives one PermissionOverlayController over a fake surface, a hand-set clock and manual timers.
 * present either shows the card in place or starts a flight from a source rectangle.
 * updatePosition moves the flight's end or, after it, the card itself; fadeOut hides; close fades
 * and then destroys the surface. Each animation runs on its own timer, and a tick reads the clock,
 * so a late tick jumps to where the time says.
 */
#include "app/model/ManualTimer.h"
#include "app/permission/FakeOverlaySurface.h"
#include "app/permission/PermissionOverlayController.h"
#include "support/TestApplication.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::FakeOverlaySurface;
using test::ManualTimer;
using test::OverlaySurfaceLog;

struct ControllerFixture {
    double now = 100;
    std::vector<ManualTimer*> timers;
    std::shared_ptr<OverlaySurfaceLog> log = std::make_shared<OverlaySurfaceLog>();
    // Each timer the controller asks for is noted here, while the controller owns it.
    std::shared_ptr<PermissionOverlayController> controller = PermissionOverlayController::create(
        std::make_unique<FakeOverlaySurface>(log), [this] { return now; },
        [this] {
            auto timer = std::make_unique<ManualTimer>();
            timers.push_back(timer.get());
            return timer;
        });
    const QRectF settings{100, 75, 715, 600};
    const QRectF visible{0, 0, 1440, 875};
    const QRectF target{187.5, 525, 540, 136};

    // Returns the first active timer; these tests expect at most one animation at a time.
    ManualTimer* activeTimer() const {
        for (ManualTimer* timer : timers) {
            if (timer->isActive()) {
                return timer;
            }
        }
        return nullptr;
    }
    // Ticks whichever animation runs at `seconds` on the clock.
    void tickAt(double seconds) {
        // The clock is set to an absolute time, not moved by a step; the fixture starts at 100.
        now = seconds;
        if (ManualTimer* timer = activeTimer()) {
            timer->tick();
        }
    }
};

TEST(PermissionOverlayController, PresentWithoutSourceShowsTheCardInPlace) {
    // An empty QRectF counts the same as no source: neither starts a flight.
    for (const std::optional<QRectF>& from : {std::optional<QRectF>(), std::optional<QRectF>(QRectF())}) {
        ControllerFixture f;
        f.controller->present(from, f.settings, f.visible);
        EXPECT_FALSE(f.controller->isLaunching());
        EXPECT_EQ(f.log->frame, f.target);
        EXPECT_EQ(f.log->alpha, 1);
        EXPECT_TRUE(f.log->visible);
        EXPECT_EQ(f.activeTimer(), nullptr);
    }
}

TEST(PermissionOverlayController, FlightFollowsTheSpringAndEndsOnTheMovedWindow) {
    ControllerFixture f;
    const QRectF from(20, 30, 100, 40);
    f.controller->present(from, f.settings, f.visible);
    ASSERT_TRUE(f.controller->isLaunching());
    EXPECT_EQ(f.log->frame, from);
    // The flight starts at alpha 0.82 and rises as 0.82 + 0.18 × progress, so at 0.1 s it is 0.82
    // + 0.18 × 0.418.
    EXPECT_DOUBLE_EQ(f.log->alpha, 0.82);
    ASSERT_NE(f.activeTimer(), nullptr);
    EXPECT_DOUBLE_EQ(f.activeTimer()->interval(), 1.0 / 60);

    f.tickAt(100.1);
    EXPECT_NEAR(f.log->alpha, 0.82 + 0.18 * 0.418, 0.001);
    const QRectF midway = PermissionOverlayController::curvedFrame(from, f.target, 0.41777);
    EXPECT_NEAR(f.log->frame.x(), midway.x(), 0.1);
    EXPECT_NEAR(f.log->frame.y(), midway.y(), 0.1);

    // The window moves during the flight: only the end moves.
    const QRectF beforeMove = f.log->frame;
    // During the flight a move only changes the flight's end, not the current frame.
    f.controller->updatePosition({300, 75, 715, 600}, f.visible);
    EXPECT_EQ(f.log->frame, beforeMove);
    // A late tick jumps to where the time says, then the flight ends on the new place.
    f.tickAt(100.3);
    EXPECT_NEAR(f.log->alpha, 0.82 + 0.18 * 0.927, 0.001);
    // By 0.47 s the flight is over, and it lands on the moved window: 300 + 87.5 = 387.5.
    f.tickAt(100.47);
    EXPECT_FALSE(f.controller->isLaunching());
    EXPECT_EQ(f.log->frame, QRectF(387.5, 525, 540, 136));
    EXPECT_EQ(f.log->alpha, 1);
    EXPECT_EQ(f.activeTimer(), nullptr);

    // After the flight the card follows at once.
    f.controller->updatePosition({0, 75, 715, 600}, f.visible);
    EXPECT_EQ(f.log->frame, QRectF(87.5, 525, 540, 136));
}

TEST(PermissionOverlayController, TheCardIsAsTallAsItsContent) {
    test::testApplication();
    auto log = std::make_shared<OverlaySurfaceLog>();
    log->contentHeight = 76;
    auto controller = PermissionOverlayController::create(
        std::make_unique<FakeOverlaySurface>(log), [] { return 100.0; },
        [] { return std::make_unique<ManualTimer>(); });
    controller->present(std::nullopt, {100, 75, 715, 600}, {0, 0, 1440, 875});
    // Still its bottom edge 14 above the settings window's bottom edge.
    EXPECT_EQ(log->frame, QRectF(187.5, 675 - 14 - 76, 540, 76));
}

TEST(PermissionOverlayController, FadeOutHidesAndComesBackWithoutAFlight) {
    ControllerFixture f;
    f.controller->present(std::nullopt, f.settings, f.visible);
    f.controller->fadeOut(false);
    f.tickAt(100.04);
    // The fade started at 100, so 0.04 s in gives 0.75² = 0.5625.
    EXPECT_NEAR(f.log->alpha, 0.5625, 1e-6);
    f.tickAt(100.08);
    EXPECT_NEAR(f.log->alpha, 0.25, 1e-6);
    f.tickAt(100.2);
    EXPECT_FALSE(f.log->visible);
    EXPECT_EQ(f.log->alpha, 0);
    EXPECT_FALSE(f.log->destroyed);

    // Hidden already: a second fade is immediate.
    f.controller->fadeOut(false);
    EXPECT_EQ(f.activeTimer(), nullptr);

    // A position update after a fade shows the card again, in place and at full alpha, without a
    // flight.
    f.controller->updatePosition(f.settings, f.visible);
    EXPECT_TRUE(f.log->visible);
    EXPECT_EQ(f.log->alpha, 1);
    EXPECT_EQ(f.log->frame, f.target);
}

TEST(PermissionOverlayController, ClosingFadeOutlivesItsOwner) {
    test::testApplication();
    ControllerFixture f;
    const QRectF from(20, 30, 100, 40);
    f.controller->present(from, f.settings, f.visible);
    f.tickAt(100.1);
    const double alphaAtDismiss = f.log->alpha;
    std::weak_ptr<PermissionOverlayController> weak = f.controller;
    // close ends the flight and starts a fade from the current alpha. The controller keeps itself
    // alive through the fade even after its owner resets it.
    f.controller->close();
    f.controller.reset();
    ASSERT_FALSE(weak.expired());
    EXPECT_FALSE(weak.lock()->isLaunching());
    // The fade starts from the alpha the flight had reached.
    f.tickAt(100.18);
    // 0.08 s after close, the fade is at 0.25 of the alpha reached at dismiss.
    EXPECT_NEAR(f.log->alpha, alphaAtDismiss * 0.25, 1e-6);
    f.tickAt(100.3);
    EXPECT_TRUE(f.log->destroyed);
    EXPECT_TRUE(weak.lock()->isClosed());
    // Only after posted events run is the controller released, and the weak pointer then expires.
    QCoreApplication::processEvents();
    EXPECT_TRUE(weak.expired());
}

TEST(PermissionOverlayController, CloseOfAHiddenCardIsImmediate) {
    ControllerFixture f;
    // A card never shown closes at once: alpha 0, surface destroyed, controller closed.
    f.controller->close();
    EXPECT_TRUE(f.log->destroyed);
    EXPECT_TRUE(f.controller->isClosed());
    EXPECT_EQ(f.log->alpha, 0);
    // Without a window nothing happens any more.
    f.controller->present(std::nullopt, f.settings, f.visible);
    f.controller->updatePosition(f.settings, f.visible);
    EXPECT_FALSE(f.log->visible);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
