// The recording road through the whole model with stand-in capture and speech: the stop road on to
// the memo, a memo retried while another session stops, the clock in the length the window shows,
// and the speech model's download progress.
#include "app/model/AppModel.h"

#include "QtPrinters.h"
#include "RecordedFiles.h"
#include "RecordingModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::chunkAt;
using test::Gate;
using test::RecordingModel;
using test::waitUntil;

// Walks the library's list and returns a pointer into it, or nullptr when no session has the id;
// callers here read through it at once rather than keeping it across later changes to the list.
const RecordingSession* find(const AppModel& model, const Uuid& id) {
    for (const auto& session : model.library().sessions()) {
        if (session.id == id) {
            return &session;
        }
    }
    return nullptr;
}

// The session being recorded shows the clock's time as its length while it is selected.
TEST(AppModelRecordingTest, TheRecordingsShownLengthFollowsTheClock) {
    RecordingModel road;
    auto model = road.create();
    ASSERT_TRUE(model);
    ASSERT_TRUE(RecordingModel::start(*model));
    ASSERT_TRUE(road.fixture.lastTimer);
    // The fixture's clock moves 42 seconds before the timer ticks, so that tick is what turns the
    // elapsed time into 42.
    road.fixture.now += std::chrono::seconds(42);
    road.fixture.lastTimer->tick();
    ASSERT_TRUE(waitUntil([&] { return model->recording().recordingElapsed() == 42; }));
    // front() is the session just started, the only one in the library of this test.
    EXPECT_EQ(model->recording().displayDuration(model->library().sessions().front()), 42);
}

// The recorder's stop is held at a gate, so the stopping state can be checked mid-way before the
// whole path runs on to a finished memo.
TEST(AppModelRecordingTest, StopRunsTheRoadToTheMemo) {
    RecordingModel road;
    Gate stopGate;
    // Until stopGate.open() below, the recorder's stop cannot finish, so the checks on
    // isStoppingRecording and the status message see the session mid-stop.
    road.recorder->stopGate = &stopGate;
    auto model = road.create();
    ASSERT_TRUE(model);
    ASSERT_TRUE(RecordingModel::start(*model));
    const Uuid id = *model->recording().recordingSessionID();
    const fs::path folder = *road.fixture.store->chunkDirectory(id);
    // One chunk arrives while recording, and the wait confirms its live transcript is in before
    // the stop starts.
    road.recorder->chunk(chunkAt(0, folder));
    ASSERT_TRUE(waitUntil([&] { return model->recording().chunks().chunkTranscripts().size() == 1; }));
    // Chunk 0 comes back with the stop too; chunk 1 only with the stop.
    road.recorder->stopResult =
        test::outputFor(*road.fixture.store, id, {chunkAt(0, folder), chunkAt(1, folder)});

    QSignalSpy sessions(&model->library(), &AppLibrary::sessionsChanged);
    std::vector<std::pair<ProcessingState, std::optional<std::string>>> seen;
    // A pair is added only when the state differs from the last one added, so several
    // sessionsChanged signals in one state leave a single entry and seen lists each state once, in
    // order.
    QObject::connect(&model->library(), &AppLibrary::sessionsChanged, [&] {
        if (const auto* session = find(*model, id);
            session && (seen.empty() || seen.back().first != session->state)) {
            seen.emplace_back(session->state, session->statusMessage);
        }
    });
    model->recording().stopRecording();
    EXPECT_TRUE(model->recording().isStoppingRecording());
    EXPECT_FALSE(model->recording().canStopRecording());
    EXPECT_EQ(find(*model, id)->statusMessage, std::optional<std::string>("Stopping and saving recording."));
    // The stop count of 1 checked after the run shows that this call never reached the recorder.
    model->recording().stopRecording(); // a second stop is refused
    stopGate.open();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    // Pending session saves are written before the store is read back below.
    model->flushSessionSaves();

    EXPECT_EQ(road.recorder->stops.load(), 1);
    EXPECT_EQ(road.speech->calls().size(), 2u);
    const std::vector<ProcessingState> states = [&] {
        std::vector<ProcessingState> list;
        for (const auto& [state, status] : seen) {
            list.push_back(state);
        }
        return list;
    }();
    // The index in seen matches this list, so seen[1] is the recorded step and seen[3] the memo
    // step whose messages are checked next.
    EXPECT_EQ(states,
              (std::vector<ProcessingState>{ProcessingState::recording, ProcessingState::recorded,
                                            ProcessingState::transcribing, ProcessingState::memoGenerating,
                                            ProcessingState::complete}));
    EXPECT_EQ(seen[1].second, std::optional<std::string>("Recording saved. Starting local transcription."));
    EXPECT_EQ(seen[3].second, std::optional<std::string>("Generating structured memo with Codex CLI"));
    const RecordingSession done = *find(*model, id);
    EXPECT_EQ(done.endedAt, std::optional<DateTime>(road.fixture.now));
    EXPECT_EQ(done.duration, 1250);
    EXPECT_EQ(done.title, "Weekly sync");
    EXPECT_FALSE(model->recording().isStoppingRecording());
    // After the stop, neither the recording nor the chunk tracker keeps the session as active.
    EXPECT_EQ(model->recording().recordingSessionID(), std::nullopt);
    EXPECT_EQ(model->recording().chunks().activeSessionID(), std::nullopt);
    // Merged in time order, re-labelled from the whole recording's 16 kHz file.
    const auto saved = road.fixture.store->loadTranscript(id);
    ASSERT_TRUE(saved && *saved);
    ASSERT_EQ((*saved)->segments.size(), 2u);
    EXPECT_EQ((*saved)->segments[0].start, 0);
    // Two segments, one per chunk, with the chunk-1 segment after the chunk-0 one in time.
    EXPECT_EQ((*saved)->segments[1].start, 600);
    EXPECT_EQ((*saved)->segments[0].speakerLabel, "Relabelled");
    // Speaker labels come from the whole recording's file, not from the chunk files.
    EXPECT_TRUE(road.speech->relabelledFrom().string().ends_with("16khz-mono.wav"));
    EXPECT_EQ(model->library().currentTranscript(), **saved);
    const auto manifest = road.fixture.store->loadChunkManifest(id);
    ASSERT_TRUE(manifest);
    // The manifest holds both chunks, the one that only came with the stop included.
    EXPECT_EQ(manifest->size(), 2u);
}

