/*
 * Tests how AgentToolLocator finds a program. It first runs `/usr/bin/env which`, then checks a
 * fixed list of install places under the home folder, then asks the login shell with `-lc command
 * -v`, and it stops at the first executable answer. Every run goes through a
 * ScriptedProcessRunner: its handler picks each reply, and its recorded calls show the order,
 * count and launch options. The static helpers are tested directly: node version keys and
 * ordering, npm candidates, the child PATH and environment, path deduplication and the executable
 * check.
 */
#include "core/memo/AgentToolLocator.h"

#include "support/ScopedEnvironmentVariable.h"
#include "support/ScriptedProcessRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::ScriptedProcessRunner;

// Writes a tiny shell script, then gives the owner read, write and execute but gives group and
// others read only; the ExecutableTest case expects this to count as executable.
void makeExecutable(const fs::path& path) {
    test::writeFile(path, "#!/bin/sh\nexit 0\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// The fixed list handed to locate: a relative entry, which the tests expect to be looked up under
// the home folder, and an absolute entry the tests rely on being absent.
constexpr std::string_view kFixed[] = {".local/bin/tool", "/nonexistent-vz-folder/bin/tool"};

// The shell path is a real executable file so the login-shell step may be taken; the scripted
// runner only records that call and never starts anything.
class AgentToolLocatorTest : public ::testing::Test {
protected:
    test::TempDir root{"vz-locator"};
    fs::path home = root / "home";
    fs::path library = root / "library";
    fs::path shell = root / "shell";
    ScriptedProcessRunner runner;

    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(library);
        makeExecutable(shell);
    }

    // Uses the fixture's own runner, so replies come from whatever handler the test set on it.
    AgentToolLocator locator() { return AgentToolLocator(runner, library, home, shell); }
};

// Each row scripts the which reply, whether a home candidate exists and the shell reply. It then
// checks the result and the number of runs: one when which or the scan succeeds, two when the
// shell had to be asked.
TEST_F(AgentToolLocatorTest, WaysRunInOrderAndStopAtTheFirstFind) {
    const fs::path onPath = root / "path-bin/tool";
    makeExecutable(onPath);
    const fs::path fromShell = root / "shell-bin/tool";
    makeExecutable(fromShell);
    const fs::path inHome = home / ".local/bin/tool";
    const fs::path notExecutable = root / "plain-file";
    test::writeFile(notExecutable, "x");

    struct Case {
        const char* name;
        ScriptedProcessRunner::Reply pathReply;
        bool homeCandidate;
        ScriptedProcessRunner::Reply shellReply;
        std::optional<fs::path> expected;
        std::size_t runs;
    };
    // A which answer with a trailing line feed is accepted once trimmed, and a shell answer with
    // leading spaces likewise. A non-executable answer falls through to the scan. An extra chatter
    // line, an alias, two paths or a non-zero status give no result, not an error.
    const Case cases[] = {
        {"path wins over a home candidate", ScriptedProcessRunner::exits(0, onPath.string() + "\n"), true,
         ScriptedProcessRunner::exits(0, fromShell.string()), onPath, 1},
        {"path exit 1 leads to the scan", ScriptedProcessRunner::exits(1), true,
         ScriptedProcessRunner::exits(0, fromShell.string()), inHome, 1},
        {"path prints a non-executable file", ScriptedProcessRunner::exits(0, notExecutable.string()), true,
         ScriptedProcessRunner::exits(0, fromShell.string()), inHome, 1},
        {"shell after an empty scan", ScriptedProcessRunner::exits(1), false,
         ScriptedProcessRunner::exits(0, "  " + fromShell.string() + "\n"), fromShell, 2},
        {"shell chatter before the path", ScriptedProcessRunner::exits(1), false,
         ScriptedProcessRunner::exits(0, "Welcome!\n" + fromShell.string() + "\n"), std::nullopt, 2},
        {"shell answers with an alias", ScriptedProcessRunner::exits(0), false,
         ScriptedProcessRunner::exits(0, "alias tool='tool --fast'"), std::nullopt, 2},
        {"path prints two paths", ScriptedProcessRunner::exits(0, onPath.string() + "\n" + onPath.string()),
         false, ScriptedProcessRunner::exits(1), std::nullopt, 2},
        {"path output but non-zero status", ScriptedProcessRunner::exits(2, onPath.string()), false,
         ScriptedProcessRunner::exits(3, fromShell.string()), std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's candidate, so only this row decides whether the scan can
        // succeed.
        fs::remove_all(home / ".local");
        if (c.homeCandidate) {
            makeExecutable(inHome);
        }
        // The login shell gets the shell reply, and every other call (the which run) gets the
        // which reply.
        ScriptedProcessRunner scripted([&](const ScriptedProcessRunner::Call& call) {
            return call.executable == shell ? c.shellReply : c.pathReply;
        });
        AgentToolLocator tool(scripted, library, home, shell);
        const auto found = tool.locate("tool", kFixed);
        // Every row yields a value even when nothing is found; only runner failures become errors.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, c.expected);

        const auto calls = scripted.calls();
        ASSERT_EQ(calls.size(), c.runs);
        EXPECT_EQ(calls[0].executable, fs::path("/usr/bin/env"));
        EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"which", "tool"}));
        // Every lookup run has a five-second limit, the library as working folder, the inherited
        // environment and no standard input.
        for (const auto& call : calls) {
            EXPECT_EQ(call.timeoutSeconds, 5.0);
            EXPECT_EQ(call.workingDirectory, library);
            EXPECT_FALSE(call.environment.has_value()) << "lookups inherit our environment";
            EXPECT_FALSE(call.input.has_value());
        }
        if (calls.size() == 2) {
            EXPECT_EQ(calls[1].executable, shell);
            EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"-lc", "command -v tool"}));
        }
    }
}

