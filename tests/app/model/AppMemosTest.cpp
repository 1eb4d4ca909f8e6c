// The memos' area alone: a memo that arrives after the user has moved on, and the actions that
// need an input they lack.
#include "app/model/AppMemos.h"

#include "Gate.h"
#include "GatedMemoGenerator.h"
#include "MemosAlone.h"
#include "QtPrinters.h"
#include "RecordingRoadFakes.h"
#include "support/LibrarySamples.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::Gate;
using test::GatedMemoGenerator;
using test::waitUntil;

// Two saved sessions; the road's memo is held back while the user acts.
struct TwoSessions {
    // A gated generator holds the road's memo until finish() opens the gate.
    std::shared_ptr<GatedMemoGenerator> generator = std::make_shared<GatedMemoGenerator>();
    // The comma operator makes sure the test application exists before the area is built with the
    // generator.
    test::MemosAlone area{(test::testApplication(), generator)};
    AppLibrary& library = *area.library.library;
    // Two sessions with different times, so they stay distinct in the library.
    RecordingSession road = test::fullSession("Road", "2026-03-04T05:06:07Z");
    RecordingSession other = test::fullSession("Other", "2026-03-03T05:06:07Z");
    TranscriptDocument transcript = test::transcript(road.id, "Ship it.");

    // Other gets a saved memo and transcript. Road gets only a transcript, is marked as
    // generating, is selected, and its memo run starts. The constructor returns only once the
    // generator has been reached, so each test acts while the memo is in flight.
    TwoSessions() {
        FileStore& store = *area.library.store;
        road.memoPath.reset();
        // Dereferences the store results; a failed save would stop the fixture here.
        other.memoPath = store.saveMemo(test::memo("Other memo"), other.id)->string();
        other.transcriptPath = store.saveTranscript(test::transcript(other.id, "Hello."), other.id)->string();
        road.transcriptPath = store.saveTranscript(transcript, road.id)->string();
        road.state = ProcessingState::memoGenerating;
        library.updateSession(other);
        library.updateSession(road);
        library.select(road.id);
        EXPECT_TRUE(area.library.selectionSettled());
        // runBusy hands the run its Finish callback, and the area stays busy until that callback
        // is called.
        area.host->runBusy([this](AppMemos::Finish finish) {
            area.memos->runMemoTail(road, transcript, MemoHarness::codex,
                                    AppMemos::statusNoMemo(area.library.language), finish);
        });
        // Waits for the generator call to be in flight, so the test's actions happen mid-run.
        EXPECT_TRUE(waitUntil([&] { return generator->gate.arrivals() == 1; }));
    }

    // Lets the held memo through, waits for the run to end, and flushes session saves so that
    // loadSessions sees them.
    void finish() {
        generator->gate.open();
        EXPECT_TRUE(waitUntil([&] { return !area.isBusy(); }));
        area.library.flushSessionSaves();
        EXPECT_TRUE(area.library.selectionSettled());
    }
};

// The user moves to the other session while the road's memo is pending. The finished memo must go
// to the cache and the store, not to the screen.
TEST(AppMemosTest, AMemoForAnotherSessionThanTheSelectedOneIsCachedNotShown) {
    TwoSessions sessions;
    sessions.library.select(sessions.other.id);
    ASSERT_TRUE(sessions.area.library.selectionSettled());
    ASSERT_EQ(sessions.library.currentMemo()->suggestedTitle, "Other memo");
    // Changed on disk meanwhile: the end of the road reads the selection's files again.
    sessions.area.library.store->saveMemo(test::memo("Other memo, edited"), sessions.other.id);

    // At the end of the run the selected session's files are read again, which is why the edited
    // memo shows.
    sessions.finish();

    EXPECT_EQ(sessions.library.currentMemo()->suggestedTitle, "Other memo, edited");
    EXPECT_EQ(sessions.library.currentTranscript()->sessionID, sessions.other.id);
    // The road's memo is cached under its own id even though another session is selected.
    EXPECT_EQ(sessions.library.memoCache().at(sessions.road.id).suggestedTitle, "Planning");
    const auto stored = sessions.area.library.store->loadSessions();
    ASSERT_TRUE(stored);
    const auto road = std::find_if(stored->begin(), stored->end(),
                                   [&](const RecordingSession& s) { return s.id == sessions.road.id; });
    ASSERT_NE(road, stored->end());
    // The store has the road complete and titled from the memo's suggested title.
    EXPECT_EQ(road->state, ProcessingState::complete);
    EXPECT_EQ(road->title, "Planning");
}

// Deleting the road mid-run must leave no folder, no cache entry, no stored session and no banner
// once the memo arrives.
TEST(AppMemosTest, AMemoForADeletedSessionWritesNothing) {
    TwoSessions sessions;
    const fs::path folder = fs::path(*sessions.road.transcriptPath).parent_path();
    sessions.library.deleteSession(sessions.road.id);

    sessions.finish();

    // The road's folder is taken from its transcript path and must be gone after the run.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(sessions.library.memoCache().contains(sessions.road.id));
    const auto stored = sessions.area.library.store->loadSessions();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front().id, sessions.other.id);
    EXPECT_TRUE(sessions.area.banners().empty());
}

