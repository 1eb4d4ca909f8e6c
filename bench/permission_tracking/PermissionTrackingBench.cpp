// Our CPU while the permission assistant tracks a sound settings window among 30 other windows
// on a private X server, against the same process with its event loop idle in the same run.
#include "support/TempDir.h"
#include "support/X11StandInWindow.h"
#include "support/XvfbDisplay.h"
#include "ui/permission/PermissionAssistantFactory.h"

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `seconds` and gives the share of one core the process used meanwhile.
double cpuShareWhileRunning(double seconds) {
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    return (processCpuSeconds() - cpuBefore) / wall;
}

} // namespace

int main() {
    constexpr double kSeconds = 20;
    constexpr int kOtherWindows = 30;
    constexpr double kTargetShare = 0.01;

    std::string error;
    auto display = vz::test::XvfbDisplay::start(error);
    if (!display) {
        std::fprintf(stderr, "bench_permission_tracking: %s\n", error.c_str());
        return 1;
    }
    ::setenv("DISPLAY", display->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "bench_permission_tracking";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    vz::test::TempDir programs("vz-bench-settings");
    const std::filesystem::path program = programs / "pavucontrol";
    vz::test::writeFile(program, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    std::vector<std::unique_ptr<vz::test::X11StandInWindow>> others;
    for (int i = 0; i < kOtherWindows; ++i) {
        others.push_back(std::make_unique<vz::test::X11StandInWindow>(
            "xterm", QRect(20 + 20 * (i % 10), 20 + 30 * (i / 10), 400, 300)));
    }
    vz::test::X11StandInWindow settings("pavucontrol", QRect(200, 100, 715, 600));
    settings.activate();

    auto assistant = vz::PermissionAssistantFactory::make(
        {std::vector<QString>{QString::fromStdString(programs.path().string())}, {}});

    // Reference first: the same process, windows and connections, nothing tracked.
    const double idleShare = cpuShareWhileRunning(kSeconds);
    assistant->present(vz::PermissionPanel::microphone, QRect(10, 10, 80, 30));
    const double trackingShare = cpuShareWhileRunning(kSeconds);
    const bool tracked = assistant->isTracking();
    assistant->dismiss();

    std::printf("%d other windows, %.0f s each; still tracking at the end: %s\n", kOtherWindows, kSeconds,
                tracked ? "yes" : "no");
    std::printf(
        "BENCH permission_tracking_cpu_share ours=%.3f%% ref=%.3f%% ratio=%.2f target=<=%.0f%% met=%s\n",
        trackingShare * 100, idleShare * 100, idleShare > 0 ? trackingShare / idleShare : 0.0,
        kTargetShare * 100, tracked && trackingShare <= kTargetShare ? "yes" : "no");
    return 0;
}
