// The real program on a private X display with a window manager: a second launch hands over to
// the first and ends, and the first's main window becomes the active window; a second launch that
// the first leaves unanswered says so and can be quit.
#include "support/ReadyLineChild.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/X11Probe.h"
#include "support/X11StandInWindow.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::waitUntil;
using namespace std::chrono_literals;

// The launch's exit code once it ended within `limit`, else -1 (a signal, or still running: the
// child's owner ends it). The child keeps how it ended, so it is not waited for again.
int exitStatus(test::ReadyLineChild& child, std::chrono::milliseconds limit) {
    const std::optional<int> status = child.waitForExit(limit);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::string fileText(const fs::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// What the first instance logs for each request it serves.
constexpr const char* kPresentLine = "a later launch asked for the main window";

class SingleInstanceX11IntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        display = test::XvfbDisplay::start(error);
        ASSERT_TRUE(display) << error;
        probe = test::X11Probe::connect(display->display());
        ASSERT_TRUE(probe);
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        environment = {
            {"DISPLAY", display->display()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"HOME", home.path().string()},
            {"XDG_RUNTIME_DIR", (home / "runtime").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            // No sound server and no session bus: the program must start without both.
            {"PULSE_SERVER", "unix:" + (home / "no-pulse").string()},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string()},
            {"LANGUAGE", "en"},
        };
    }

    // `log` names a file in the home that gets the launch's standard error.
    std::unique_ptr<test::ReadyLineChild> launch(std::map<std::string, std::string> extra = {},
                                                 const std::string& log = {}) {
        auto env = environment;
        for (auto& [name, value] : extra) {
            env.insert_or_assign(name, std::move(value));
        }
        std::string error;
        auto child = test::ReadyLineChild::spawn({VZ_APP_EXECUTABLE}, env, error,
                                                 log.empty() ? std::string() : (home / log).string());
        EXPECT_TRUE(child) << error;
        return child;
    }

    test::X11Probe::Window waitForMainWindow() {
        test::X11Probe::Window window = 0;
        waitUntil([&] { return (window = probe->findClient("Parlo Radoz")) != 0; }, 20s);
        return window;
    }

    fs::path socketPath() const { return home / "runtime" / "vuzadadoze.socket"; }

    // A first instance that holds the lock but answers nothing, as `kill -STOP` leaves it; its
    // standard error goes to first.log.
    std::unique_ptr<test::ReadyLineChild> stoppedFirst() {
        auto first = launch({}, "first.log");
        EXPECT_TRUE(first);
        EXPECT_NE(first ? waitForMainWindow() : 0u, 0u) << "the first launch shows its main window";
        if (!first || ::kill(first->pid(), SIGSTOP) != 0 ||
            !waitUntil([&] { return first->stopped(); }, 10s)) {
            ADD_FAILURE() << "the first instance could not be stopped";
            return nullptr;
        }
        return first;
    }

    // A launch made now hands over to the first, which logs it: once the first has logged
    // `served` requests in all, every request queued before this launch's has been served too.
    void waitForOneMoreServed(int served) {
        auto next = launch();
        ASSERT_TRUE(next);
        EXPECT_EQ(exitStatus(*next, 20s), 0);
        EXPECT_TRUE(waitUntil(
            [&] { return occurrences(fileText(home / "first.log"), kPresentLine) >= served; }, 10s));
        EXPECT_EQ(occurrences(fileText(home / "first.log"), kPresentLine), served)
            << fileText(home / "first.log");
    }

    // A short wait before the later launch says the first is not responding.
    const std::map<std::string, std::string> kShortWait{{"VZ_NOT_ANSWERING_AFTER_MS", "2000"}};

    test::TempDir home{"vz-single-instance"};
    std::unique_ptr<test::XvfbDisplay> display;
    std::unique_ptr<test::X11Probe> probe;
    std::map<std::string, std::string> environment;
};

