#include "core/process/SystemProcessRunner.h"

#include "support/TempDir.h"
#include "support/UnprivilegedChild.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::waitUntil;

const fs::path kShell = "/bin/sh";

fs::path fixture(const std::string& name) {
    return test::fixturesDir() / "process" / name;
}

std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

std::optional<pid_t> readPid(const fs::path& file) {
    std::ifstream in(file);
    long pid = 0;
    if (in >> pid && pid > 1) {
        return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

// True once the process is gone or only a zombie waiting for its (new) parent.
bool isDead(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) {
        return true;
    }
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// True once the process has been reaped by its parent.
bool isReaped(pid_t pid) {
    return !fs::exists("/proc/" + std::to_string(pid));
}

TEST(SystemProcessRunner, LaunchFailuresCarryTheSystemMessageAndLeaveNoDescriptorOpen) {
    test::TempDir dir;
    test::writeFile(dir / "not-executable", "#!/bin/sh\nexit 0\n");
    const struct {
        const char* label;
        fs::path executable;
        std::optional<fs::path> workingDirectory;
        std::string message;
    } cases[] = {
        {"missing program", dir / "no-such-program", std::nullopt, std::strerror(ENOENT)},
        {"not executable", dir / "not-executable", std::nullopt, std::strerror(EACCES)},
        {"missing working folder", kShell, dir / "no-such-folder", std::strerror(ENOENT)},
        // Never looked up on PATH, even though /bin holds a program of that name.
        {"bare name", "sh", std::nullopt, std::strerror(ENOENT)},
    };
    SystemProcessRunner runner;
    for (const auto& c : cases) {
        const std::size_t before = openDescriptorCount();
        const auto result = runner.run(c.executable, {"-c", "exit 0"},
                                       {.workingDirectory = c.workingDirectory, .timeoutSeconds = 10.0});
        ASSERT_FALSE(result.has_value()) << c.label;
        EXPECT_EQ(result.error().kind(), ProcessRunnerError::Case::launchFailed) << c.label;
        EXPECT_EQ(result.error().description(), c.message) << c.label;
        EXPECT_EQ(openDescriptorCount(), before) << c.label;
    }
}

TEST(SystemProcessRunner, NoDescriptorOutlivesARunHoweverItEnds) {
    SystemProcessRunner runner;
    std::stop_source stopped;
    stopped.request_stop();
    const struct {
        const char* label;
        const char* script;
        std::optional<std::string> input;
        double timeoutSeconds;
        std::stop_token stopToken;
    } cases[] = {
        {"result", "echo out; echo err >&2", std::nullopt, 30.0, {}},
        {"result with input", "cat", std::string(256 * 1024, 'x'), 30.0, {}},
        {"timed out", "exec sleep 30", std::string("unread"), 0.2, {}},
        {"cancelled", "exec sleep 30", std::nullopt, 30.0, stopped.get_token()},
    };
    for (const auto& c : cases) {
        const std::size_t before = openDescriptorCount();
        static_cast<void>(runner.run(kShell, {"-c", c.script},
                                     {.input = c.input, .timeoutSeconds = c.timeoutSeconds}, c.stopToken));
        EXPECT_EQ(openDescriptorCount(), before) << c.label;
    }
}

TEST(SystemProcessRunner, ExitCodesAndSignalsMapToOneNumber) {
    const struct {
        const char* script;
        std::int32_t exitCode;
    } cases[] = {
        {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -KILL $$", 137}, {"kill -TERM $$", 143},
    };
    SystemProcessRunner runner;
    for (const auto& c : cases) {
        const auto result = runner.run(kShell, {"-c", c.script}, {.timeoutSeconds = 30.0});
        ASSERT_TRUE(result.has_value()) << c.script << ": " << result.error().description();
        EXPECT_EQ(result->exitCode, c.exitCode) << c.script;
    }
}

TEST(SystemProcessRunner, EachStreamHasItsOwnCapAndTheChildRunsToItsEnd) {
    constexpr std::int64_t kCap = SystemProcessRunner::kOutputLimit;
    const std::string notice = "\n<output truncated>";
    const struct {
        const char* stream;
        std::int64_t bytes;
        const char* tail; // printf format written after the bytes
        std::string expected;
        bool truncated;
        std::int64_t limit = kCap; // the run's own cap
    } cases[] = {
        {"out", kCap, "", std::string(kCap, 'a'), false},
        {"out", 2 * kCap, "", std::string(2 * kCap, 'a'), false, 16 * kCap},
        {"err", 3 * kCap + 1, "", std::string(3 * kCap, 'a') + notice, true, 3 * kCap},
        {"out", 20, "", std::string(16, 'a') + notice, true, 16},
        {"out", kCap + 1, "", std::string(kCap, 'a') + notice, true},
        {"err", kCap, "", std::string(kCap, 'a'), false},
        {"err", kCap + 1, "", std::string(kCap, 'a') + notice, true},
        {"out", 5 * kCap, "", std::string(kCap, 'a') + notice, true},
        // "é" cut in half by the cap: the half left becomes one replacement character.
        {"out", kCap - 1, "\\303\\251", std::string(kCap - 1, 'a') + "\xEF\xBF\xBD" + notice, true},
    };
    SystemProcessRunner runner;
    for (const auto& c : cases) {
        const std::string label = std::string(c.stream) + " " + std::to_string(c.bytes) + " " + c.tail +
                                  " cap " + std::to_string(c.limit);
        const std::vector<std::string> arguments{fixture("write-bytes.sh").string(), std::to_string(c.bytes),
                                                 c.stream, c.tail};
        const auto result =
            c.limit == kCap
                ? runner.run(kShell, arguments, {.timeoutSeconds = 60.0})
                : runner.run(kShell, arguments, {.timeoutSeconds = 60.0, .outputLimitBytes = c.limit});
        ASSERT_TRUE(result.has_value()) << label << ": " << result.error().description();
        // The child wrote its last line and chose its exit status after the capped output.
        EXPECT_EQ(result->exitCode, 7) << label;
        const bool toStderr = std::string(c.stream) == "err";
        const std::string& capped = toStderr ? result->stderr : result->stdout;
        const std::string& other = toStderr ? result->stdout : result->stderr;
        EXPECT_EQ(capped.size(), c.expected.size()) << label;
        EXPECT_TRUE(capped == c.expected) << label;
        EXPECT_EQ(other, "finished\n") << label;
        EXPECT_EQ(toStderr ? result->stderrTruncated : result->stdoutTruncated, c.truncated) << label;
        EXPECT_FALSE(toStderr ? result->stdoutTruncated : result->stderrTruncated) << label;
    }
}

TEST(SystemProcessRunner, InputReachesTheChildAndItsAbsenceIsEndOfFile) {
    SystemProcessRunner runner;
    const auto echoed =
        runner.run("/bin/cat", {}, {.input = std::string("olá\nmundo"), .timeoutSeconds = 30.0});
    ASSERT_TRUE(echoed.has_value());
    EXPECT_EQ(echoed->stdout, "olá\nmundo");

    // Without input the first read sees end of file; a child waiting for more would time out.
    const auto empty = runner.run(kShell, {"-c", "cat; echo eof"}, {.timeoutSeconds = 30.0});
    ASSERT_TRUE(empty.has_value()) << empty.error().description();
    EXPECT_EQ(empty->stdout, "eof\n");
}

TEST(SystemProcessRunner, AChildThatIgnoresALargeInputStillGivesItsResult) {
    // Far more than a pipe holds: the writer meets a closed pipe, which must not end this process.
    const std::string input(16 * 1024 * 1024, 'x');
    SystemProcessRunner runner;
    for (const bool withTimeout : {false, true}) {
        const auto result = withTimeout ? runner.run(kShell, {"-c", "echo bye; exit 5"},
                                                     {.input = input, .timeoutSeconds = 30.0})
                                        : runner.run(kShell, {"-c", "echo bye; exit 5"}, {.input = input});
        ASSERT_TRUE(result.has_value()) << result.error().description();
        EXPECT_EQ(result->exitCode, 5);
        EXPECT_EQ(result->stdout, "bye\n");
    }
}

TEST(SystemProcessRunner, TheChildGetsItsWorkingFolderAndExactlyTheEnvironmentGiven) {
    test::TempDir dir;
    SystemProcessRunner runner;
    const auto inFolder =
        runner.run("/bin/pwd", {"-P"}, {.workingDirectory = dir.path(), .timeoutSeconds = 30.0});
    ASSERT_TRUE(inFolder.has_value());
    EXPECT_EQ(inFolder->stdout, fs::canonical(dir.path()).string() + "\n");

    const auto given = runner.run(
        "/usr/bin/env", {},
        {.environment = ProcessEnvironment{{"ZED", "last"}, {"ALPHA", "a=b c"}}, .timeoutSeconds = 30.0});
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->stdout, "ALPHA=a=b c\nZED=last\n");

    ::setenv("VZ_RUNNER_INHERITED", "yes", 1);
    const auto inherited =
        runner.run(kShell, {"-c", "echo \"$VZ_RUNNER_INHERITED\""}, {.timeoutSeconds = 30.0});
    ::unsetenv("VZ_RUNNER_INHERITED");
    ASSERT_TRUE(inherited.has_value());
    EXPECT_EQ(inherited->stdout, "yes\n");
}

TEST(SystemProcessRunner, TheChildStartsCleanInItsOwnGroup) {
    // A descriptor of ours opened without close-on-exec, and SIGPIPE ignored in this process
    // (the runner does that itself), must not reach the child.
    int leaky[2];
    ASSERT_EQ(::pipe(leaky), 0);
    SystemProcessRunner runner;
    const auto result = runner.run(kShell, {fixture("inspect-self.sh").string(), std::to_string(leaky[1])},
                                   {.timeoutSeconds = 30.0});
    ::close(leaky[0]);
    ::close(leaky[1]);
    ASSERT_TRUE(result.has_value()) << result.error().description();
    // Whether it also leads a session depends on our terminal: see the next test.
    EXPECT_TRUE(result->stdout.starts_with("fd " + std::to_string(leaky[1]) +
                                           " closed\nsigpipe default\ngroup leader\n"))
        << result->stdout;
    EXPECT_EQ(result->stderr, "");

    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
}

// What inspect-self.sh says of a child that a runner started in a forked process of ours, which
// leads a session of its own and, when asked, has a terminal of its own as controlling terminal.
std::string describeChildOfASession(bool withTerminal) {
    const auto described = test::runInChild([withTerminal]() -> std::string {
        if (::setsid() < 0) {
            return "setsid failed";
        }
        if (withTerminal) {
            // Opening the terminal's other end without O_NOCTTY makes it our controlling terminal.
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            const char* name = master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0
                                   ? ::ptsname(master)
                                   : nullptr;
            if (name == nullptr || ::open(name, O_RDWR) < 0) {
                return "no terminal";
            }
        }
        SystemProcessRunner runner;
        const auto result =
            runner.run(kShell, {fixture("inspect-self.sh").string(), "9"}, {.timeoutSeconds = 30.0});
        return result ? result->stdout : result.error().description();
    });
    return described.text;
}

TEST(SystemProcessRunner, AChildLeadsASessionOnlyWhereThereIsATerminal) {
    // With a terminal, a session of its own keeps the child and all it starts away from it.
    // Without one, a group of its own is all the child needs to be killed as a whole.
    const struct {
        bool withTerminal;
        const char* ownership;
    } cases[] = {
        {true, "group leader\nsession leader\n"},
        {false, "group leader\nnot session leader\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withTerminal ? "with a terminal" : "without a terminal");
        EXPECT_EQ(describeChildOfASession(c.withTerminal),
                  std::string("fd 9 closed\nsigpipe default\n") + c.ownership);
    }
}

TEST(SystemProcessRunner, TimeOutKillsTheWholeGroupAndDescribesItsSeconds) {
    const struct {
        double seconds;
        const char* description;
    } cases[] = {
        {0.4, "Process timed out after 0 seconds."},
        {2.5, "Process timed out after 3 seconds."},
    };
    SystemProcessRunner runner;
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path pidFile = dir / "grandchild.pid";
        const auto started = Clock::now();
        const auto result = runner.run(kShell, {fixture("spawn-group.sh").string(), pidFile.string()},
                                       {.timeoutSeconds = c.seconds});
        ASSERT_FALSE(result.has_value()) << c.seconds;
        EXPECT_EQ(result.error().kind(), ProcessRunnerError::Case::timedOut);
        EXPECT_EQ(result.error().description(), c.description);
        EXPECT_GE(Clock::now() - started, std::chrono::duration<double>(c.seconds));
        EXPECT_LT(Clock::now() - started, 30s); // not the grandchild's minute
        // On a loaded machine the shell may not have got as far as the grandchild in 0.4 s.
        if (const auto grandchild = readPid(pidFile)) {
            EXPECT_TRUE(waitUntil([&] { return isDead(*grandchild); }, 20s))
                << "grandchild " << *grandchild << " survived";
        }
    }
}

TEST(SystemProcessRunner, CancellationKillsTheWholeGroup) {
    // Without a time-out the run reports the killed child; with one it fails as cancelled.
    SystemProcessRunner runner;
    for (const bool withTimeout : {false, true}) {
        test::TempDir dir;
        const fs::path pidFile = dir / "grandchild.pid";
        std::stop_source stop;
        auto running = std::async(std::launch::async, [&] {
            const std::vector<std::string> arguments{fixture("spawn-group.sh").string(), pidFile.string()};
            return withTimeout ? runner.run(kShell, arguments, {.timeoutSeconds = 120.0}, stop.get_token())
                               : runner.run(kShell, arguments, {}, stop.get_token());
        });
        ASSERT_TRUE(waitUntil([&] { return readPid(pidFile).has_value(); }, 20s));
        stop.request_stop();
        ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
        const auto result = running.get();
        if (withTimeout) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind(), ProcessRunnerError::Case::cancelled);
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().description();
            EXPECT_EQ(result->exitCode, 137);
        }
        EXPECT_TRUE(waitUntil([&] { return isDead(*readPid(pidFile)); }, 20s));
    }
}

