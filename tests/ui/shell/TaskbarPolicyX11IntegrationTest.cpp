// The taskbar policy on a private X display with a window manager and a stand-in tray host on a
// private session bus: our windows leave the taskbar, later windows too, and the front-to-back
// order survives the switch.
#include "app/shell/DockIconPolicy.h"
#include "support/PrivateSessionBus.h"
#include "support/StandInTrayHost.h"
#include "support/X11Probe.h"
#include "support/TestApplication.h"
#include "ui/shell/QtWindowSystem.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

TEST(TaskbarPolicyX11IntegrationTest, HidingMarksEveryWindowAndKeepsTheOrder) {
    std::string error;
    const auto bus = test::PrivateSessionBus::start(error);
    ASSERT_TRUE(bus) << error;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    test::testApplication<QApplication>({.display = test::TestApplicationOptions::Display::privateX11});
    // Qt looks for a tray once per process, on first use: the host is there before that.
    test::StandInTrayHost trayHost(bus->address());
    ASSERT_TRUE(trayHost.isServing());
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    auto probe = test::X11Probe::connect(qgetenv("DISPLAY").toStdString());
    ASSERT_TRUE(probe);

    // The tray is what makes hiding safe: the way back when the taskbar has no entry.
    QtWindowSystem windows([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    DockIconPolicy policy(windows);
    ASSERT_TRUE(policy.canHide());

    QWidget main;
    main.setWindowTitle(QStringLiteral("Parlo Radoz"));
    main.resize(500, 400);
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Parlo Radoz Settings"));
    settings.resize(300, 300);
    windows.addWindow(main);
    windows.addWindow(settings);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    const auto mainId = static_cast<test::X11Probe::Window>(main.winId());
    const auto settingsId = static_cast<test::X11Probe::Window>(settings.winId());
    settings.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return probe->activeWindow() == settingsId; }, 5000ms));

    policy.apply(true);
    const auto hidden = [&](test::X11Probe::Window w) {
        return probe->hasState(w, "_NET_WM_STATE_SKIP_TASKBAR");
    };
    // Posted after the policy's own deferred steps, so it runs once they have.
    bool restored = false;
    windows.post(DockIconPolicy::kRestoreDelayMs + 1, [&] { restored = true; });
    EXPECT_TRUE(test::waitUntil([&] { return hidden(mainId) && hidden(settingsId); }, 5000ms));
    ASSERT_TRUE(test::waitUntil([&] { return restored; }, 5000ms));
    EXPECT_EQ(probe->activeWindow(), settingsId) << "the Settings window stays active";
    const auto stacking = probe->clientListStacking();
    const auto at = [&](test::X11Probe::Window w) { return std::find(stacking.begin(), stacking.end(), w); };
    ASSERT_NE(at(mainId), stacking.end());
    ASSERT_NE(at(settingsId), stacking.end());
    EXPECT_LT(at(mainId), at(settingsId)) << "Settings stays above the main window";

    // A window shown later leaves the taskbar as well.
    QWidget later;
    later.setWindowTitle(QStringLiteral("Later"));
    later.resize(200, 200);
    later.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
    EXPECT_TRUE(
        test::waitUntil([&] { return hidden(static_cast<test::X11Probe::Window>(later.winId())); }, 5000ms));

    policy.apply(false);
    EXPECT_TRUE(test::waitUntil([&] { return !hidden(mainId) && !hidden(settingsId); }, 5000ms));

    // Minimised, the window still belongs to the window manager: switching the taskbar entry
    // keeps it minimised, and restoring it afterwards works.
    probe->iconify(mainId);
    ASSERT_TRUE(test::waitUntil([&] { return probe->hasState(mainId, "_NET_WM_STATE_HIDDEN"); }, 5000ms));
    policy.apply(true);
    EXPECT_TRUE(test::waitUntil([&] { return hidden(mainId); }, 5000ms));
    EXPECT_TRUE(probe->hasState(mainId, "_NET_WM_STATE_HIDDEN")) << "still minimised, as the manager says";
    policy.apply(false);
    EXPECT_TRUE(test::waitUntil([&] { return !hidden(mainId); }, 5000ms));
    EXPECT_TRUE(probe->hasState(mainId, "_NET_WM_STATE_HIDDEN"));
    // The policy's own deferred steps are over before the user restores the window.
    bool settled = false;
    windows.post(DockIconPolicy::kRestoreDelayMs + 1, [&] { settled = true; });
    ASSERT_TRUE(test::waitUntil([&] { return settled; }, 5000ms));
    windows.deminiaturize(&main);
    windows.makeKeyAndOrderFront(&main);
    EXPECT_TRUE(test::waitUntil([&] { return !probe->hasState(mainId, "_NET_WM_STATE_HIDDEN"); }, 5000ms));
    EXPECT_TRUE(test::waitUntil([&] { return probe->activeWindow() == mainId; }, 5000ms));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
