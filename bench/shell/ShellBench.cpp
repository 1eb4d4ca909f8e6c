// Start-up of the real program on a private X display with a window manager, against a bare Qt
// program in the same run:
//
//   BENCH launch_to_window_ms        start to the first paint of the main window's content, with
//                                    a 10,000-session library; ref: a bare Qt program showing a
//                                    window (start to its first paint); target: <= 1000 ms
//   BENCH second_launch_present_ms   a second start to the first instance's main window being
//                                    active again; ref: a bare Qt program's start to exit;
//                                    target: <= 300 ms
//
// Medians of several runs. The program reports its moments on standard output when
// VZ_REPORT_LAUNCH_TIMES=1 ("vz-launch <event> <CLOCK_MONOTONIC ns>").

#include "core/library/FileStore.h"
#include "core/base/IsoDateTime.h"
#include "support/X11Probe.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSessions = 10000;
constexpr int kRuns = 5;

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A figure without samples (the program never got there) does not meet its target.
void report(const char* name, const std::vector<double>& ours, const std::vector<double>& refs,
            double target) {
    const double figure = median(ours);
    const double ref = median(refs);
    const bool met = !ours.empty() && figure <= target;
    std::printf("BENCH %s ours=%.2f ref=%.2f ratio=%.2f target=<=%.0fms met=%s\n", name, figure, ref,
                ref > 0 ? figure / ref : 0.0, target, met ? "yes" : "no");
    std::fflush(stdout);
}

// A child with its standard output on a pipe.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string buffer;

    static Child start(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& env) {
        std::map<std::string, std::string> merged;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const auto equals = text.find('=');
            if (equals != std::string::npos) {
                merged[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        for (const auto& [key, value] : env) {
            merged[key] = value;
        }
        std::vector<std::string> envText;
        for (const auto& [key, value] : merged) {
            envText.push_back(key + "=" + value);
        }
        std::vector<char*> envp;
        for (auto& text : envText) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> args = arguments;
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);

        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return {};
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        Child child;
        if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            child.pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        child.out = fds[0];
        return child;
    }

    // The time of the next "vz-launch <event>" line, if it comes in time.
    std::optional<long long> waitFor(const std::string& event, std::chrono::milliseconds limit) {
        const std::string prefix = "vz-launch " + event + " ";
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            std::size_t newline;
            while ((newline = buffer.find('\n')) != std::string::npos) {
                const std::string line = buffer.substr(0, newline);
                buffer.erase(0, newline + 1);
                if (line.rfind(prefix, 0) == 0) {
                    return std::stoll(line.substr(prefix.size()));
                }
            }
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char chunk[4096];
                const ssize_t n = ::read(out, chunk, sizeof(chunk));
                if (n <= 0) {
                    return std::nullopt;
                }
                buffer.append(chunk, static_cast<std::size_t>(n));
            }
        }
        return std::nullopt;
    }

    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }

    void stop() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            wait();
        }
        if (out >= 0) {
            ::close(out);
            out = -1;
        }
    }
};

int bareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1320, 820);
    struct Tap : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && !done) {
                done = true;
                std::printf("vz-launch first-paint %lld\n", nowNs());
                std::fflush(stdout);
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
            return false;
        }
        bool done = false;
    } tap;
    window.installEventFilter(&tap);
    window.show();
    return QApplication::exec();
}

int bareExit(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}

