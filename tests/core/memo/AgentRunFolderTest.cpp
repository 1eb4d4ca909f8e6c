/*
 * Checks that AgentRunFolder::create makes a folder under TMPDIR named with the given prefix and
 * readable only by its owner. writeFile puts owner-only files in it and replaces their content in
 * one step. The folder and everything later put in it are removed when the owning object goes
 * away, and moving the object hands that duty on. Failures come back as FileSystemError values
 * carrying the operation, the path and the system error code.
 */
#include "core/memo/AgentRunFolder.h"

#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;

// Keeps the setuid, setgid and sticky bits along with the permissions, so a stray special bit
// would also fail the comparison.
unsigned mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(AgentRunFolder, IsPrivateAndGoesWithEverythingInIt) {
    test::TempDir root{"vz-run-folder"};
    const test::ScopedEnvironmentVariable tmpdir("TMPDIR", root.path().string());
    // With the mask cleared, a 0700 result shows that create restricts the mode itself. The mask
    // is restored right after create, before any ASSERT can leave the test with it still cleared.
    const ::mode_t previousMask = ::umask(0);
    std::optional<fs::path> folder;
    {
        auto created = AgentRunFolder::create("Prefix-");
        ::umask(previousMask);
        ASSERT_TRUE(created.has_value()) << created.error().description();
        folder = created->path();
        EXPECT_EQ(folder->parent_path(), root.path());
        EXPECT_TRUE(folder->filename().string().starts_with("Prefix-"));
        // The 7 characters of "Prefix-" are followed by 36 more.
        EXPECT_EQ(folder->filename().string().size(), 7u + 36u);
        EXPECT_EQ(mode(*folder), 0700u);

        const auto file = created->writeFile("request.json", "{\"a\":1}");
        ASSERT_TRUE(file.has_value()) << file.error().description();
        EXPECT_EQ(test::readFile(*file), "{\"a\":1}");
        EXPECT_EQ(mode(*file), 0600u);
        // Written again in one step: the old content is replaced whole, no temporary stays.
        ASSERT_TRUE(created->writeFile("request.json", "{}").has_value());
        EXPECT_EQ(test::readFile(*file), "{}");
        // A single entry proves the rewrite left no temporary file beside request.json.
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(*folder)) {
            ++entries;
        }
        EXPECT_EQ(entries, 1);
        // Nested folders made by someone else check that removal takes the whole tree.
        fs::create_directories(*folder / "made/by/the/tool");

        // Moved, it is removed by its new owner; the one moved from removes nothing.
        {
            AgentRunFolder moved = std::move(*created);
            EXPECT_TRUE(fs::exists(*folder));
        }
        EXPECT_FALSE(fs::exists(*folder));
        // Recreated so the check after the outer block shows the moved-from object's destructor
        // deletes nothing.
        fs::create_directory(*folder);
    }
    EXPECT_TRUE(fs::exists(*folder));
}

TEST(AgentRunFolder, FailuresAreTheFileSystemsOwn) {
    test::TempDir root{"vz-run-folder"};
    {
        // A TMPDIR that does not exist makes create fail with the system's own error code.
        const test::ScopedEnvironmentVariable tmpdir("TMPDIR", (root / "missing").string());
        const auto created = AgentRunFolder::create("Prefix-");
        ASSERT_FALSE(created.has_value());
        EXPECT_EQ(created.error().code(), std::errc::no_such_file_or_directory);
    }
    const test::ScopedEnvironmentVariable tmpdir("TMPDIR", root.path().string());
    auto created = AgentRunFolder::create("Prefix-");
    ASSERT_TRUE(created.has_value());
    // A missing subfolder is not created for the caller, so the write fails and reports the full
    // path under the folder.
    const auto written = created->writeFile("no/such/folder.json", "{}");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().operation(), FileSystemError::Operation::write);
    EXPECT_EQ(written.error().path(), created->path() / "no/such/folder.json");
    EXPECT_EQ(written.error().code(), std::errc::no_such_file_or_directory);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