TEST_F(SingleInstanceX11IntegrationTest, ASecondLaunchBringsBackTheFirstsWindow) {
    // Minimised by the user, or closed from the title bar: with no tray on this desktop a close
    // leaves the window in the taskbar too.
    struct Row {
        const char* name;
        void (test::X11Probe::*leave)(test::X11Probe::Window);
    };
    const Row rows[] = {
        {"minimised", &test::X11Probe::iconify},
        {"closed", &test::X11Probe::sendDeleteWindow},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto first = launch();
        ASSERT_TRUE(first);
        const auto mainWindow = waitForMainWindow();
        ASSERT_NE(mainWindow, 0u) << "the first launch shows its main window";

        struct stat info {};
        ASSERT_EQ(::stat(socketPath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        // The window is hidden and another program's window has the focus (the window manager may
        // leave it on a hidden window when there is no other). The first instance brings its
        // window forward once more just after it first appears, which can undo a request sent
        // before: both are asked for again until they hold together.
        ::setenv("DISPLAY", display->display().c_str(), 1);
        test::X11StandInWindow other("other-program", QRect(40, 40, 300, 200));
        const auto hidden = [&] {
            return probe->hasState(mainWindow, "_NET_WM_STATE_HIDDEN") && probe->wmState(mainWindow) == 3;
        };
        ASSERT_TRUE(waitUntil(
            [&] {
                if (!hidden()) {
                    ((*probe).*row.leave)(mainWindow);
                    probe->syncWithWindowManager(2s);
                }
                if (probe->activeWindow() != other.id()) {
                    other.activate();
                    probe->syncWithWindowManager(2s);
                }
                return hidden() && probe->activeWindow() == other.id();
            },
            15s));

        auto second = launch({{"DESKTOP_STARTUP_ID", "vz-test-token_TIME0"}});
        ASSERT_TRUE(second);
        EXPECT_EQ(exitStatus(*second, 15s), 0);

        EXPECT_TRUE(waitUntil([&] { return probe->activeWindow() == mainWindow; }, 10s))
            << "active window: " << probe->activeWindow() << ", main window: " << mainWindow;
        EXPECT_FALSE(probe->hasState(mainWindow, "_NET_WM_STATE_HIDDEN"));
        EXPECT_EQ(probe->wmState(mainWindow), 1u);
        EXPECT_EQ(::kill(first->pid(), 0), 0) << "the first instance keeps running";

        // The next row's first launch must find no instance serving.
        first.reset();
        EXPECT_TRUE(waitUntil([&] { return probe->findClient("Parlo Radoz") == 0; }, 10s));
    }
}

TEST_F(SingleInstanceX11IntegrationTest, ASecondLaunchHandsOverBeforeOpeningAnyDisplay) {
    auto first = launch();
    ASSERT_TRUE(first);
    ASSERT_NE(waitForMainWindow(), 0u);

    // A display nobody serves: a launch that got as far as starting its toolkit would fail on it.
    auto second = launch({{"DISPLAY", ":9999"}, {"DESKTOP_STARTUP_ID", "vz-test-token_TIME0"}});
    ASSERT_TRUE(second);
    EXPECT_EQ(exitStatus(*second, 15s), 0);
    EXPECT_EQ(::kill(first->pid(), 0), 0) << "the first instance keeps running";
}

TEST_F(SingleInstanceX11IntegrationTest, AKilledInstancesSocketDoesNotBlock) {
    auto first = launch();
    ASSERT_TRUE(first);
    ASSERT_NE(waitForMainWindow(), 0u);
    ::kill(first->pid(), SIGKILL);
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return probe->findClient("Parlo Radoz") == 0; }, 10s));
    ASSERT_TRUE(fs::exists(socketPath())) << "the dead instance left its socket behind";

    auto replacement = launch();
    ASSERT_TRUE(replacement);
    const auto window = waitForMainWindow();
    ASSERT_NE(window, 0u) << "the new launch runs instead of handing over to nobody";

    auto second = launch();
    ASSERT_TRUE(second);
    EXPECT_EQ(exitStatus(*second, 15s), 0);
}