TEST(SystemProcessRunner, AStopBeforeTheSpawnStartsNothing) {
    test::TempDir dir;
    std::stop_source stop;
    stop.request_stop();
    SystemProcessRunner runner;
    for (const bool withTimeout : {false, true}) {
        const std::vector<std::string> arguments{"-c", "touch \"$0\"", (dir / "started").string()};
        const auto result = withTimeout
                                ? runner.run(kShell, arguments, {.timeoutSeconds = 30.0}, stop.get_token())
                                : runner.run(kShell, arguments, {}, stop.get_token());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), ProcessRunnerError::Case::cancelled);
        // No child at all, running or ended: nothing can still create the file.
        siginfo_t info{};
        const int looked = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
        const int why = errno;
        EXPECT_TRUE(looked == -1 && why == ECHILD) << "a child was started";
    }
    EXPECT_FALSE(fs::exists(dir / "started"));
}

TEST(SystemProcessRunner, ACancellationAfterTheChildWasReapedSignalsNothing) {
    // The child ends at once; its grandchild, in a session of its own, holds the output open. A
    // stop that arrives after the child was reaped must not kill anything, and the run keeps the
    // child's result.
    SystemProcessRunner runner;
    for (const bool withTimeout : {false, true}) {
        test::TempDir dir;
        const fs::path pidFile = dir / "child.pid";
        const fs::path release = dir / "release";
        std::stop_source stop;
        auto running = std::async(std::launch::async, [&] {
            const std::vector<std::string> arguments{fixture("outlive-child.sh").string(), pidFile.string(),
                                                     release.string(), "own-session"};
            return withTimeout ? runner.run(kShell, arguments, {.timeoutSeconds = 60.0}, stop.get_token())
                               : runner.run(kShell, arguments, {}, stop.get_token());
        });
        ASSERT_TRUE(waitUntil([&] { return readPid(pidFile).has_value(); }, 20s));
        const auto grandchild = readPid(fs::path(pidFile.string() + ".grandchild"));
        ASSERT_TRUE(grandchild.has_value());
        ASSERT_TRUE(waitUntil([&] { return isReaped(*readPid(pidFile)); }, 20s));
        // A kill the stop sends is pending before the release exists, so a grandchild that ends on
        // its own after the release was never killed.
        stop.request_stop();
        test::writeFile(release, "");
        EXPECT_TRUE(waitUntil([&] { return fs::exists(release.string() + ".survived"); }, 20s))
            << "the stop killed the grandchild";
        const auto result = running.get();
        ASSERT_TRUE(result.has_value()) << result.error().description();
        EXPECT_EQ(result->exitCode, 0);
        EXPECT_TRUE(result->stdout.starts_with("started\n")) << result->stdout;
    }
}

