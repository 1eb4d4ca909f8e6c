/*
 * Checks the geometry used by the permission card with plain values. PermissionOverlayPlacement
 * places the card over the lower part of the settings window and keeps it inside the visible
 * screen area. The controller's launch spring, fade curve and curved flight path are checked at
 * sample points. SettingsWindowLocator picks the screen a window lies on, picks which window of
 * the active settings program to follow, and knows which program names are settings programs.
 */
#include "app/permission/PermissionOverlayController.h"
#include "app/permission/PermissionOverlayPlacement.h"
#include "app/permission/SettingsWindowLocator.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Compares rectangles field by field within a tolerance, since the spring and curve results are
// not exact.
void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// The same rectangle with y growing upwards from the bottom edge of `area` (and back).
QRectF flipped(const QRectF& rect, const QRectF& area) {
    // Mirrors y inside `area`: y' = top + bottom − rect.bottom. Applying it twice gives back the
    // input.
    return {rect.x(), area.top() + area.bottom() - rect.bottom(), rect.width(), rect.height()};
}

TEST(PermissionOverlayPlacement, PlacesTheCardOverTheLowerPartOfTheWindow) {
    struct Case {
        const char* name;
        QRectF settings;
        QRectF visible;
        QRectF expected;
    };
    // The card is 540 wide if the window allows it, with 360 as the minimum, centred on the
    // window, its bottom 14 above the window's bottom, and then clamped 16 inside the visible
    // area. Example, right edge: centred x = 1200 + 80 = 1280, clamped to 1440 − 16 − 540 = 884.
    // Low screen: 600 − 14 − 136 = 450, clamped to 180 − 16 − 136 = 28.
    const Case cases[] = {
        {"centred, bottom edge 14 above the window's",
         {100, 75, 715, 600},
         {0, 0, 1440, 875},
         {187.5, 525, 540, 136}},
        {"window 380 wide: the minimum width, not 348",
         {100, 75, 380, 600},
         {0, 0, 1440, 875},
         {110, 525, 360, 136}},
        {"wide window: the preferred width", {0, 0, 1400, 800}, {0, 0, 1440, 875}, {430, 650, 540, 136}},
        {"pushed inside the screen's right edge",
         {1200, 75, 700, 600},
         {0, 0, 1440, 875},
         {884, 525, 540, 136}},
        {"pushed inside the screen's left edge",
         {-300, 75, 700, 600},
         {0, 0, 1440, 875},
         {16, 525, 540, 136}},
        {"narrow screen: 16 from its left edge", {0, 75, 715, 600}, {50, 0, 380, 875}, {66, 525, 360, 136}},
        {"low screen: 16 above its bottom edge",
         {100, 0, 715, 600},
         {0, 30, 1440, 150},
         {187.5, 28, 540, 136}},
        {"window bottom off screen: 16 above the screen's bottom",
         {100, 600, 715, 600},
         {0, 0, 1440, 875},
         {187.5, 723, 540, 136}},
        {"window top above the screen: 16 below its top",
         {100, -500, 715, 520},
         {0, 40, 1440, 875},
         {187.5, 56, 540, 136}},
    };
    const PermissionOverlayPlacement placement;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(placement.frame(c.settings, c.visible), c.expected);
    }
    // The usual example with y growing upwards: S = (100, 200, 715 x 600) on V = (0, 0, 1440 x 875)
    // gives (187.5, 214, 540 x 136); turned into our coordinates it is the first case above.
    const QRectF visible(0, 0, 1440, 875);
    // Flipping in, placing and flipping back must give the y-up result. (100, 200, 715 × 600)
    // flipped on a height of 875 is (100, 75, …), the first case.
    expectRect(flipped(placement.frame(flipped({100, 200, 715, 600}, visible), visible), visible),
               {187.5, 214, 540, 136});
}

