// The window's thread never waits on the library's files: once the model has started, every load,
// save, removal and rename of the store runs on another thread, whatever the user does.

#include "app/model/AppModel.h"

#include "RecordingModel.h"
#include "support/LibrarySamples.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::RecordingModel;
using test::waitUntil;

// Which store operations ran, and which of them ran on the main thread.
struct StoreAccessLog {
    std::mutex mutex;
    std::thread::id mainThread = std::this_thread::get_id();
    std::set<std::string> seen;
    std::vector<std::string> onMainThread;

    FileStore* watched = nullptr;

    void watch(FileStore& store) {
        store.setAccessObserver([this](std::string_view operation) {
            std::lock_guard lock(mutex);
            seen.emplace(operation);
            if (std::this_thread::get_id() == mainThread) {
                onMainThread.emplace_back(operation);
            }
        });
        watched = &store;
    }
    // The store calls the observer under its own lock, and the observer takes the log's: the
    // watch ends before the log is read, never with the log's lock held, so the two locks are
    // only ever taken in that one order.
    void stop() {
        if (watched != nullptr) {
            watched->setAccessObserver({});
            watched = nullptr;
        }
    }
    ~StoreAccessLog() { stop(); }
};

void writeBytes(const fs::path& path, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

TEST(AppModelStoreThreadTest, NoStoreCallRunsOnTheMainThreadAfterStartUp) {
    RecordingModel road;
    {
        // A library with a transcript and memo on disk, read at start-up.
        auto store = FileStore::open(road.fixture.defaultRoot).value();
        RecordingSession stored = test::fullSession("Stored", "2026-01-01T10:00:00Z");
        stored.id = Uuid::generate();
        stored.state = ProcessingState::memoFailed;
        ASSERT_TRUE(store->saveTranscript(test::transcript(stored.id, "Stored words"), stored.id));
        ASSERT_TRUE(store->saveMemo(test::memo("Stored memo"), stored.id));
        ASSERT_TRUE(store->saveSessions({stored}));
    }
    auto model = road.create();
    ASSERT_TRUE(model);
    ASSERT_TRUE(test::selectionSettled(*model));
    ASSERT_TRUE(test::backgroundReadsSettled(*model));
    ASSERT_EQ(model->library().sessions().size(), 1u);
    const Uuid storedID = model->library().sessions().front().id;
    ASSERT_TRUE(model->library().currentTranscript());
    ASSERT_TRUE(model->library().currentMemo());

    StoreAccessLog log;
    log.watch(*road.fixture.store);

    // A recording to its end: chunk, transcript, memo, renamed audio, list saves.
    ASSERT_TRUE(RecordingModel::start(*model));
    const Uuid recorded = *model->recording().recordingSessionID();
    const fs::path chunks = *road.fixture.store->chunkDirectory(recorded);
    RecordedAudioChunk chunk = test::chunk(0, chunks);
    chunk.duration = 600;
    road.recorder->chunk(chunk);
    RecordingOutput output;
    output.originalAudioURL = *road.fixture.store->audioURL(recorded, "audio.m4a");
    output.normalizedAudioURL = *road.fixture.store->normalizedAudioURL(recorded);
    writeBytes(output.originalAudioURL, 100);
    writeBytes(*output.normalizedAudioURL, 100);
    output.duration = 600;
    output.chunks = {chunk};
    road.recorder->stopResult = output;
    model->recording().stopRecording();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy() && !model->recording().isStoppingRecording(); }));
    ASSERT_TRUE(test::selectionSettled(*model));

    // Selecting the stored session reads its files; retrying its memo saves one and renames.
    model->library().select(storedID);
    ASSERT_TRUE(test::selectionSettled(*model));
    ASSERT_TRUE(model->library().currentTranscript());
    model->memos().retryMemo();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    ASSERT_TRUE(test::selectionSettled(*model));

    // Deleting the selected session removes its folder and reads the next selection's files.
    model->library().deleteSession(storedID);
    model->flushSessionSaves();
    ASSERT_TRUE(test::selectionSettled(*model));
    ASSERT_TRUE(test::backgroundReadsSettled(*model));
    model->flushSessionSaves();
    log.stop();

    std::lock_guard lock(log.mutex);
    EXPECT_TRUE(log.onMainThread.empty()) << "first on the main thread: " << log.onMainThread.front();
    // The watch saw the whole road, so an empty list above means something.
    for (const char* operation :
         {"saveChunkManifest", "saveChunkTranscript", "saveTranscript", "saveMemo", "renameFinalAudioFiles",
          "saveSessions", "loadTranscript", "loadMemo", "deleteSessionData"}) {
        EXPECT_TRUE(log.seen.contains(operation)) << operation;
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
