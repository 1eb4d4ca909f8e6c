#include "app/shell/DockIconPolicy.h"
#include "app/shell/FakeWindowSystem.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::FakeWindowSystem;
using Window = WindowSystem::Window;

TEST(DockIconPolicyTest, HidingKeepsTheSettingsWindowInFrontAndRestoresTheOrder) {
    FakeWindowSystem windows;
    DockIconPolicy policy(windows);
    Window main = windows.add(QStringLiteral("Parlo Radoz"));
    Window settings = windows.add(QStringLiteral("Ajustes do Parlo Radoz"));
    Window other = windows.add(QStringLiteral("About"));
    windows.setFrontToBack({main, other, settings});
    windows.setKey(main);

    policy.apply(true);
    EXPECT_EQ(windows.hiddenFromTaskbar, std::vector<bool>{true});
    EXPECT_EQ(windows.key(), settings) << "the Settings window wins over the key window";

    // Something reorders our windows after the switch (the window manager, say).
    windows.setFrontToBack({other, main, settings});
    windows.runDeferred(0);
    EXPECT_EQ(windows.key(), settings);
    windows.runDeferred(DockIconPolicy::kRestoreDelayMs);
    EXPECT_EQ(windows.stack(), (std::vector<Window>{settings, main, other}))
        << "the target first, then the others in their order from before the switch";
    EXPECT_EQ(windows.key(), settings);
}

TEST(DockIconPolicyTest, APreferredWindowGoesFirstEvenWhenBehind) {
    FakeWindowSystem windows;
    DockIconPolicy policy(windows);
    Window main = windows.add(QStringLiteral("Parlo Radoz"));
    Window settings = windows.add(QStringLiteral("Parlo Radoz Settings"));
    windows.setFrontToBack({main, settings});
    EXPECT_EQ(policy.orderedVisibleWindows(settings), (std::vector<Window>{settings, main}));
}

TEST(DockIconPolicyTest, MinimisedWindowsAreNeverReorderedOrRestored) {
    FakeWindowSystem windows;
    DockIconPolicy policy(windows);
    Window main = windows.add(QStringLiteral("Parlo Radoz"), true, true);
    Window settings = windows.add(QStringLiteral("Parlo Radoz Settings"));
    windows.setFrontToBack({main, settings});
    policy.apply(false);
    windows.runDeferred(0);
    windows.runDeferred(DockIconPolicy::kRestoreDelayMs);
    EXPECT_TRUE(windows.state(main).minimized);
    EXPECT_EQ(windows.deminiaturized, 0);
    EXPECT_EQ(windows.key(), settings);
    EXPECT_EQ(policy.orderedVisibleWindows(nullptr), std::vector<Window>{settings});
}

TEST(DockIconPolicyTest, WithoutAWayBackHidingCountsAsShowing) {
    FakeWindowSystem windows;
    windows.hidingPossible = false;
    DockIconPolicy policy(windows);
    EXPECT_FALSE(policy.canHide());
    policy.apply(true);
    EXPECT_EQ(windows.hiddenFromTaskbar, std::vector<bool>{false});
    EXPECT_EQ(DockIconPolicy::hidingUnavailableReason(AppLanguage::spanish),
              QString::fromUtf8("Ocultar de la barra de tareas requiere un escritorio X11 con bandeja."));
}

TEST(DockIconPolicyTest, NoWindowAtAllStillSwitchesAndActivates) {
    FakeWindowSystem windows;
    DockIconPolicy policy(windows);
    policy.apply(true);
    windows.runDeferred(0);
    windows.runDeferred(DockIconPolicy::kRestoreDelayMs);
    EXPECT_EQ(windows.hiddenFromTaskbar, std::vector<bool>{true});
    EXPECT_EQ(windows.activations, 3);
    EXPECT_EQ(windows.key(), nullptr);
}

TEST(DockIconPolicyTest, AWindowClosedBeforeTheRestoreStaysWhereItIs) {
    FakeWindowSystem windows;
    DockIconPolicy policy(windows);
    Window main = windows.add(QStringLiteral("Parlo Radoz"));
    Window settings = windows.add(QStringLiteral("Parlo Radoz Settings"));
    Window other = windows.add(QStringLiteral("Other"));
    windows.setFrontToBack({other, main, settings});
    policy.apply(true, main);
    windows.state(other).visible = false;
    windows.runDeferred(DockIconPolicy::kRestoreDelayMs);
    EXPECT_EQ(windows.key(), main);
    EXPECT_EQ(windows.stack(), (std::vector<Window>{main, settings, other}));
}

TEST(DockIconPolicyTest, ATargetClosedBeforeTheDeferredStepsIsNotShownAgain) {
    FakeWindowSystem windows;
    DockIconPolicy policy(windows);
    Window main = windows.add(QStringLiteral("Parlo Radoz"));
    policy.apply(false);
    windows.state(main).visible = false;
    windows.runDeferred(0);
    windows.runDeferred(DockIconPolicy::kRestoreDelayMs);
    EXPECT_FALSE(windows.state(main).visible);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
