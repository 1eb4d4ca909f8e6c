// The library's writer thread: a step that throws fails that step, told to its owner, and the
// thread goes on with the next.
#include "app/model/SessionListWriter.h"

#include "support/LibrarySamples.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(SessionListWriterTest, AStepThatThrowsFailsItselfAndTheNextStepRuns) {
    test::TempDir dir;
    const std::shared_ptr<FileStore> store = *FileStore::open(dir / "library");
    SessionListWriter writer(store);
    std::vector<std::string> failures;
    bool laterWorkRan = false;
    writer.runInOrder([] { throw std::bad_alloc(); },
                      [&](const std::string& cause) { failures.push_back(cause); });
    writer.runInOrder(
        [] {
            throw std::filesystem::filesystem_error("cannot write", std::filesystem::path("/x"),
                                                    std::make_error_code(std::errc::read_only_file_system));
        },
        [&](const std::string& cause) { failures.push_back(cause); });
    writer.runInOrder([&] { laterWorkRan = true; },
                      [&](const std::string& cause) { failures.push_back(cause); });
    const RecordingSession session = test::fullSession("Kept", "2026-03-04T05:06:07Z");
    std::optional<std::optional<FileStoreFailure>> saved;
    writer.save(
        {std::make_shared<const RecordingSession>(session)}, [](const FileStoreFailure&) {},
        [&](const std::optional<FileStoreFailure>& failure) { saved = failure; });
    writer.flush();

    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "out of memory");
    EXPECT_EQ(failures[1].rfind("file system error: ", 0), 0u) << failures[1];
    EXPECT_TRUE(laterWorkRan);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, std::nullopt);
    const auto stored = store->loadSessions();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front().id, session.id);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
