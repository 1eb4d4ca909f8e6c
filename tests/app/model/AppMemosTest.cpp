// The memos' area alone: a memo that arrives after the user has moved on, and the actions that
// need an input they lack.
#include "app/model/AppMemos.h"

#include "Gate.h"
#include "GatedMemoGenerator.h"
#include "MemosAlone.h"
#include "QtPrinters.h"
#include "support/LibrarySamples.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vz {
namespace {

namespace fs = std::filesystem;
using test::Gate;
using test::GatedMemoGenerator;
using test::waitUntil;

// Two saved sessions; the road's memo is held back while the user acts.
struct TwoSessions {
    std::shared_ptr<GatedMemoGenerator> generator = std::make_shared<GatedMemoGenerator>();
    test::MemosAlone area{(test::testApplication(), generator)};
    AppLibrary& library = *area.library.library;
    RecordingSession road = test::fullSession("Road", "2026-03-04T05:06:07Z");
    RecordingSession other = test::fullSession("Other", "2026-03-03T05:06:07Z");
    TranscriptDocument transcript = test::transcript(road.id, "Ship it.");

    TwoSessions() {
        FileStore& store = *area.library.store;
        road.memoPath.reset();
        other.memoPath = store.saveMemo(test::memo("Other memo"), other.id)->string();
        other.transcriptPath = store.saveTranscript(test::transcript(other.id, "Hello."), other.id)->string();
        road.transcriptPath = store.saveTranscript(transcript, road.id)->string();
        road.state = ProcessingState::memoGenerating;
        library.updateSession(other);
        library.updateSession(road);
        library.select(road.id);
        EXPECT_TRUE(area.library.selectionSettled());
        area.host->runBusy([this](AppMemos::Finish finish) {
            area.memos->runMemoTail(road, transcript, MemoHarness::codex,
                                    AppMemos::statusNoMemo(area.library.language), finish);
        });
        EXPECT_TRUE(waitUntil([&] { return generator->gate.arrivals() == 1; }));
    }

    void finish() {
        generator->gate.open();
        EXPECT_TRUE(waitUntil([&] { return !area.isBusy(); }));
        area.library.flushSessionSaves();
        EXPECT_TRUE(area.library.selectionSettled());
    }
};

TEST(AppMemosTest, AMemoForAnotherSessionThanTheSelectedOneIsCachedNotShown) {
    TwoSessions sessions;
    sessions.library.select(sessions.other.id);
    ASSERT_TRUE(sessions.area.library.selectionSettled());
    ASSERT_EQ(sessions.library.currentMemo()->suggestedTitle, "Other memo");
    // Changed on disk meanwhile: the end of the road reads the selection's files again.
    sessions.area.library.store->saveMemo(test::memo("Other memo, edited"), sessions.other.id);

    sessions.finish();

    EXPECT_EQ(sessions.library.currentMemo()->suggestedTitle, "Other memo, edited");
    EXPECT_EQ(sessions.library.currentTranscript()->sessionID, sessions.other.id);
    EXPECT_EQ(sessions.library.memoCache().at(sessions.road.id).suggestedTitle, "Planning");
    const auto stored = sessions.area.library.store->loadSessions();
    ASSERT_TRUE(stored);
    const auto road = std::find_if(stored->begin(), stored->end(),
                                   [&](const RecordingSession& s) { return s.id == sessions.road.id; });
    ASSERT_NE(road, stored->end());
    EXPECT_EQ(road->state, ProcessingState::complete);
    EXPECT_EQ(road->title, "Planning");
}

TEST(AppMemosTest, AMemoForADeletedSessionWritesNothing) {
    TwoSessions sessions;
    const fs::path folder = fs::path(*sessions.road.transcriptPath).parent_path();
    sessions.library.deleteSession(sessions.road.id);

    sessions.finish();

    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(sessions.library.memoCache().contains(sessions.road.id));
    const auto stored = sessions.area.library.store->loadSessions();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front().id, sessions.other.id);
    EXPECT_TRUE(sessions.area.banners().empty());
}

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

    library.select(noAudio.id);
    area.memos->processSelectedSession();
    EXPECT_FALSE(area.isBusy());

    // The transcript on screen belongs to another session than the selected one.
    library.select(selected.id);
    library.setCurrentTranscript(std::optional<TranscriptDocument>(test::transcript(noAudio.id, "Hi.")));
    area.memos->retryMemo();
    EXPECT_FALSE(area.isBusy());
    library.setCurrentTranscript(std::optional<TranscriptDocument>());
    area.memos->retryMemo();
    EXPECT_FALSE(area.isBusy());
    EXPECT_EQ(generator->gate.arrivals(), 0);
    EXPECT_TRUE(area.banners().empty());
}

} // namespace
} // namespace vz