// A recording's stop and a memo retry for an older session overlap; the memo gate holds both memo
// runs until both have arrived, then each session must end complete and the stop state must clear.
TEST(AppModelRecordingTest, AMemoRetryDuringAnotherSessionsStopBothEndRight) {
    RecordingModel road;
    Gate memoGate;
    road.memo->gate = &memoGate;
    auto model = road.create();
    ASSERT_TRUE(model);
    RecordingSession earlier = test::fullSession("Earlier", "2026-01-01T10:00:00Z");
    earlier.id = Uuid::generate();
    // memoFailed, with a transcript saved next, is the state a retry starts from.
    earlier.state = ProcessingState::memoFailed;
    ASSERT_TRUE(
        road.fixture.store->saveTranscript(test::transcript(earlier.id, "Earlier words"), earlier.id));
    model->library().updateSession(earlier);
    ASSERT_TRUE(RecordingModel::start(*model));
    const Uuid id = *model->recording().recordingSessionID();
    road.recorder->stopResult =
        test::outputFor(*road.fixture.store, id, {chunkAt(0, *road.fixture.store->chunkDirectory(id))});
    model->recording().stopRecording();
    // Selected after the stop starts, so the retry below works on the earlier session, not the one
    // being stopped.
    model->library().select(earlier.id);
    // The retry takes the transcript on screen, shown once the selection's files are read.
    ASSERT_TRUE(test::selectionSettled(*model));
    model->memos().retryMemo();
    // Two arrivals means the stopping session's memo and the retried memo wait at the gate
    // together, so they truly run at the same time.
    ASSERT_TRUE(waitUntil([&] { return memoGate.arrivals() == 2; }));
    memoGate.open();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(find(*model, id)->state, ProcessingState::complete);
    EXPECT_EQ(find(*model, earlier.id)->state, ProcessingState::complete);
    EXPECT_EQ(model->recording().chunks().activeSessionID(), std::nullopt);
    EXPECT_FALSE(model->recording().isStoppingRecording());
}

TEST(AppModelRecordingTest, SpeechModelDownloadProgressIsThrottledAndCleared) {
    RecordingModel road;
    auto model = road.create();
    ASSERT_TRUE(model);
    // Each signal stores the value then shown and the moment it was seen, for the spacing check
    // below.
    std::vector<std::pair<std::optional<double>, std::chrono::steady_clock::time_point>> changes;
    QObject::connect(&model->speechModel(), &AppSpeechModel::speechModelDownloadProgressChanged, [&] {
        changes.emplace_back(model->speechModel().speechModelDownloadProgress(),
                             std::chrono::steady_clock::now());
    });
    const auto observer = model->speechModel().downloadObserver();
    std::thread download([&] {
        observer.progress(0, std::nullopt); // no size known: nothing to show
        // 1001 reports about 0.6 ms apart, roughly 0.6 s in all, far more often than the signal
        // may fire.
        for (int i = 0; i <= 1000; ++i) {
            observer.progress(i, 1000);
            std::this_thread::sleep_for(std::chrono::microseconds(600));
        }
        observer.finished();
    });
    // finished() clears the progress, so a change with no value marks the end of the download.
    ASSERT_TRUE(waitUntil([&] { return !changes.empty() && !changes.back().first.has_value(); },
                          std::chrono::seconds(10)));
    download.join();
    // At least the first value, the value 1 and the clearing.
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes.front().first, std::optional<double>(0));
    // The last change is the clearing, so the one before it must carry the full value 1.
    EXPECT_EQ(changes[changes.size() - 2].first, std::optional<double>(1));
    for (std::size_t i = 1; i < changes.size(); ++i) {
        // Every pair of neighbouring signals, the final clearing too, is at least 240 ms apart.
        EXPECT_GE(changes[i].second - changes[i - 1].second, std::chrono::milliseconds(240));
    }
    // 0.427 shows as 42%, so 42.7 is cut down, not rounded up to 43.
    EXPECT_EQ(AppSpeechModel::downloadMessage(0.427, AppLanguage::english),
              QString::fromUtf8("Downloading the speech model… 42%"));
    EXPECT_EQ(AppSpeechModel::downloadMessage(1, AppLanguage::portugueseBrazil),
              QString::fromUtf8("Baixando o modelo de fala… 100%"));
    EXPECT_EQ(AppSpeechModel::downloadMessage(0, AppLanguage::spanish),
              QString::fromUtf8("Descargando el modelo de voz… 0%"));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