TEST(SystemProcessRunner, ConcurrentRunsDoNotHoldEachOtherOpen) {
    // The first run is still writing its input (the child reads only once the marker exists)
    // when the second run starts a long-lived child. Had that child inherited the first run's
    // pipe, the first child would never see the end of its input.
    test::TempDir dir;
    const fs::path marker = dir / "second-started";
    SystemProcessRunner runner;
    std::stop_source stopSecond;
    auto first = std::async(std::launch::async, [&] {
        return runner.run(kShell, {fixture("wait-then-read.sh").string(), marker.string()},
                          {.input = std::string(4 * 1024 * 1024, 'x'), .timeoutSeconds = 30.0});
    });
    auto second = std::async(std::launch::async, [&] {
        return runner.run(kShell, {"-c", "touch \"$0\"; exec sleep 60", marker.string()}, {},
                          stopSecond.get_token());
    });
    const bool firstEnded = first.wait_for(20s) == std::future_status::ready;
    stopSecond.request_stop();
    ASSERT_TRUE(firstEnded) << "the first run waited for the second run's child";
    const auto result = first.get();
    ASSERT_TRUE(result.has_value()) << result.error().description();
    EXPECT_EQ(result->stdout, "read to end\n");
    ASSERT_TRUE(second.get().has_value());
}

