#include "core/library/FileStore.h"

#include "support/LibrarySamples.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::TempDir;

constexpr int kWriters = 4;
constexpr int kSavesPerWriter = 30;
constexpr int kSessionsPerList = 150;

// A list whose every entry names the save it came from ("3/17"), so a load that mixed two
// saves would show two names.
std::vector<RecordingSession> sessionsMarked(const std::string& mark) {
    std::vector<RecordingSession> sessions;
    for (int i = 0; i < kSessionsPerList; ++i) {
        auto session = test::fullSession(mark, "2025-01-31T09:00:00Z");
        session.startedAt += std::chrono::minutes(i);
        sessions.push_back(session);
    }
    return sessions;
}

std::vector<RecordedAudioChunk> chunksMarked(int writer, int save, const fs::path& folder) {
    std::vector<RecordedAudioChunk> chunks;
    for (int i = 0; i < 40; ++i) {
        auto chunk = test::chunk(i, folder);
        chunk.duration = writer * 1000 + save; // the mark
        chunks.push_back(chunk);
    }
    return chunks;
}

std::string markOf(const std::vector<RecordingSession>& sessions) {
    for (const auto& session : sessions) {
        if (session.title != sessions.front().title) {
            return "mixed";
        }
    }
    return sessions.size() == static_cast<size_t>(kSessionsPerList) ? sessions.front().title : "short";
}

// Several threads save the index and a chunk manifest while others load them, through the
// same store and through a second store on the same folder (which does not share the lock,
// so only the atomic replacement keeps its readers from seeing half a file).
TEST(FileStoreConcurrency, ReadersNeverSeeATornFileAndTheLastSaveWins) {
    TempDir dir;
    auto store = FileStore::open(dir / "lib").value();
    auto otherStore = FileStore::open(dir / "lib").value();
    const auto sessionId = Uuid::generate();
    ASSERT_TRUE(store->saveSessions(sessionsMarked("initial")));
    ASSERT_TRUE(store->saveChunkManifest(chunksMarked(9, 0, dir.path()), sessionId));

    std::atomic<int> writersRunning{kWriters};
    std::atomic<int> loads{0};
    std::atomic<int> badLoads{0};
    std::vector<std::jthread> threads;
    for (int writer = 0; writer < kWriters; ++writer) {
        threads.emplace_back([&, writer] {
            for (int save = 0; save < kSavesPerWriter; ++save) {
                const auto mark = std::to_string(writer) + "/" + std::to_string(save);
                if (!store->saveSessions(sessionsMarked(mark)) ||
                    !store->saveChunkManifest(chunksMarked(writer, save, dir.path()), sessionId)) {
                    ++badLoads;
                }
            }
            --writersRunning;
        });
    }
    for (FileStore* reader : {store.get(), otherStore.get()}) {
        threads.emplace_back([&, reader] {
            while (writersRunning > 0) {
                auto sessions = reader->loadSessions();
                auto chunks = reader->loadChunkManifest(sessionId);
                ++loads;
                const auto mark = sessions ? markOf(*sessions) : std::string("unreadable");
                if (mark != "initial" && mark.find('/') == std::string::npos) {
                    ++badLoads;
                }
                if (!chunks || chunks->size() != 40 ||
                    std::any_of(chunks->begin(), chunks->end(), [&](const RecordedAudioChunk& c) {
                        return c.duration != chunks->front().duration;
                    })) {
                    ++badLoads;
                }
            }
        });
    }
    threads.clear();

    EXPECT_GT(loads.load(), 0);
    EXPECT_EQ(badLoads.load(), 0);

    // Each writer's saves follow one another, so whichever save ran last overall was some
    // writer's final one; an earlier save can never land on top of it.
    auto finalSessions = otherStore->loadSessions();
    ASSERT_TRUE(finalSessions);
    const auto mark = markOf(*finalSessions);
    EXPECT_EQ(mark.substr(mark.find('/') + 1), std::to_string(kSavesPerWriter - 1)) << mark;
    auto finalChunks = otherStore->loadChunkManifest(sessionId);
    ASSERT_TRUE(finalChunks);
    EXPECT_EQ(static_cast<int>(finalChunks->front().duration) % 1000, kSavesPerWriter - 1);

    // No temporary file is left anywhere.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "lib")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
