#include "support/XvfbDisplay.h"

#include <chrono>
#include <thread>

namespace vz::test {

std::unique_ptr<XvfbDisplay> XvfbDisplay::start(std::string& error) {
    // Now and then, on a machine busy starting many tests at once, a window manager never takes
    // its screen; a fresh server and window manager then do.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::unique_ptr<XvfbDisplay> result(new XvfbDisplay());
        result->m_server = ReadyLineChild::start({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24",
                                                  "-nolisten", "tcp", "-nolisten", "unix", "-listen", "unix"},
                                                 {}, std::chrono::seconds(15), error);
        if (!result->m_server) {
            // Older servers refuse "-nolisten unix" together with "-listen unix".
            result->m_server = ReadyLineChild::start(
                {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {},
                std::chrono::seconds(15), error);
            if (!result->m_server) {
                return nullptr;
            }
        }
        result->m_display = ":" + result->m_server->line();
        // Openbox runs its --startup command once it has taken the screen and managed what was
        // there; the command marks the root window, so a window shown after the mark is managed.
        result->m_windowManager = ReadyLineChild::spawn(
            {"openbox", "--sm-disable", "--startup", "xprop -root -f _VZ_WM_READY 32c -set _VZ_WM_READY 1"},
            {{"DISPLAY", result->m_display}}, error);
        if (!result->m_windowManager) {
            return nullptr;
        }
        // On a machine busy starting many tests at once that can take a while.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string answer =
                ReadyLineChild::output({"xprop", "-display", result->m_display, "-root", "_VZ_WM_READY"});
            if (answer.find("= 1") != std::string::npos) {
                return result;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error = "openbox did not take the display";
    }
    return nullptr;
}

} // namespace vz::test