TEST_F(SingleInstanceX11IntegrationTest, LaunchesStartedTogetherSettleOnOneInstance) {
    std::vector<std::unique_ptr<test::ReadyLineChild>> launches;
    for (int i = 0; i < 3; ++i) {
        launches.push_back(launch());
        ASSERT_TRUE(launches.back());
    }
    ASSERT_NE(waitForMainWindow(), 0u);

    // Every launch but one hands over and ends; the one left runs the only main window.
    const auto ended = [&] {
        return std::count_if(launches.begin(), launches.end(),
                             [](const auto& child) { return !child->running(); });
    };
    waitUntil([&] { return ended() >= 2; }, 20s);
    EXPECT_EQ(ended(), 2);
    for (auto& child : launches) {
        if (!child->running()) {
            EXPECT_EQ(exitStatus(*child, 0ms), 0);
        }
    }
    int mainWindows = 0;
    for (const auto window : probe->clientListStacking()) {
        mainWindows += probe->title(window) == "Parlo Radoz" ? 1 : 0;
    }
    EXPECT_EQ(mainWindows, 1);
}

TEST_F(SingleInstanceX11IntegrationTest, ALaterLaunchSaysTheFirstIsNotRespondingAndQuitsWhenAsked) {
    auto first = stoppedFirst();
    ASSERT_TRUE(first);

    // Escape, or a close from the title bar, quits this launch; Keep Waiting (the default button)
    // waits on, and the alert asks again when the first stays silent as long once more. The alert
    // speaks the user's language. It is the answer to the launch, so it takes the keyboard also when
    // the launch was made from another program, as from a terminal.
    enum class Answer { escape, close, keepWaitingThenEscape };
    struct Row {
        const char* name;
        const char* language;
        const char* title;
        Answer answer;
        int alerts;
        bool fromAnotherProgram;
    };
    const Row rows[] = {
        {"English, from another program, Escape", "en", "Parlo Radoz Is Not Responding", Answer::escape, 1,
         true},
        {"Spanish, closed", "es", "Parlo Radoz no responde", Answer::close, 1, false},
        {"Portuguese, from another program, Keep Waiting, then Escape", "pt_BR",
         "O Parlo Radoz não está respondendo", Answer::keepWaitingThenEscape, 2, true},
    };
    ::setenv("DISPLAY", display->display().c_str(), 1);
    test::X11StandInWindow terminal("terminal", QRect(700, 60, 400, 300));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.fromAnotherProgram) {
            ASSERT_TRUE(waitUntil(
                [&] {
                    terminal.activate();
                    return probe->syncWithWindowManager(2s) && probe->activeWindow() == terminal.id();
                },
                15s));
        }
        auto env = kShortWait;
        env["LANGUAGE"] = row.language;
        const std::string log = std::string("later-") + row.language + ".log";
        auto later = launch(env, log);
        ASSERT_TRUE(later);
        test::X11Probe::Window alert = 0;
        const auto alertHoldsTheKeyboard = [&] {
            return waitUntil(
                [&] {
                    alert = probe->findClient(row.title);
                    return alert != 0 && probe->activeWindow() == alert;
                },
                30s);
        };
        ASSERT_TRUE(alertHoldsTheKeyboard()) << "log: " << fileText(home / log);
        EXPECT_TRUE(later->running());

        switch (row.answer) {
        case Answer::escape:
            ASSERT_TRUE(probe->pressKey(probe->keycode(0xff1b)));
            break;
        case Answer::close:
            probe->sendDeleteWindow(alert);
            break;
        case Answer::keepWaitingThenEscape:
            ASSERT_TRUE(probe->pressKey(probe->keycode(0xff0d)));
            ASSERT_TRUE(waitUntil([&] { return probe->findClient(row.title) == 0; }, 10s));
            EXPECT_TRUE(later->running()) << "the launch waits on";
            ASSERT_TRUE(alertHoldsTheKeyboard()) << "the alert comes back; log: " << fileText(home / log);
            ASSERT_TRUE(probe->pressKey(probe->keycode(0xff1b)));
            break;
        }
        EXPECT_EQ(exitStatus(*later, 15s), 0);
        EXPECT_EQ(::kill(first->pid(), 0), 0) << "the first instance is left alive";
        EXPECT_TRUE(first->stopped()) << "and as it was";
        const std::string text = fileText(home / log);
        EXPECT_EQ(occurrences(text, "the running instance is not responding"), row.alerts) << text;
        EXPECT_EQ(occurrences(text, "the user keeps waiting"), row.alerts - 1) << text;
        EXPECT_EQ(occurrences(text, "quit by the user"), 1) << text;
    }

    // The first comes back: the requests of the launches that were quit bring nothing forward.
    ASSERT_EQ(::kill(first->pid(), SIGCONT), 0);
    waitForOneMoreServed(1);
}