TEST(SystemProcessRunner, AGrandchildHoldingTheOutputOpenDoesNotHoldTheRun) {
    test::TempDir dir;
    const fs::path pidFile = dir / "child.pid";
    SystemProcessRunner runner;
    const auto started = Clock::now();
    // Out of reach of the kill that follows the child's end: a session of its own.
    const auto result = runner.run(
        kShell,
        {fixture("outlive-child.sh").string(), pidFile.string(), (dir / "never").string(), "own-session"},
        {.timeoutSeconds = 120.0});
    const auto elapsed = Clock::now() - started;
    // The grandchild leads its own group.
    if (const auto grandchild = readPid(fs::path(pidFile.string() + ".grandchild"))) {
        ::kill(-*grandchild, SIGKILL);
    }
    ASSERT_TRUE(result.has_value()) << result.error().description();
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->stdout, "started\n");
    EXPECT_GE(elapsed, SystemProcessRunner::kOutputGracePeriod);
    EXPECT_LT(elapsed, 40s);
}

TEST(SystemProcessRunner, ANormalExitEndsWhatTheChildLeftInItsGroup) {
    // The child ends at once and leaves a grandchild in its group that would hold the output open
    // for a minute. With or without a time-out, the run kills it as a time-out would, so the run
    // ends well within the grace period and nothing of the child's is left running.
    SystemProcessRunner runner;
    for (const bool withTimeout : {false, true}) {
        SCOPED_TRACE(withTimeout ? "with time-out" : "without time-out");
        test::TempDir dir;
        const fs::path pidFile = dir / "child.pid";
        const std::vector<std::string> arguments{fixture("outlive-child.sh").string(), pidFile.string(),
                                                 (dir / "never").string()};
        const auto started = Clock::now();
        const auto result = withTimeout ? runner.run(kShell, arguments, {.timeoutSeconds = 120.0})
                                        : runner.run(kShell, arguments, {});
        const auto elapsed = Clock::now() - started;
        ASSERT_TRUE(result.has_value()) << result.error().description();
        EXPECT_EQ(result->exitCode, 0);
        EXPECT_EQ(result->stdout, "started\n");
        EXPECT_LT(elapsed, SystemProcessRunner::kOutputGracePeriod);
        const auto grandchild = readPid(fs::path(pidFile.string() + ".grandchild"));
        ASSERT_TRUE(grandchild.has_value());
        // Killed before the run returned: its output closed as it died.
        EXPECT_TRUE(waitUntil([&] { return isDead(*grandchild); }, 2s))
            << "grandchild " << *grandchild << " still runs";
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