// A memo generator that hands back one memo, after `fail` has had its say.
class ThrowingMemo final : public MemoGenerating {
public:
    // An optional hook run before answering; when it is empty the generator just returns its memo.
    std::function<void()> fail;

    std::expected<MemoArtifact, MemoGenerationError>
    generateMemo(const TranscriptDocument&, const std::string&, std::stop_token) override {
        if (fail) {
            fail();
        }
        return test::memo("Planning");
    }
};

// Processing runs the transcription and then the memo on worker threads: whichever throws fails
// the session with the cause, its audio kept, and the next run goes through.
TEST(AppMemosTest, AProcessRunThatThrowsFailsItsSessionAndTheNextRunWorks) {
    // The loop runs two cases: a throw in the transcription and a throw in the memo.
    test::testApplication();
    struct Case {
        const char* name;
        bool inTheMemo; // else in the transcription
        ProcessingState state;
        const char* cause;
    };
    const Case cases[] = {
        {"the transcription meets a file-system error", false, ProcessingState::transcriptionFailed,
         "file system error"},
        {"the memo runs out of memory", true, ProcessingState::memoFailed, "out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto generator = std::make_shared<ThrowingMemo>();
        const auto speech = std::make_shared<test::FakeSpeech>();
        // Each case gets its own area, so one case's failure cannot carry into the next.
        test::MemosAlone area(generator, speech);
        AppLibrary& library = *area.library.library;
        const RecordingSession session = test::fullSession("Road", "2026-03-04T05:06:07Z");
        library.updateSession(session);
        library.select(session.id);
        ASSERT_TRUE(area.library.selectionSettled());
        if (c.inTheMemo) {
            // Throws from inside the memo generator, on a worker thread.
            generator->fail = [] { throw std::bad_alloc(); };
        } else {
            // Throws a file-system error from the transcription instead of returning a result.
            speech->answer = [](double) -> std::optional<test::FakeSpeech::Result> {
                throw std::filesystem::filesystem_error("cannot read", fs::path("/gone"),
                                                        std::make_error_code(std::errc::io_error));
            };
        }
        const auto current = [&] {
            return *std::find_if(library.sessions().begin(), library.sessions().end(),
                                 [&](const RecordingSession& s) { return s.id == session.id; });
        };
        area.memos->processSelectedSession();
        ASSERT_TRUE(waitUntil([&] { return !area.isBusy(); }));
        const RecordingSession failed = current();
        EXPECT_EQ(failed.state, c.state);
        ASSERT_TRUE(failed.errorMessage);
        // The error message must contain the cause of the throw.
        EXPECT_NE(failed.errorMessage->find(c.cause), std::string::npos) << *failed.errorMessage;
        // A failed run must keep the session's original audio.
        EXPECT_EQ(failed.originalAudioPath, session.originalAudioPath);

        // Clearing both hooks lets the second run through, which must end complete.
        generator->fail = {};
        speech->answer = {};
        area.memos->processSelectedSession();
        ASSERT_TRUE(waitUntil([&] { return !area.isBusy(); }));
        EXPECT_EQ(current().state, ProcessingState::complete);
    }
}

// Actions whose inputs are missing must do nothing: they start no run, call no generator and raise
// no banner.
TEST(AppMemosTest, RetryAndReprocessingNeedTheirInputs) {
    test::testApplication();
    const auto generator = std::make_shared<GatedMemoGenerator>();
    test::MemosAlone area(generator);
    AppLibrary& library = *area.library.library;
    RecordingSession noAudio = test::fullSession("No audio", "2026-03-04T05:06:07Z");
    noAudio.originalAudioPath.reset();
    noAudio.normalizedAudioPath.reset();
    RecordingSession selected = test::fullSession("Selected", "2026-03-05T05:06:07Z");
    library.updateSession(noAudio);
    library.updateSession(selected);

    // A session without any audio cannot be processed, so the area never turns busy.
    library.select(noAudio.id);
    area.memos->processSelectedSession();
    EXPECT_FALSE(area.isBusy());

    // The transcript on screen belongs to another session than the selected one.
    library.select(selected.id);
    // A transcript on screen that belongs to a different session must not be used for a retry.
    library.setCurrentTranscript(std::optional<TranscriptDocument>(test::transcript(noAudio.id, "Hi.")));
    area.memos->retryMemo();
    EXPECT_FALSE(area.isBusy());
    // No transcript at all is refused the same way.
    library.setCurrentTranscript(std::optional<TranscriptDocument>());
    area.memos->retryMemo();
    EXPECT_FALSE(area.isBusy());
    // The generator was never reached, so none of the refused actions got as far as generating a
    // memo.
    EXPECT_EQ(generator->gate.arrivals(), 0);
    EXPECT_TRUE(area.banners().empty());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