bool makeLibrary(const fs::path& root) {
    auto store = vz::FileStore::open(root);
    if (!store) {
        return false;
    }
    const auto start = vz::IsoDateTime::parse("2023-03-01T08:00:00Z").value();
    std::vector<vz::RecordingSession> sessions;
    for (int i = 0; i < kSessions; ++i) {
        vz::RecordingSession s;
        s.id = vz::Uuid::generate();
        s.title = "Weekly sync #" + std::to_string(i);
        s.startedAt = start + std::chrono::minutes(37 * i);
        s.duration = 600 + i % 3000;
        s.state = vz::ProcessingState::complete;
        sessions.push_back(s);
    }
    return static_cast<bool>((*store)->saveSessions(sessions));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--bare-window") == 0) {
        return bareWindow(argc, argv);
    }
    if (argc == 2 && std::strcmp(argv[1], "--bare-exit") == 0) {
        return bareExit(argc, argv);
    }

    std::string error;
    const auto display = vz::test::XvfbDisplay::start(error);
    if (!display) {
        std::fprintf(stderr, "no X display: %s\n", error.c_str());
        return 1;
    }
    auto probe = vz::test::X11Probe::connect(display->display());
    const fs::path home = fs::temp_directory_path() / ("vz-bench-shell-" + std::to_string(::getpid()));
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    if (!makeLibrary(home / "data" / "VuzadAdoze")) {
        std::fprintf(stderr, "the library could not be written\n");
        return 1;
    }
    const std::map<std::string, std::string> env = {
        {"DISPLAY", display->display()},
        {"QT_QPA_PLATFORM", "xcb"},
        {"HOME", home.string()},
        {"XDG_RUNTIME_DIR", (home / "runtime").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"PULSE_SERVER", "unix:" + (home / "no-pulse").string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string()},
        {"LANGUAGE", "en"},
        {"VZ_REPORT_LAUNCH_TIMES", "1"},
    };
    const std::string self = fs::canonical("/proc/self/exe").string();
    int status = 0;

    std::vector<double> launches;
    std::vector<double> bareLaunches;
    for (int run = 0; run < kRuns; ++run) {
        long long start = nowNs();
        Child bare = Child::start({self, "--bare-window"}, env);
        if (const auto painted = bare.waitFor("first-paint", 20s)) {
            bareLaunches.push_back(static_cast<double>(*painted - start) / 1e6);
        }
        bare.stop();

        start = nowNs();
        Child app = Child::start({VZ_APP_EXECUTABLE}, env);
        if (const auto painted = app.waitFor("first-paint", 30s)) {
            launches.push_back(static_cast<double>(*painted - start) / 1e6);
        } else {
            std::fprintf(stderr, "the program showed no window\n");
            status = 1;
        }
        app.stop();
    }
    report("launch_to_window_ms", launches, bareLaunches, 1000);

    std::vector<double> presents;
    std::vector<double> bareExits;
    Child first = Child::start({VZ_APP_EXECUTABLE}, env);
    if (!first.waitFor("first-paint", 30s)) {
        std::fprintf(stderr, "the first instance showed no window\n");
        first.stop();
        return 1;
    }
    vz::test::X11Probe::Window mainWindow = 0;
    for (int i = 0; i < 200 && mainWindow == 0; ++i) {
        mainWindow = probe->findClient("Parlo Radoz");
        std::this_thread::sleep_for(20ms);
    }
    for (int run = 0; run < kRuns; ++run) {
        long long start = nowNs();
        Child bare = Child::start({self, "--bare-exit"}, env);
        bare.wait();
        bareExits.push_back(static_cast<double>(nowNs() - start) / 1e6);
        bare.stop();

        // Minimised, so that bringing it back is real work for the window manager.
        probe->iconify(mainWindow);
        for (int i = 0; i < 200 && (!probe->hasState(mainWindow, "_NET_WM_STATE_HIDDEN") ||
                                    probe->activeWindow() == mainWindow);
             ++i) {
            std::this_thread::sleep_for(10ms);
        }
        // The program sees its window lose the focus before it is asked to bring it back.
        std::this_thread::sleep_for(100ms);
        start = nowNs();
        Child second = Child::start({VZ_APP_EXECUTABLE}, env);
        if (const auto active = first.waitFor("presented-active", 10s)) {
            presents.push_back(static_cast<double>(*active - start) / 1e6);
        } else {
            std::fprintf(stderr, "the first instance's window did not become active\n");
            status = 1;
        }
        second.wait();
        second.stop();
    }
    first.stop();
    report("second_launch_present_ms", presents, bareExits, 300);
    fs::remove_all(home);
    return status;
}