// A timeout, launch failure or cancellation from the which run is returned unchanged, and the
// lookup ends there. There is one call, so the executable home candidate is never reached.
TEST_F(AgentToolLocatorTest, ARunnerFailureEndsTheLookupEvenWhenACandidateWouldPass) {
    makeExecutable(home / ".local/bin/tool");
    for (const auto& error :
         {ProcessRunnerError::timedOut(5), ProcessRunnerError::launchFailed("Permission denied"),
          ProcessRunnerError::cancelled()}) {
        ScriptedProcessRunner scripted(
            [&](const auto&) -> ScriptedProcessRunner::Reply { return std::unexpected(error); });
        AgentToolLocator tool(scripted, library, home, shell);
        const auto found = tool.locate("tool", kFixed);
        ASSERT_FALSE(found.has_value());
        EXPECT_EQ(found.error().kind(), error.kind());
        EXPECT_EQ(found.error().description(), error.description());
        EXPECT_EQ(scripted.calls().size(), 1u);
    }
}

// The shell path does not exist. After which fails and the scan finds nothing, the result is empty
// and the shell is never launched; only the which call is recorded.
TEST_F(AgentToolLocatorTest, AMissingLoginShellFindsNothingWithoutStartingIt) {
    runner.setHandler([](const auto&) { return ScriptedProcessRunner::exits(1); });
    AgentToolLocator tool(runner, library, home, root / "no-such-shell");
    const auto found = tool.locate("tool", kFixed);
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(found->has_value());
    ASSERT_EQ(runner.calls().size(), 1u);
    EXPECT_EQ(runner.calls()[0].executable, fs::path("/usr/bin/env"));
}

// A relative which answer is resolved against the process's current folder, not the library folder
// the run used.
TEST_F(AgentToolLocatorTest, ARelativeAnswerCountsFromOurCurrentFolder) {
    const fs::path previous = fs::current_path();
    makeExecutable(root / "rel/tool");
    fs::current_path(root.path());
    runner.setHandler([](const auto&) { return ScriptedProcessRunner::exits(0, "rel/tool\n"); });
    const auto found = locator().locateViaEnvironmentPath("tool");
    // The folder is restored before any assertion, because a failed ASSERT returns early and would
    // leave it changed for later tests.
    fs::current_path(previous);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, std::optional<fs::path>(root / "rel/tool"));
}