TEST(PermissionOverlayController, LaunchSpringAndFade) {
    struct Case {
        double seconds;
        double progress;
    };
    // The spring is clamped: negative and zero times give 0, and a long time gives exactly 1.
    for (const Case& c :
         {Case{-1, 0}, Case{0, 0}, Case{0.1, 0.418}, Case{0.2, 0.778}, Case{0.3, 0.927}, Case{10, 1}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_NEAR(PermissionOverlayController::launchProgress(c.seconds), c.progress, 0.001);
    }
    // The sample points match start × (1 − t / 0.16)²: 0.75² = 0.5625 at 0.04, and 0.5² = 0.25 at
    // 0.08, scaled by the start alpha 0.8 to give 0.2. Later times give 0.
    EXPECT_DOUBLE_EQ(PermissionOverlayController::fadeAlpha(1, 0), 1);
    EXPECT_DOUBLE_EQ(PermissionOverlayController::fadeAlpha(1, 0.04), 0.5625);
    EXPECT_DOUBLE_EQ(PermissionOverlayController::fadeAlpha(1, 0.08), 0.25);
    EXPECT_DOUBLE_EQ(PermissionOverlayController::fadeAlpha(0.8, 0.08), 0.2);
    EXPECT_DOUBLE_EQ(PermissionOverlayController::fadeAlpha(1, 0.5), 0);
}

TEST(PermissionOverlayController, CurvedFrameBowsUpwards) {
    const QRectF from(0, 0, 100, 40);
    const QRectF to(400, 300, 540, 136);
    expectRect(PermissionOverlayController::curvedFrame(from, to, 0.5), {200, 27.45, 320, 88});
    // Mirrored, the path is the one drawn with y growing upwards: (200, 272.55, 320 x 88).
    const QRectF axis(0, 0, 0, 0);
    expectRect(
        flipped(PermissionOverlayController::curvedFrame(flipped(from, axis), flipped(to, axis), 0.5), axis),
        {200, 272.55, 320, 88});
    expectRect(PermissionOverlayController::curvedFrame(from, to, 0), from);
    expectRect(PermissionOverlayController::curvedFrame(from, to, 1), to);
    // Close ends: the lift is at least 24 above the higher centre.
    const QRectF near = PermissionOverlayController::curvedFrame({0, 100, 10, 10}, {10, 100, 10, 10}, 0.5);
    // Both centres sit at y 105; at the half the card is 12 above, which is half of the 24 lift.
    EXPECT_NEAR(near.center().y(), 105 - 12, 0.01);
}

X11WindowList::Window window(const char* name, QRectF frame, bool isNormal = true, std::uint32_t id = 1) {
    // The name fills both name fields of the window entry; the frame is in screen coordinates.
    return {id, QString::fromLatin1(name), QString::fromLatin1(name), isNormal, frame};
}

TEST(SettingsWindowLocator, SnapshotTakesTheScreenWithTheLargestOverlap) {
    const std::vector<SettingsWindowLocator::ScreenArea> screens = {
        {{0, 0, 1440, 900}, {0, 30, 1440, 870}},
        {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1040}},
    };
    struct Case {
        const char* name;
        QRectF frame;
        QRectF visible;
    };
    // Overlap decides. In the tie both parts are 300 × 500, so the first listed screen wins. A
    // window on no screen takes the first screen's visible area.
    const Case cases[] = {
        {"on the first", {100, 50, 700, 500}, {0, 30, 1440, 870}},
        {"mostly on the second", {1300, 50, 700, 500}, {1440, 0, 1920, 1040}},
        {"a tie: the first listed", {1140, 50, 600, 500}, {0, 30, 1440, 870}},
        {"on none: the first screen's area", {5000, 50, 700, 500}, {0, 30, 1440, 870}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsWindowSnapshot snapshot = SettingsWindowLocator::snapshotOnScreens(c.frame, screens);
        EXPECT_EQ(snapshot.frame, c.frame);
        EXPECT_EQ(snapshot.visibleFrame, c.visible);
    }
    // With no screens at all, the visible area is the window's own size placed at the origin.
    EXPECT_EQ(SettingsWindowLocator::snapshotOnScreens({5, 6, 700, 500}, {}).visibleFrame,
              QRectF(0, 0, 700, 500));
}

TEST(SettingsWindowLocator, FrontmostWindowRules) {
    const std::vector<SettingsWindowLocator::ScreenArea> screens = {{{0, 0, 1280, 800}, {0, 0, 1280, 770}}};
    const auto pavucontrol = window("pavucontrol", {10, 10, 600, 400}, true, 7);
    const auto frontmost = [&](std::optional<X11WindowList::Window> active,
                               std::vector<X11WindowList::Window> list) {
        // The active window only qualifies the program; the frame returned comes from the list,
        // and the visible area from the screen.
        return SettingsWindowLocator::frontmostWindow(active, list, screens);
    };
    // Another program in front, or no active window: nothing.
    EXPECT_EQ(frontmost(window("xterm", {0, 0, 800, 600}), {pavucontrol}), std::nullopt);
    EXPECT_EQ(frontmost(std::nullopt, {pavucontrol}), std::nullopt);

    struct Case {
        const char* name;
        std::vector<X11WindowList::Window> list;
        std::optional<QRectF> expected;
    };
    // Only normal windows of the same program count. They must be wider than 320 and taller than
    // 240, and the largest area wins, an earlier entry winning equal areas (500 × 400 and 400 ×
    // 500 both give 200000).
    const Case cases[] = {
        {"the largest window",
         {window("pavucontrol", {0, 0, 400, 300}), window("pavucontrol", {50, 50, 700, 500})},
         QRectF(50, 50, 700, 500)},
        {"equal areas: the frontmost",
         {window("pavucontrol", {0, 0, 500, 400}), window("pavucontrol", {9, 9, 400, 500})},
         QRectF(0, 0, 500, 400)},
        {"exactly 320 wide or 240 high: ignored",
         {window("pavucontrol", {0, 0, 320, 700}), window("pavucontrol", {0, 0, 700, 240})},
         std::nullopt},
        {"just above both limits", {window("pavucontrol", {0, 0, 321, 241})}, QRectF(0, 0, 321, 241)},
        {"dialogs and other programs' windows are skipped",
         {window("pavucontrol", {0, 0, 900, 700}, false), window("xterm", {0, 0, 1000, 700}),
          window("pavucontrol", {3, 4, 500, 400})},
         QRectF(3, 4, 500, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = frontmost(pavucontrol, c.list);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->frame, *c.expected);
            EXPECT_EQ(found->visibleFrame, QRectF(0, 0, 1280, 770));
        }
    }
}

TEST(SettingsWindowLocator, KnowsTheThreeSettingsPrograms) {
    // Matching is by exact name: a longer name that only starts with a known program gives
    // nullopt.
    EXPECT_EQ(SettingsWindowLocator::settingsProgram({1, "pavucontrol", "Pavucontrol", true, {}}),
              "pavucontrol");
    EXPECT_EQ(
        SettingsWindowLocator::settingsProgram({1, "gnome-control-center", "Gnome-control-center", true, {}}),
        "gnome-control-center");
    EXPECT_EQ(SettingsWindowLocator::settingsProgram({1, "systemsettings", "systemsettings", true, {}}),
              "systemsettings");
    EXPECT_EQ(SettingsWindowLocator::settingsProgram({1, "pavucontrol-qt", "pavucontrol-qt", true, {}}),
              std::nullopt);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
