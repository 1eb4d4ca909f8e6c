/*
 * Runs the model's playback end to end on the ffmpeg media backend against a headless sound
 * server. Each test starts the server, then the application object, stores recordings through the
 * fixture and creates the model. It then toggles, seeks or selects, and waits through
 * runPlaybackUntil for a condition or a time limit. sinkInputPlaying asks the server from outside
 * the process whether a stream is connected, so a pass means audio reached the server and not only
 * that the position advanced.
 */
#include "app/model/AppModel.h"

#include "support/AudioFixtures.h"
#include "support/HeadlessSoundServer.h"
#include "support/LibrarySamples.h"
#include "support/OpenStore.h"

#include "AppModelFixture.h"
#include "PlaybackLibrary.h"
#include "support/TestApplication.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using test::AppModelFixture;

// pactl's short listing prints one line per sink input, so any output at all counts as a connected
// playback stream.
bool sinkInputPlaying() {
    const std::vector<std::string> arguments{"pactl", "list", "short", "sink-inputs"};
    // The collecting one of the two helpers of that name.
    const auto collect =
        static_cast<test::ProgramOutput (*)(const std::vector<std::string>&)>(&test::runProgram);
    const test::ProgramOutput listed = collect(arguments);
    // Only the captured standard output decides; the program's exit status is not looked at.
    return !listed.stdout.empty();
}

TEST(AppModelPlaybackIntegrationTest, PlaysPausesResumesAndRewindsAtTheEnd) {
    // Before any multimedia object exists, as the application's entry point does.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    std::string error;
    // Started before testApplication and before any multimedia object, so the backend finds a
    // server when it first starts.
    auto server = test::HeadlessSoundServer::start(error);
    ASSERT_TRUE(server) << error;
    test::testApplication();

    AppModelFixture fixture;
    const auto sessions = test::storeTwoRecordings(fixture);
    auto model = fixture.create();
    ASSERT_TRUE(model);

    auto runUntil = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return test::runPlaybackUntil(*model, fixture, done, limit);
    };

    // Toggling without an explicit selection loads the first stored session, as the next assertion
    // checks.
    model->playback().togglePlayback();
    ASSERT_EQ(model->playback().playbackSessionID(), sessions[0].id);
    ASSERT_TRUE(model->playback().isPlaybackActive())
        << model->bannerMessage().value_or(QString()).toStdString();
    // EXPECT rather than ASSERT: if the stream is not seen, the position check below still runs
    // and reports.
    EXPECT_TRUE(runUntil(sinkInputPlaying, std::chrono::seconds(5)));
    ASSERT_TRUE(
        runUntil([&] { return model->playback().playbackCurrentTime() > 0.5; }, std::chrono::seconds(5)));

    model->playback().togglePlayback();
    EXPECT_FALSE(model->playback().isPlaybackActive());
    const double paused = model->playback().playbackCurrentTime();
    // A condition that never holds turns waitUntil into a plain 300 ms wait; the 0.05 s tolerance
    // then shows the paused position did not move.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_NEAR(model->playback().playbackCurrentTime(), paused, 0.05);

    model->playback().togglePlayback();
    EXPECT_TRUE(model->playback().isPlaybackActive());
    // The wider 0.15 s tolerance leaves room for the position to advance between resuming and
    // reading it.
    EXPECT_NEAR(model->playback().playbackCurrentTime(), paused, 0.15);
    model->library().select(sessions[0].id); // the same session keeps playing
    EXPECT_TRUE(model->playback().isPlaybackActive());

    // The end: inactive, back at 0.
    ASSERT_TRUE(runUntil([&] { return !model->playback().isPlaybackActive(); }, std::chrono::seconds(6)));
    EXPECT_EQ(model->playback().playbackCurrentTime(), 0);
    // A natural end keeps the session loaded, unlike a selection change below.
    EXPECT_EQ(model->playback().playbackSessionID(), sessions[0].id);

    model->playback().togglePlayback();
    EXPECT_TRUE(model->playback().isPlaybackActive());
    // Selecting another session while playing stops playback and unloads it: no session, position
    // and duration both 0.
    model->library().select(sessions[1].id);
    EXPECT_FALSE(model->playback().isPlaybackActive());
    EXPECT_EQ(model->playback().playbackSessionID(), std::nullopt);
    EXPECT_EQ(model->playback().playbackCurrentTime(), 0);
    EXPECT_EQ(model->playback().playbackDuration(), 0);
    // A stop caused by a selection change is not an error, so no banner appears.
    EXPECT_EQ(model->bannerMessage(), std::nullopt);
}

TEST(AppModelPlaybackIntegrationTest, PlaysAFragmentedRecordingFromTheCaptureWriter) {
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    std::string error;
    auto server = test::HeadlessSoundServer::start(error);
    ASSERT_TRUE(server) << error;
    test::testApplication();

    AppModelFixture fixture;
    const auto file = fixture.dir / "capture.m4a";
    test::writeFragmentedTone(file, 3);
    const RecordingSession session = test::storeRecording(fixture, file);
    auto model = fixture.create();
    ASSERT_TRUE(model);
    auto runUntil = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return test::runPlaybackUntil(*model, fixture, done, limit);
    };

    model->playback().togglePlayback();
    ASSERT_EQ(model->playback().playbackSessionID(), session.id);
    ASSERT_TRUE(model->playback().isPlaybackActive())
        << model->bannerMessage().value_or(QString()).toStdString();
    // A fragmented file written by writeFragmentedTone must still report its full 3 s duration.
    EXPECT_NEAR(model->playback().playbackDuration(), 3, 0.1);
    EXPECT_TRUE(runUntil(sinkInputPlaying, std::chrono::seconds(5)));
    ASSERT_TRUE(
        runUntil([&] { return model->playback().playbackCurrentTime() > 0.2; }, std::chrono::seconds(5)));

    // Half of a 3 s recording is 1.5 s; the wait below accepts 1.4 s or more to allow for timing
    // slack.
    model->playback().seekPlayback(0.5);
    EXPECT_TRUE(model->playback().isPlaybackActive());
    EXPECT_TRUE(
        runUntil([&] { return model->playback().playbackCurrentTime() >= 1.4; }, std::chrono::seconds(2)));

    ASSERT_TRUE(runUntil([&] { return !model->playback().isPlaybackActive(); }, std::chrono::seconds(5)));
    EXPECT_EQ(model->playback().playbackCurrentTime(), 0);
    EXPECT_EQ(model->playback().playbackSessionID(), session.id);
    EXPECT_EQ(model->bannerMessage(), std::nullopt);
}

} // namespace
} // namespace vz