TEST_F(SingleInstanceX11IntegrationTest, AFirstThatResumesTakesTheWaitingLaunchOverAndComesForwardOnce) {
    auto first = stoppedFirst();
    ASSERT_TRUE(first);
    const auto mainWindow = probe->findClient("Parlo Radoz");

    auto later = launch(kShortWait, "later.log");
    ASSERT_TRUE(later);
    ASSERT_TRUE(waitUntil([&] { return probe->findClient("Parlo Radoz Is Not Responding") != 0; }, 30s))
        << fileText(home / "later.log");

    ASSERT_EQ(::kill(first->pid(), SIGCONT), 0);
    EXPECT_EQ(exitStatus(*later, 20s), 0) << "the launch hands over and ends";
    EXPECT_EQ(probe->findClient("Parlo Radoz Is Not Responding"), 0u);
    EXPECT_TRUE(waitUntil([&] { return probe->activeWindow() == mainWindow; }, 10s))
        << "the first brings its window forward";
    const std::string text = fileText(home / "later.log");
    EXPECT_EQ(occurrences(text, "the running instance answered after"), 1) << text;

    // One request for the launch that waited, whatever the time it waited, then the next one's.
    waitForOneMoreServed(2);
    EXPECT_EQ(::kill(first->pid(), 0), 0) << "the first instance keeps running";
}

TEST_F(SingleInstanceX11IntegrationTest, AFirstThatGoesAwayLeavesTheWaitingLaunchToRunInItsPlace) {
    auto first = stoppedFirst();
    ASSERT_TRUE(first);
    const auto firstWindow = probe->findClient("Parlo Radoz");
    auto later = launch(kShortWait, "later.log");
    ASSERT_TRUE(later);
    ASSERT_TRUE(waitUntil([&] { return probe->findClient("Parlo Radoz Is Not Responding") != 0; }, 30s))
        << fileText(home / "later.log");

    // The user ends the stopped program, as a task manager would.
    ASSERT_EQ(::kill(first->pid(), SIGKILL), 0);
    ASSERT_TRUE(first->waitForExit(10s));
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto mainWindow = probe->findClient("Parlo Radoz");
            return probe->findClient("Parlo Radoz Is Not Responding") == 0 && mainWindow != 0 &&
                   mainWindow != firstWindow;
        },
        30s))
        << "the alert closes and the launch opens its main window; log: " << fileText(home / "later.log");
    EXPECT_TRUE(later->running());
    const std::string text = fileText(home / "later.log");
    EXPECT_EQ(occurrences(text, "this launch is the instance now"), 1) << text;

    // It serves later launches itself.
    auto next = launch();
    ASSERT_TRUE(next);
    EXPECT_EQ(exitStatus(*next, 20s), 0);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
