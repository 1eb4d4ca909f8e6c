// Playback as the selection moves, with the library and the recording road wired as the model wires
// them, without the model.
#include "support/AudioFixtures.h"
#include "support/LibrarySamples.h"
#include "support/OpenStore.h"

#include "PlaybackLibrary.h"
#include "RecordingAlone.h"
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
namespace VZ_TEST_FILE {

// The waveform must be empty straight after the selection moves, before the second session's read
// lands, so the first session's bars never show under the second.
TEST(AppPlaybackSelectionTest, AnotherSessionsLevelsAreGoneTheMomentTheSelectionMoves) {
    test::testApplication();
    test::RecordingAlone areas;
    const auto sessions = test::storeTwoRecordings(areas.dir.path(), areas.root);
    ASSERT_TRUE(areas.create());
    areas.library->select(sessions[0].id);
    ASSERT_TRUE(test::waitUntil([&] { return !areas.playback->selectedAudioWaveform().empty(); }));
    const auto first = areas.playback->selectedAudioWaveform();

    areas.library->select(sessions[1].id);
    EXPECT_TRUE(areas.playback->selectedAudioWaveform().empty())
        << "the first session's bars under the second";
    ASSERT_TRUE(test::waitUntil([&] { return !areas.playback->selectedAudioWaveform().empty(); }));
    EXPECT_NE(areas.playback->selectedAudioWaveform(), first);
}

// No selection, a session still in the recording state, and a session without audio paths: for
// each, playing and seeking load nothing and raise no banner.
TEST(AppPlaybackSelectionTest, NothingPlayableDoesNothing) {
    test::testApplication();
    test::RecordingAlone areas;
    auto store = test::openStore(areas.root);
    RecordingSession silent = test::fullSession("No audio", "2026-02-01T12:00:00Z");
    silent.normalizedAudioPath.reset();
    silent.originalAudioPath.reset();
    RecordingSession recording = test::fullSession("Recording", "2026-02-01T13:00:00Z");
    recording.state = ProcessingState::recording;
    recording.duration = 0;
    ASSERT_TRUE(store->saveSessions({recording, silent}));
    ASSERT_TRUE(areas.create());
    for (const auto& id :
         {std::optional<Uuid>(), std::optional<Uuid>(recording.id), std::optional<Uuid>(silent.id)}) {
        areas.library->select(id);
        areas.playback->togglePlayback();
        areas.playback->seekPlayback(0.5);
        EXPECT_EQ(areas.playback->playbackSessionID(), std::nullopt);
        EXPECT_EQ(areas.banner(), std::nullopt);
    }

    // The recording session's shown length follows the clock, the others' their stored one.
    areas.library->select(recording.id);
    // For the session in the recording state, the shown length is the elapsed 12.5 s rather than
    // its stored 0.
    areas.recording->setRecordingElapsed(12.5);
    EXPECT_EQ(areas.recording->displayDuration(recording), 12.5);
    EXPECT_EQ(areas.recording->displayDuration(silent), silent.duration);
}

TEST(AppPlaybackSelectionTest, SeeksClampAndLoadWithoutPlaying) {
    test::testApplication();
    // Selects Qt Multimedia's ffmpeg backend before the areas are created.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    test::RecordingAlone areas;
    const auto sessions = test::storeTwoRecordings(areas.dir.path(), areas.root);
    ASSERT_TRUE(areas.create());
    struct Case {
        double fraction;
        double expectedSeconds;
    };
    // Fractions are clamped into the 3 second file: -0.5 and NaN give 0, 0.5 gives 1.5 s and 2
    // gives the full 3 s. Each seek loads the first session without starting playback.
    const Case cases[] = {{-0.5, 0}, {std::nan(""), 0}, {0.5, 1.5}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        areas.playback->seekPlayback(c.fraction);
        EXPECT_EQ(areas.playback->playbackSessionID(), sessions[0].id);
        EXPECT_FALSE(areas.playback->isPlaybackActive());
        EXPECT_NEAR(areas.playback->playbackDuration(), 3, 0.01);
        ASSERT_TRUE(test::waitUntil(
            [&] { return std::abs(areas.playback->playbackCurrentTime() - c.expectedSeconds) < 0.05; },
            std::chrono::seconds(3)))
            << areas.playback->playbackCurrentTime();
    }
    // Selecting another session unloads.
    areas.library->select(sessions[1].id);
    EXPECT_EQ(areas.playback->playbackSessionID(), std::nullopt);
    EXPECT_EQ(areas.playback->playbackDuration(), 0);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
