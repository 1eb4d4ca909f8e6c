#include "app/model/AppModel.h"
#include "support/GuiApp.h"
#include "support/LibrarySamples.h"
#include "ui/controls/GlassButton.h"
#include "ui/main/SessionActions.h"
#include "ui/theme/Theme.h"

#include "../../app/model/AppModelFixture.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using test::AppModelFixture;

TEST(SessionActionsTest, WhenEachButtonIsEnabled) {
    test::guiApp();
    AppModelFixture fixture;
    auto model = fixture.create();
    ASSERT_TRUE(model);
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
        session.originalAudioPath.reset();
        session.normalizedAudioPath.reset();
        if (c.audio == Audio::original) {
            session.originalAudioPath = "/tmp/a.m4a";
        } else if (c.audio == Audio::normalized) {
            session.normalizedAudioPath = "/tmp/a.wav";
        } else if (c.audio == Audio::emptyPath) {
            session.originalAudioPath = "";
        }
        model->setIsBusy(c.busy);
        model->setCurrentTranscript(c.transcript ? std::optional(test::transcript(session.id, "Hello"))
                                                 : std::nullopt);
        SessionActions actions(*model, session);
        EXPECT_EQ(actions.processButton()->isEnabled(), c.process);
        EXPECT_EQ(actions.retryMemoButton()->isEnabled(), c.retry);
    }
}

TEST(SessionActionsTest, ButtonsFollowTheModelWithoutBeingRebuilt) {
    test::guiApp();
    AppModelFixture fixture;
    auto model = fixture.create({"pt-BR"});
    ASSERT_TRUE(model);
    RecordingSession session = test::fullSession("Session", "2025-03-04T14:05:00Z");
    model->setCurrentTranscript(test::transcript(session.id, "Olá"));
    SessionActions actions(*model, session);
    EXPECT_EQ(actions.processButton()->text(), QStringLiteral("Processar"));
    EXPECT_EQ(actions.retryMemoButton()->text(), QStringLiteral("Tentar memo novamente"));
    ASSERT_TRUE(actions.processButton()->isEnabled());

    model->setIsBusy(true);
    EXPECT_FALSE(actions.processButton()->isEnabled());
    EXPECT_FALSE(actions.retryMemoButton()->isEnabled());
    model->setIsBusy(false);
    EXPECT_TRUE(actions.processButton()->isEnabled());
    EXPECT_TRUE(actions.retryMemoButton()->isEnabled());

    model->setCurrentTranscript(std::nullopt);
    EXPECT_FALSE(actions.retryMemoButton()->isEnabled());
    session.state = ProcessingState::recording;
    actions.setSession(session);
    EXPECT_FALSE(actions.processButton()->isEnabled());
}

} // namespace
} // namespace vz
