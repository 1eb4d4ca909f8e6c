#include "core/library/FileStore.h"

#include "support/LibrarySamples.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::TempDir;

// Sessions in the larger of the two indexes: enough that writing one takes long enough for the
// kill to land inside it. The sanitizer builds encode them unoptimised and many times slower, so a
// fifth of them takes as long there; at full size the test outlasted its time-out on a loaded
// machine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kLargeIndexSessions = 4000;
#else
constexpr int kLargeIndexSessions = 20000;
#endif

std::vector<RecordingSession> largeIndex(const std::string& mark, int count) {
    std::vector<RecordingSession> sessions;
    sessions.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto session = test::fullSession(mark, "2024-01-01T00:00:00Z");
        session.startedAt += std::chrono::minutes(i);
        sessions.push_back(std::move(session));
    }
    return sessions;
}

struct FileState {
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileState& other) const {
        return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileState stateOf(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return {info.st_ino, info.st_size, info.st_mtim};
}

bool hasTemporaryFile(const fs::path& root) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        if (entry.path().filename().string().starts_with(".sessions-v1.json.tmp-")) {
            return true;
        }
    }
    return false;
}

// True once a save has begun writing: a temporary file beside the index, or (for a writer that
// wrote in place) any change to the index itself.
bool writingHasBegun(const fs::path& root, const FileState& before) {
    return hasTemporaryFile(root) || !(stateOf(root / "sessions-v1.json") == before);
}

// A process killed while it writes a large index leaves the index as it was before that save
// or as the save made it, never a part of either, and its temporary file does not outlive the
// next opening.
TEST(FileStoreCrash, AKilledSaveLeavesTheOldOrTheNewIndexWhole) {
    TempDir dir;
    const auto root = dir / "lib";
    const auto listA = largeIndex("A", kLargeIndexSessions);
    const auto listB = largeIndex("B", kLargeIndexSessions - kLargeIndexSessions / 20);
    ASSERT_TRUE(FileStore::open(root).value()->saveSessions(listA));

    constexpr int kExtraDelayMs[] = {0, 0, 1, 3, 8, 20};
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto before = stateOf(root / "sessions-v1.json");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto store = FileStore::open(root);
            for (;;) {
                if (!store || !(*store)->saveSessions(listB) || !(*store)->saveSessions(listA)) {
                    ::_exit(3);
                }
            }
        }
        // Wait until the child has started writing, then let it run on for a moment so the kill
        // lands at different stages: writing, flushing, renaming, encoding the next list.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!writingHasBegun(root, before) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kExtraDelayMs[round]));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << status;

        // Opening again clears whatever temporary file the kill left behind.
        auto loaded = FileStore::open(root).value()->loadSessions();
        EXPECT_FALSE(hasTemporaryFile(root));
        ASSERT_TRUE(loaded) << loaded.error().description();
        const auto& expected = loaded->size() == listA.size() ? listA : listB;
        ASSERT_EQ(loaded->size(), expected.size());
        // Loaded newest first; the lists were built oldest first.
        EXPECT_EQ(loaded->front(), expected.back());
        EXPECT_EQ(loaded->back(), expected.front());
        EXPECT_TRUE(std::all_of(loaded->begin(), loaded->end(), [&](const RecordingSession& s) {
            return s.title == expected.front().title;
        }));
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
