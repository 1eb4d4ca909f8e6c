/*
 * Checks AtomicFile only through what it leaves on disk. A one-call write, or a create, append and
 * commit sequence, replaces the target whole and shows nothing before the commit. An object
 * dropped without a commit takes its temporary with it, and the replaced file's mode carries over.
 * A failed write keeps the old bytes and adds no file to the folder. Each test works in its own
 * TempDir, and namesIn lists a folder so that a stray temporary beside the target makes the
 * comparison fail.
 */
#include "core/library/AtomicFile.h"

#include "support/FileSystemProbes.h"
#include "support/TempDir.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::FileSizeLimit;
using test::namesIn;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNothingElseBehind) {
    TempDir dir;
    const auto target = dir / "index.json";
    // The old content is 10000 bytes and the new one five, so a replacement that overwrote only
    // the start without truncating would leave a tail of x characters and fail the read below.
    writeFile(target, std::string(10000, 'x'));

    ASSERT_TRUE(AtomicFile::write(target, "short"));
    EXPECT_EQ(readFile(target), "short");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"index.json"});

    // Appending in pieces gives the same file as one write.
    auto file = AtomicFile::create(target);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->append("one "));
    ASSERT_TRUE(file->append("two"));
    EXPECT_EQ(readFile(target), "short") << "nothing is visible before the commit";
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(readFile(target), "one two");
}

TEST(AtomicFile, AbandonedFileRemovesItsTemporaryAndKeepsTheOldContent) {
    TempDir dir;
    const auto target = dir / "memo.json";
    writeFile(target, "old");
    {
        auto file = AtomicFile::create(target);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->append("new"));
        // The temporary exists while the object lives. The checks after the block therefore show
        // that dropping the object removed it, not that it was never made.
        EXPECT_TRUE(fs::exists(file->temporaryPath()));
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"memo.json"});
}

TEST(AtomicFile, KeepsThePermissionsOfTheFileItReplaces) {
    TempDir dir;
    const auto target = dir / "private.json";
    writeFile(target, "old");
    ::chmod(target.c_str(), 0600);
    ASSERT_TRUE(AtomicFile::write(target, "new"));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // Masking with 0777 compares only the permission bits and leaves out the file-type bits that
    // st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AtomicFile, FailedWritesLeaveTheOldFileAndNoTemporary) {
    struct Case {
        const char* name;
        std::function<std::expected<void, FileSystemError>(const TempDir&)> attempt;
    };
    const std::string big(64 * 1024, 'n');
    const Case cases[] = {
        {"write beyond the file size limit",
         [&](const TempDir& dir) {
             // The limit lives only while this lambda runs, so the setup write and the checks in
             // the loop are not cut short by it. At 1024 bytes it is far below the 64 KiB payload,
             // so the write must fail partway.
             FileSizeLimit limit(1024);
             return AtomicFile::write(dir / "sub" / "file.json", big);
         }},
        {"folder that does not exist",
         [&](const TempDir& dir) { return AtomicFile::write(dir / "gone" / "file.json", big); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The old file is written into sub in every case, including the one aimed at the missing
        // gone folder, so the checks below read the same for both.
        writeFile(dir / "sub" / "file.json", "previous");
        auto result = c.attempt(dir);
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().description().empty());
        EXPECT_EQ(readFile(dir / "sub" / "file.json"), "previous");
        EXPECT_EQ(namesIn(dir / "sub"), std::vector<std::string>{"file.json"});
    }
}

// Permission bits do not stop root, so the write runs as an unprivileged user.
TEST(AtomicFile, WriteIntoAReadOnlyFolderFailsAndLeavesTheOldFile) {
    TempDir dir;
    writeFile(dir / "sub" / "file.json", "previous");
    test::handToUnprivilegedUser(dir.path());
    fs::permissions(dir / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    // The write runs in a child process and only its returned text comes back. That text is the
    // error description, which must carry the system's Permission denied message.
    const auto run = test::runUnprivileged([&] {
        auto result = AtomicFile::write(dir / "sub" / "file.json", std::string(64 * 1024, 'n'));
        return result ? std::string("written") : result.error().description();
    });
    // Write permission is given back before any skip or assertion, so TempDir can remove the
    // folder whatever the outcome.
    fs::permissions(dir / "sub", fs::perms::owner_all);
    if (run.status == test::ChildResult::Status::cannotDropRoot) {
        GTEST_SKIP() << run.text;
    }
    ASSERT_EQ(run.status, test::ChildResult::Status::finished) << run.text;
    EXPECT_NE(run.text.find("Permission denied"), std::string::npos) << run.text;
    EXPECT_EQ(readFile(dir / "sub" / "file.json"), "previous");
    EXPECT_EQ(namesIn(dir / "sub"), std::vector<std::string>{"file.json"});
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
