/*
 * Tests NpmInstallPlan: the npm command shown for a package, with --prefix and --globalconfig
 * added only when the plan sets them, and the check of whether a prefix could be written.
 */
#include "core/memo/NpmInstallPlan.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;

TEST(NpmInstallPlanTest, CommandAndArguments) {
    const NpmInstallPlan plain;
    EXPECT_EQ(plain.command("opencode-ai"), "npm i -g opencode-ai");
    EXPECT_TRUE(plain.extraArguments().empty());
    const NpmInstallPlan user{fs::path("/home/ana/.local")};
    EXPECT_EQ(user.command("@openai/codex"), "npm i -g @openai/codex --prefix /home/ana/.local");
    EXPECT_EQ(user.extraArguments(), (std::vector<std::string>{"--prefix", "/home/ana/.local"}));
    const NpmInstallPlan keepsSettings{fs::path("/home/ana/.local"), fs::path("/usr/etc/npmrc")};
    EXPECT_EQ(keepsSettings.command("opencode-ai"),
              "npm i -g opencode-ai --prefix /home/ana/.local --globalconfig /usr/etc/npmrc");
}

// A prefix counts as writable when its folders exist or could be created below an existing folder.
// A regular file in the way makes it unwritable, whether above the prefix or where npm's bin
// folder goes. So does a relative path of which no part exists.
TEST(NpmInstallPlanTest, WritablePrefix) {
    test::TempDir dir{"vz-npm-prefix"};
    test::writeFile(dir / "file", "not a folder");
    fs::create_directories(dir / "made/lib/node_modules");
    fs::create_directories(dir / "made/bin");
    test::writeFile(dir / "half/bin", "a file where npm puts its programs");
    struct Case {
        const char* name;
        fs::path prefix;
        bool writable;
    };
    const Case cases[] = {
        {"folders that exist", dir / "made", true},
        {"folders npm would create", dir / "new/prefix", true},
        {"below a regular file", dir / "file/prefix", false},
        {"a file where a folder must go", dir / "half", false},
        {"nothing of it exists, not even the root", fs::path("relative/prefix"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NpmInstallPlan::isWritablePrefix(c.prefix), c.writable);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