// Keys are major, minor and patch. One leading lower-case v is dropped. Each dot-separated part
// gives the number its leading digits spell, or zero when the part lacks such digits, is empty or
// missing, overflows 64 bits, or holds a non-ASCII numeric character in its run. For example,
// "v7beta.3x." gives 7, 3 and 0. "V20.1.0" gives 0 first because the capital V stays, and parts
// after the third are ignored.
TEST(AgentToolLocatorVersions, SortKeys) {
    const struct {
        const char* name;
        AgentToolLocator::NodeVersionKey key;
    } cases[] = {
        {"v20.11.1", {20, 11, 1}},
        {"18.17", {18, 17, 0}},
        {"v21.0.0-rc.1", {21, 0, 0}},
        {"system", {0, 0, 0}},
        {"V20.1.0", {0, 1, 0}},
        {"v.5", {0, 5, 0}},
        {"1..2", {1, 0, 2}},
        {"", {0, 0, 0}},
        {"vv1.2.3", {0, 2, 3}},
        {"v1.2.3.4", {1, 2, 3}},
        {"v99999999999999999999.1.2", {0, 1, 2}}, // does not fit 64 bits
        {"v9223372036854775807.0.0", {9223372036854775807, 0, 0}},
        {"v\xd9\xa3.4.5", {0, 4, 5}},   // ARABIC-INDIC DIGIT THREE is numeric, not ASCII
        {"v12\xd9\xa3.4.5", {0, 4, 5}}, // the whole numeric run must be ASCII
        {"v1\xcc\x81.4.5", {0, 4, 5}},  // a combining accent on the digit
        {"v2\xc2\xbd.1.1", {0, 1, 1}},  // VULGAR FRACTION ONE HALF is numeric
        {"v7beta.3x.", {7, 3, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentToolLocator::nodeVersionSortKey(c.name), c.key) << c.name;
    }
}

// The first name wins on key first, so v20 beats v9 numerically. When keys tie, as v20.1.0 and
// 20.1.0 do, the names still decide in one direction only, and a name is never newer than itself.
// "system" has key 0.0.0 and loses to v0.0.1.
TEST(AgentToolLocatorVersions, NewerThan) {
    const struct {
        const char* name;
        const char* other;
        bool newer;
    } cases[] = {
        {"v20.11.1", "v9.11.2", true},
        {"v9.11.2", "v20.11.1", false},
        {"v20.1.0", "20.1.0", true},
        {"20.1.0", "v20.1.0", false},
        {"v18.0.0", "v18", true},
        {"v18", "v18.0.0", false},
        {"v18.0.0", "v18.0.0", false},
        {"system", "v0.0.1", false},
        // "é" precomposed and decomposed are the same name: neither is newer.
        {"v1-\xc3\xa9", "v1-e\xcc\x81", false},
        {"v1-e\xcc\x81", "v1-\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentToolLocator::isNodeVersion(c.name, c.other), c.newer) << c.name << " vs " << c.other;
    }
}

// With no version folders the list holds six fixed npm paths in this order. Five entries are then
// written as folders (each gets bin/keep), and .hidden is skipped, so four are added in front,
// newest key first. notes.txt, with key 0.0.0, sorts last among them: 4 + 6 = 10.
TEST(AgentToolLocatorLists, CandidatesFollowNodeVersionsNewestFirstAndSkipHiddenEntries) {
    test::TempDir home("vz-home");
    EXPECT_EQ(AgentToolLocator::npmExecutableCandidates(home.path()),
              (std::vector<fs::path>{home / ".volta/bin/npm", home / ".nodenv/shims/npm",
                                     home / ".nvm/current/bin/npm", "/opt/homebrew/bin/npm",
                                     "/usr/local/bin/npm", "/usr/bin/npm"}));

    for (const char* name : {"v9.11.2", "v20.11.1", "v18.17.0", ".hidden", "notes.txt"}) {
        test::writeFile(home / ".nvm/versions/node" / name / "bin/keep", "");
    }
    const fs::path node = home / ".nvm/versions/node";
    const auto candidates = AgentToolLocator::npmExecutableCandidates(home.path());
    ASSERT_EQ(candidates.size(), 10u);
    EXPECT_EQ(std::vector<fs::path>(candidates.begin(), candidates.begin() + 4),
              (std::vector<fs::path>{node / "v20.11.1/bin/npm", node / "v18.17.0/bin/npm",
                                     node / "v9.11.2/bin/npm", node / "notes.txt/bin/npm"}));
}

// v20.11.1 is newest, but its tool is not executable, and .v99 is hidden, so v18.17.0 wins over
// v9.11.2.
TEST(AgentToolLocatorLists, ScanTakesTheNewestNodeVersionThatHoldsTheProgram) {
    test::TempDir home("vz-home");
    ScriptedProcessRunner runner;
    const fs::path node = home / ".nvm/versions/node";
    makeExecutable(node / "v9.11.2/bin/tool");
    makeExecutable(node / "v18.17.0/bin/tool");
    test::writeFile(node / "v20.11.1/bin/tool", "not executable");
    makeExecutable(node / ".v99/bin/tool");
    AgentToolLocator tool(runner, home.path(), home.path(), home / "no-shell");
    EXPECT_EQ(tool.locateInKnownInstallLocations("tool", kFixed), node / "v18.17.0/bin/tool");
}

// The program sits in /opt/homebrew/bin, so that folder leads PATH and its later place in the
// common list is dropped. TMPDIR set to empty and LANG unset are both left out, while LC_ALL is
// copied, leaving exactly PATH, HOME and LC_ALL.
TEST(AgentToolLocatorLists, ExecutionEnvironmentPathAndVariables) {
    test::TempDir home("vz-home");
    const std::string h = home.path().string();

    // Located in /opt/homebrew/bin with no node versions: its second occurrence is dropped.
    auto entries = AgentToolLocator::supportPathEntries(home.path(), "/opt/homebrew/bin/codex");
    {
        test::ScopedEnvironmentVariable tmp("TMPDIR", "");
        test::ScopedEnvironmentVariable lang("LANG", std::nullopt);
        test::ScopedEnvironmentVariable all("LC_ALL", "C.UTF-8");
        const auto environment = AgentToolLocator::executionEnvironment(home.path(), entries);
        EXPECT_EQ(environment,
                  (ProcessEnvironment{
                      {"PATH", "/opt/homebrew/bin:" + h + "/.local/bin:" + h + "/.volta/bin:" + h +
                                   "/.bun/bin:" + h + "/.nodenv/shims:" + h +
                                   "/.nvm/current/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
                      {"HOME", h},
                      {"LC_ALL", "C.UTF-8"},
                  }));
    }

    // npm inside a node version's bin folder: that folder leads, its repeat among the node
    // folders is dropped, and extra entries sit between the node folders and the common ones.
    const fs::path node = home / ".nvm/versions/node";
    test::writeFile(node / "v20.0.0/bin/npm", "");
    test::writeFile(node / "v22.1.0/bin/npm", "");
    constexpr std::string_view extra[] = {".opencode/bin"};
    entries = AgentToolLocator::supportPathEntries(home.path(), node / "v20.0.0/bin/npm", extra);
    const auto unique = AgentToolLocator::uniquePathEntries(entries);
    ASSERT_GE(unique.size(), 4u);
    EXPECT_EQ(unique[0], (node / "v20.0.0/bin").string());
    EXPECT_EQ(unique[1], (node / "v22.1.0/bin").string());
    EXPECT_EQ(unique[2], h + "/.opencode/bin");
    EXPECT_EQ(unique[3], h + "/.local/bin");
    // Two node folders, one extra entry and eleven common entries; the located folder's repeat is
    // the only duplicate removed.
    EXPECT_EQ(unique.size(), 2u + 1u + 11u);

    test::ScopedEnvironmentVariable tmp("TMPDIR", "/var/tmp/x");
    test::ScopedEnvironmentVariable lang("LANG", "pt_BR.UTF-8");
    test::ScopedEnvironmentVariable all("LC_ALL", std::nullopt);
    const auto environment = AgentToolLocator::executionEnvironment(home.path(), entries);
    // With TMPDIR and LANG set and LC_ALL unset, the four variables are PATH, HOME, TMPDIR and
    // LANG.
    EXPECT_EQ(environment.size(), 4u);
    EXPECT_EQ(environment.at("TMPDIR"), "/var/tmp/x");
    EXPECT_EQ(environment.at("LANG"), "pt_BR.UTF-8");
}

// Empty strings and exact repeats are dropped, keeping first appearances. "/a/" stays apart from
// "/a" because trailing slashes are not normalised, and the two canonically equivalent paths
// collapse to the first.
TEST(AgentToolLocatorLists, UniqueEntries) {
    EXPECT_EQ(AgentToolLocator::uniquePathEntries(
                  {"", "/a", "/b", "/a", "/a/", "", "/caf\xc3\xa9", "/cafe\xcc\x81", "/b"}),
              (std::vector<std::string>{"/a", "/b", "/a/", "/caf\xc3\xa9"}));
}

// Symbolic links are followed, so a link to the program counts. Data without execute bits,
// folders, links to folders, dangling links, missing paths and the empty path do not.
TEST(AgentToolLocatorLists, ExecutableTest) {
    test::TempDir dir("vz-exec");
    makeExecutable(dir / "program");
    test::writeFile(dir / "data", "x");
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "program", dir / "link-to-program");
    fs::create_symlink(dir / "missing", dir / "dangling");
    fs::create_symlink(dir / "folder", dir / "link-to-folder");

    const struct {
        const char* name;
        bool executable;
    } cases[] = {{"program", true},   {"link-to-program", true}, {"data", false},          {"folder", false},
                 {"dangling", false}, {"link-to-folder", false}, {"does-not-exist", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(AgentToolLocator::isExecutableFile(dir / c.name), c.executable) << c.name;
    }
    EXPECT_FALSE(AgentToolLocator::isExecutableFile(""));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
