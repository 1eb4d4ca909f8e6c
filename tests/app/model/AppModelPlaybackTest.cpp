/*
 * Checks the model's playback state without starting playback: waveform levels when the selection
 * moves, refusal when nothing can be played, clamped seeks that load a session paused, and the
 * shown length of a session still recording. Each test builds the application object, stores
 * sessions through the fixture or a directly opened store, and creates the model from the fixture.
 */
#include "app/model/AppModel.h"

#include "support/AudioFixtures.h"
#include "support/LibrarySamples.h"
#include "support/OpenStore.h"

#include "AppModelFixture.h"
#include "PlaybackLibrary.h"
#include "support/TestApplication.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <cmath>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vz {
namespace {

using test::AppModelFixture;

TEST(AppModelPlaybackTest, AnotherSessionsLevelsAreGoneTheMomentTheSelectionMoves) {
    test::testApplication();
    AppModelFixture fixture;
    const auto sessions = test::storeTwoRecordings(fixture);
    auto model = fixture.create();
    ASSERT_TRUE(model);
    model->library().select(sessions[0].id);
    ASSERT_TRUE(test::waitUntil([&] { return !model->playback().selectedAudioWaveform().empty(); }));
    const auto first = model->playback().selectedAudioWaveform();

    model->library().select(sessions[1].id);
    // The old bars must clear synchronously on selection, before the second session's levels are
    // computed.
    EXPECT_TRUE(model->playback().selectedAudioWaveform().empty())
        << "the first session's bars under the second";
    ASSERT_TRUE(test::waitUntil([&] { return !model->playback().selectedAudioWaveform().empty(); }));
    // The two stored recordings differ, so matching bars would mean the first session's levels
    // were reused.
    EXPECT_NE(model->playback().selectedAudioWaveform(), first);
}

TEST(AppModelPlaybackTest, NothingPlayableDoesNothing) {
    test::testApplication();
    AppModelFixture fixture;
    auto store = test::openStore(fixture.defaultRoot);
    RecordingSession silent = test::fullSession("No audio", "2026-02-01T12:00:00Z");
    silent.normalizedAudioPath.reset();
    silent.originalAudioPath.reset();
    RecordingSession recording = test::fullSession("Recording", "2026-02-01T13:00:00Z");
    recording.state = ProcessingState::recording;
    // A session in the recording state with zero duration, alongside one with both audio paths
    // removed.
    recording.duration = 0;
    ASSERT_TRUE(store->saveSessions({recording, silent}));
    auto model = fixture.create();
    ASSERT_TRUE(model);
    // Covers no selection, a recording in progress and a session without audio; none may load
    // anything or raise a banner.
    for (const auto& id :
         {std::optional<Uuid>(), std::optional<Uuid>(recording.id), std::optional<Uuid>(silent.id)}) {
        model->library().select(id);
        model->playback().togglePlayback();
        model->playback().seekPlayback(0.5);
        EXPECT_EQ(model->playback().playbackSessionID(), std::nullopt);
        EXPECT_EQ(model->bannerMessage(), std::nullopt);
    }

    // The recording session's shown length follows the clock, the others' their stored one.
    model->library().select(recording.id);
    // 12.5 s of elapsed recording time becomes the selected recording session's shown length,
    // while the other session keeps its stored duration.
    model->recording().setRecordingElapsed(12.5);
    EXPECT_EQ(model->displayDuration(recording), 12.5);
    EXPECT_EQ(model->displayDuration(silent), silent.duration);
}

TEST(AppModelPlaybackTest, SeeksClampAndLoadWithoutPlaying) {
    test::testApplication();
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    AppModelFixture fixture;
    const auto sessions = test::storeTwoRecordings(fixture);
    auto model = fixture.create();
    ASSERT_TRUE(model);
    struct Case {
        double fraction;
        double expectedSeconds;
    };
    // With a 3 s recording: -0.5 clamps to 0, NaN falls back to 0, 0.5 gives 1.5 s, and 2 clamps
    // to the end at 3 s.
    const Case cases[] = {{-0.5, 0}, {std::nan(""), 0}, {0.5, 1.5}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        model->playback().seekPlayback(c.fraction);
        // A seek loads the first session but leaves it paused.
        EXPECT_EQ(model->playback().playbackSessionID(), sessions[0].id);
        EXPECT_FALSE(model->playback().isPlaybackActive());
        EXPECT_NEAR(model->playback().playbackDuration(), 3, 0.01);
        // The position settles asynchronously, so it is polled for up to 3 s until it is within
        // 0.05 s of the target.
        ASSERT_TRUE(test::waitUntil(
            [&] { return std::abs(model->playback().playbackCurrentTime() - c.expectedSeconds) < 0.05; },
            std::chrono::seconds(3)))
            << model->playback().playbackCurrentTime();
    }
    // Selecting another session unloads.
    model->library().select(sessions[1].id);
    // After unloading, the duration reads 0 as well as the session ID being empty.
    EXPECT_EQ(model->playback().playbackSessionID(), std::nullopt);
    EXPECT_EQ(model->playback().playbackDuration(), 0);
}

} // namespace
} // namespace vz
