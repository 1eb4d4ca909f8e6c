/*
 * Checks when the process and retry-memo buttons of SessionActions are enabled, and that they
 * follow later changes. ActionAreas builds the library and memos models in isolation and owns a
 * BusyFlag that the test drives. A case table sets state, audio paths, busy and transcript, then
 * builds fresh actions. A second test keeps one SessionActions and changes the busy flag, the
 * transcript and the session under it. In the cases, process needs some audio path and a state
 * other than recording, transcribing or memo generation. Retry needs a loaded transcript and no
 * transcription or memo run. Busy disables both.
 */
#include "app/model/MemosAlone.h"
#include "support/GuiApp.h"
#include "support/LibrarySamples.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/BusyFlag.h"
#include "ui/main/SessionActions.h"
#include "ui/theme/Theme.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// What the row reads: the library and the memos' area built alone, and a busy flag the test sets.
struct ActionAreas {
    explicit ActionAreas(const std::vector<std::string>& languages = {"en-US"})
        : memosAlone(nullptr, nullptr, languages) {}

    AppLibrary& library() { return *memosAlone.library.library; }
    AppMemos& memos() { return *memosAlone.memos; }
    AppLanguage language() const { return memosAlone.library.language; }
    // The flag reads isBusy only through its callback, so emitting changed is what lets bound
    // buttons look again, which the second test relies on.
    void setIsBusy(bool value) {
        isBusy = value;
        emit busy.changed();
    }

    test::MemosAlone memosAlone;
    bool isBusy = false;
    // Reads isBusy through this each time it is asked, so it reflects setIsBusy at once.
    BusyFlag busy{[this] { return isBusy; }};
};

TEST(SessionActionsTest, WhenEachButtonIsEnabled) {
    test::guiApp();
    ActionAreas areas;
    // none leaves both paths unset, while emptyPath sets the original path to an empty string.
    enum class Audio { none, original, normalized, emptyPath };
    const struct {
        const char* name;
        ProcessingState state;
        Audio audio;
        bool busy;
        bool transcript;
        bool process;
        bool retry;
    } cases[] = {
        {"complete with audio and transcript", ProcessingState::complete, Audio::original, false, true, true,
         true},
        {"recording", ProcessingState::recording, Audio::original, false, true, false, true},
        {"recording without transcript", ProcessingState::recording, Audio::original, false, false, false,
         false},
        {"no audio path", ProcessingState::complete, Audio::none, false, true, false, true},
        {"only the normalized file", ProcessingState::complete, Audio::normalized, false, false, true, false},
        {"an empty path counts", ProcessingState::recorded, Audio::emptyPath, false, false, true, false},
        {"memo failed with transcript", ProcessingState::memoFailed, Audio::original, false, true, true,
         true},
        {"nothing loaded", ProcessingState::transcriptionFailed, Audio::original, false, false, true, false},
        {"busy", ProcessingState::complete, Audio::original, true, true, false, false},
        // A run already writes the session.
        {"transcribing", ProcessingState::transcribing, Audio::original, false, true, false, false},
        {"generating memo", ProcessingState::memoGenerating, Audio::original, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSession session = test::fullSession("Session", "2025-03-04T14:05:00Z");
        session.state = c.state;
        // Both paths are cleared first, so only the case's choice of audio remains from the sample
        // session.
        session.originalAudioPath.reset();
        session.normalizedAudioPath.reset();
        if (c.audio == Audio::original) {
            session.originalAudioPath = "/tmp/a.m4a";
        } else if (c.audio == Audio::normalized) {
            session.normalizedAudioPath = "/tmp/a.wav";
        } else if (c.audio == Audio::emptyPath) {
            // An empty but present path still enables processing, as the recorded row expects.
            session.originalAudioPath = "";
        }
        // Busy and transcript are set before the actions are built, so this test sees only their
        // starting state. Following later changes is the next test's job.
        areas.setIsBusy(c.busy);
        areas.library().setCurrentTranscript(
            c.transcript ? std::optional(test::transcript(session.id, "Hello")) : std::nullopt);
        SessionActions actions(areas.library(), areas.memos(), areas.busy, areas.language(), session);
        EXPECT_EQ(actions.processButton()->isEnabled(), c.process);
        EXPECT_EQ(actions.retryMemoButton()->isEnabled(), c.retry);
    }
}

TEST(SessionActionsTest, ButtonsFollowTheLibraryAndBusyFlagWithoutBeingRebuilt) {
    test::guiApp();
    ActionAreas areas({"pt-BR"});
    RecordingSession session = test::fullSession("Session", "2025-03-04T14:05:00Z");
    // With a transcript and a sample session, process starts enabled and the labels come in
    // Portuguese.
    areas.library().setCurrentTranscript(test::transcript(session.id, "Olá"));
    SessionActions actions(areas.library(), areas.memos(), areas.busy, areas.language(), session);
    EXPECT_EQ(actions.processButton()->text(), QStringLiteral("Processar"));
    EXPECT_EQ(actions.retryMemoButton()->text(), QStringLiteral("Tentar memo novamente"));
    ASSERT_TRUE(actions.processButton()->isEnabled());

    // Toggling the busy flag on the same instance flips both buttons, through the flag's changed
    // signal.
    areas.setIsBusy(true);
    EXPECT_FALSE(actions.processButton()->isEnabled());
    EXPECT_FALSE(actions.retryMemoButton()->isEnabled());
    areas.setIsBusy(false);
    EXPECT_TRUE(actions.processButton()->isEnabled());
    EXPECT_TRUE(actions.retryMemoButton()->isEnabled());

    // Clearing the library's transcript disables retry with no call on actions.
    areas.library().setCurrentTranscript(std::nullopt);
    EXPECT_FALSE(actions.retryMemoButton()->isEnabled());
    session.state = ProcessingState::recording;
    // The edited state reaches the buttons through setSession.
    actions.setSession(session);
    EXPECT_FALSE(actions.processButton()->isEnabled());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
