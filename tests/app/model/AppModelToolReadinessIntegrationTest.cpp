// The tools' readiness checks with their time-outs, against the fake `codex` script of
// tests/fixtures/codex and the fake `opencode` of tests/fixtures in a fake home.
#include "app/model/AppModel.h"

#include "app/readiness/RuntimeReadinessRows.h"
#include "core/process/SystemProcessRunner.h"
#include "support/OpenStore.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using Status = CodexReadiness::Status;

// Copies a script from the codex fixtures folder onto the target, replacing any file already there
// and creating its folders first. It then sets the permissions to exactly owner read, write and
// execute, which clears every other bit, so the check can run it.
void installScript(const std::string& fixture, const fs::path& target) {
    fs::create_directories(target.parent_path());
    fs::copy_file(test::fixturesDir() / "codex" / fixture, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all);
}

// Polls every 10 ms for up to 5 seconds. Calling kill with a negative pid and signal 0 only asks
// whether any member of the group still exists. The loop stops only when kill fails with ESRCH, so
// a failure with any other errno keeps it waiting. Returns false on time-out.
bool processGroupGone(pid_t group) {
    // The killed group's last members are reaped by others; give them a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::kill(-group, 0) == 0 || errno != ESRCH) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether any process still runs the given script (its path is in the command line).
bool runsSomewhere(const fs::path& script) {
    const std::string needle = script.string();
    std::error_code ignored;
    // Errors opening /proc go into the ignored code, so a /proc that can't be listed makes this
    // return false.
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries are processes; names such as "self" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // The cmdline file holds the arguments separated by NUL bytes and is read whole as binary,
        // so a substring search still finds the path. A process that exits before it is read gives
        // an empty line, which doesn't match.
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string commandLine{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (commandLine.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A check that timed out leaves nothing of the tool behind. On a busy machine the time-out can
// strike before the tool got as far as writing its pid; then no process may run it either.
void expectNothingLeft(const fs::path& tool, const fs::path& pidFile) {
    std::ifstream in(pidFile);
    pid_t group = 0;
    // If the tool never wrote its pid, the read fails and only the command-line scan below is
    // checked.
    if (in >> group) {
        EXPECT_TRUE(processGroupGone(group));
    }
    // Stray runs get up to 5 seconds to vanish before the final scan.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (runsSomewhere(tool) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(runsSomewhere(tool));
}

TEST(AppModelToolReadinessIntegrationTest, CodexAnswersHangsOrIsMissing) {
    struct Case {
        const char* name;
        bool installed;
        bool hangs;
        Status status;
        const char* detail; // empty: not checked
    };
    const Case cases[] = {
        {"answering", true, false, Status::ready, "Logged in using ChatGPT"},
        {"hanging", true, true, Status::unavailable, "Codex status check timed out. Try checking again."},
        {"missing", false, false, Status::cliMissing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root{"vz-tool-readiness"};
        const fs::path home = root / "home";
        const fs::path pathBin = root / "path-bin";
        fs::create_directories(pathBin);
        // PATH holds nothing but a link to which, so no tool on the machine's usual PATH can be
        // found through it.
        fs::create_symlink("/usr/bin/which", pathBin / "which");
        installScript("fake-login-shell.sh", root / "login-shell");
        test::ScopedEnvironmentVariable path{"PATH", pathBin.string()};
        // Unsets this variable while the case runs and restores it after, so a value set outside
        // the test can't leak into the case.
        test::ScopedEnvironmentVariable reply{"VZ_FAKE_SHELL_REPLY", std::nullopt};
        if (c.installed) {
            installScript("fake-codex.sh", home / ".local/bin/codex");
            test::writeFile(home / ".fake-codex/login.stdout", "Logged in using ChatGPT\n");
            if (c.hangs) {
                // A 60 second sleep lies far past the check's time-out, which gives the hanging
                // case.
                test::writeFile(home / ".fake-codex/login.sleep", "60");
            }
        }
        SystemProcessRunner runner;
        CodexMemoService service{runner, test::openStore(root / "library"), home, [] { return "1.0 (1)"; },
                                 root / "login-shell"};

        // Even the hanging case must return within 10 seconds, so the time-out ends the check and
        // the tool's 60 second sleep does not.
        const auto started = std::chrono::steady_clock::now();
        const CodexReadiness readiness =
            AppReadiness::codexReadinessWithTimeout(service, AppLanguage::english, {});
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(readiness.status, c.status);
        if (*c.detail != '\0') {
            EXPECT_EQ(readiness.detail, c.detail);
        }
        // A timed-out check reports no executable. The readiness row puts "Codex status could not
        // be checked." in front of the time-out detail.
        if (c.hangs) {
            EXPECT_EQ(readiness.executableURL, std::nullopt);
            EXPECT_EQ(RuntimeReadinessRows::codexItem(readiness, AppLanguage::english).detail,
                      "Codex status could not be checked. Codex status check timed out. Try checking again.");
            expectNothingLeft(home / ".local/bin/codex", home / ".fake-codex/log/login/pid");
        }
    }
}

TEST(AppModelToolReadinessIntegrationTest, OpenCodeAnswersSlowlyHangsOrIsMissing) {
    using OpenCodeStatus = OpenCodeReadiness::Status;
    struct Case {
        const char* name;
        bool installed;
        const char* modelsSleep; // seconds; empty: answers at once
        std::chrono::milliseconds limit;
        OpenCodeStatus status;
        const char* detail;
    };
    // Each case passes its own limit. The slow case sleeps 4 seconds under
    // kOpenCodeReadinessLimit, so this test needs that limit to be above 4 seconds. The hanging
    // case gets 2 seconds so its 60 second sleep is cut short quickly.
    const Case cases[] = {
        {"answering", true, "", AppReadiness::kOpenCodeReadinessLimit, OpenCodeStatus::ready,
         "OpenCode is ready with 7 available models."},
        // Slower than the Codex bound, as the real tool often is: still a real answer.
        {"slow", true, "4", AppReadiness::kOpenCodeReadinessLimit, OpenCodeStatus::ready,
         "OpenCode is ready with 7 available models."},
        {"hanging", true, "60", std::chrono::seconds(2), OpenCodeStatus::unavailable,
         "OpenCode status check timed out. Try checking again."},
        {"missing", false, "", AppReadiness::kOpenCodeReadinessLimit, OpenCodeStatus::cliMissing,
         "OpenCode CLI was not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root{"vz-tool-readiness"};
        const fs::path home = root / "home";
        const fs::path pathBin = root / "path-bin";
        fs::create_directories(pathBin);
        fs::create_symlink("/usr/bin/which", pathBin / "which");
        test::ScopedEnvironmentVariable path{"PATH", pathBin.string()};
        if (c.installed) {
            const fs::path tool = home / ".opencode/bin/opencode";
            fs::create_directories(tool.parent_path());
            // No overwrite option is needed: each case has a fresh temporary root.
            fs::copy_file(test::fixturesDir() / "fake-opencode", tool);
            fs::permissions(tool, fs::perms::owner_all);
            test::writeFile(home / ".fake-opencode/auth.out",
                            test::readFile(test::fixturesDir() / "opencode/auth-list.txt"));
            // The ready detail's count of 7 models comes from this models listing.
            test::writeFile(home / ".fake-opencode/models.out",
                            test::readFile(test::fixturesDir() / "opencode/models.txt"));
            if (*c.modelsSleep != '\0') {
                test::writeFile(home / ".fake-opencode/models.sleep", c.modelsSleep);
            }
            // A home the tool has run in before: both listings start at once.
            test::writeFile(home / ".local/share/opencode/opencode.db", "SQLite format 3");
        }
        SystemProcessRunner runner;
        // This login-shell path is never created.
        OpenCodeMemoService service{runner, test::openStore(root / "library"), home, [] { return "1.0 (1)"; },
                                    root / "no-login-shell"};

        const OpenCodeReadiness readiness =
            AppReadiness::openCodeReadinessWithTimeout(service, AppLanguage::english, {}, c.limit);
        EXPECT_EQ(readiness.status, c.status);
        EXPECT_EQ(readiness.detail, c.detail);
        // Only the hanging case is cut off, so only it can leave a process behind; its pid lands
        // in models.pid.
        if (std::string_view(c.name) == "hanging") {
            expectNothingLeft(home / ".opencode/bin/opencode", home / ".fake-opencode/models.pid");
        }
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
