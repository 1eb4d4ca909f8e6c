/*
 * Drives AppPlayback against a real headless sound server through the assembled areas. Each test
 * starts the server, stores recordings under the areas' root and creates the areas. It then plays,
 * pauses and seeks through the playback and moves the library selection, pumping the player with
 * runPlaybackUntil and runPlaybackPast. The pactl listing of sink inputs confirms that the stream
 * reached the server. The banner is printed on each failed check because it carries the reason
 * playback failed.
 */
#include "app/model/AppPlayback.h"

#include "support/AudioFixtures.h"
#include "support/HeadlessSoundServer.h"
#include "support/LibrarySamples.h"
#include "support/OpenStore.h"

#include "AssembledAreas.h"
#include "PlaybackLibrary.h"
#include "support/TestApplication.h"
#include "QtPrinters.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

bool sinkInputPlaying() {
    const std::vector<std::string> arguments{"pactl", "list", "short", "sink-inputs"};
    // The collecting one of the two helpers of that name.
    const auto collect =
        static_cast<test::ProgramOutput (*)(const std::vector<std::string>&)>(&test::runProgram);
    const test::ProgramOutput listed = collect(arguments);
    // Any listed sink input counts, whichever client it belongs to.
    return !listed.stdout.empty();
}

// Waits until the sound server lists our stream, or the playback ends without it.
bool serverTakesTheStream(test::AssembledAreas& areas) {
    bool listed = false;
    areas.runPlaybackUntil(
        [&] {
            listed = sinkInputPlaying();
            return listed || !areas.playback->isPlaybackActive();
        },
        test::kPlaybackPatience);
    // Playback that ended before any stream was listed gives false.
    return listed;
}

TEST(AppPlaybackIntegrationTest, PlaysPausesResumesAndRewindsAtTheEnd) {
    std::string error;
    auto server = test::startPlaybackSoundServer(error);
    ASSERT_TRUE(server) << error;

    test::AssembledAreas areas;
    const auto sessions = test::storeTwoRecordings(areas.dir.path(), areas.root);
    ASSERT_TRUE(areas.create());

    auto runUntil = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return areas.runPlaybackUntil(done, limit);
    };

    areas.playback->togglePlayback();
    ASSERT_EQ(areas.playback->playbackSessionID(), sessions[0].id);
    ASSERT_TRUE(areas.playback->isPlaybackActive()) << areas.banner().value_or(QString()).toStdString();
    EXPECT_TRUE(serverTakesTheStream(areas)) << areas.banner().value_or(QString()).toStdString();
    ASSERT_TRUE(areas.runPlaybackPast(0.5)) << areas.banner().value_or(QString()).toStdString();

    areas.playback->togglePlayback();
    EXPECT_FALSE(areas.playback->isPlaybackActive());
    // Waiting on an always-false condition just lets 300 ms pass. A paused position may drift by
    // no more than 0.05 s in that time.
    const double paused = areas.playback->playbackCurrentTime();
    test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_NEAR(areas.playback->playbackCurrentTime(), paused, 0.05);

    areas.playback->togglePlayback();
    EXPECT_TRUE(areas.playback->isPlaybackActive());
    // Resuming continues from where the pause left off, within 0.15 s.
    EXPECT_NEAR(areas.playback->playbackCurrentTime(), paused, 0.15);
    areas.library->select(sessions[0].id); // the same session keeps playing
    EXPECT_TRUE(areas.playback->isPlaybackActive());

    // The end: inactive, back at 0.
    ASSERT_TRUE(runUntil([&] { return !areas.playback->isPlaybackActive(); }, test::kPlaybackPatience));
    // At the end the position goes back to exactly 0, and the session stays loaded.
    EXPECT_EQ(areas.playback->playbackCurrentTime(), 0);
    EXPECT_EQ(areas.playback->playbackSessionID(), sessions[0].id);

    areas.playback->togglePlayback();
    EXPECT_TRUE(areas.playback->isPlaybackActive());
    // Choosing another session while playing stops playback and unloads it: no session, time and
    // duration both 0, and no banner.
    areas.library->select(sessions[1].id);
    EXPECT_FALSE(areas.playback->isPlaybackActive());
    EXPECT_EQ(areas.playback->playbackSessionID(), std::nullopt);
    EXPECT_EQ(areas.playback->playbackCurrentTime(), 0);
    EXPECT_EQ(areas.playback->playbackDuration(), 0);
    EXPECT_EQ(areas.banner(), std::nullopt);
}

TEST(AppPlaybackIntegrationTest, PlaysAFragmentedRecordingFromTheCaptureWriter) {
    std::string error;
    auto server = test::startPlaybackSoundServer(error);
    ASSERT_TRUE(server) << error;

    test::AssembledAreas areas;
    const auto file = areas.dir / "capture.m4a";
    test::writeFragmentedTone(file, 3);
    const RecordingSession session = test::storeRecording(areas.root, file);
    ASSERT_TRUE(areas.create());
    auto runUntil = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return areas.runPlaybackUntil(done, limit);
    };

    areas.playback->togglePlayback();
    ASSERT_EQ(areas.playback->playbackSessionID(), session.id);
    ASSERT_TRUE(areas.playback->isPlaybackActive()) << areas.banner().value_or(QString()).toStdString();
    // The fragmented file is written 3 seconds long, and the player must read a duration within
    // 0.1 s of that.
    EXPECT_NEAR(areas.playback->playbackDuration(), 3, 0.1);
    EXPECT_TRUE(serverTakesTheStream(areas)) << areas.banner().value_or(QString()).toStdString();
    ASSERT_TRUE(areas.runPlaybackPast(0.2)) << areas.banner().value_or(QString()).toStdString();

    // A fraction of 0.5 of the 3 second file targets 1.5 s. Playback keeps running after the seek
    // and must then reach 1.4 s.
    areas.playback->seekPlayback(0.5);
    EXPECT_TRUE(areas.playback->isPlaybackActive());
    EXPECT_TRUE(areas.runPlaybackPast(1.4));

    ASSERT_TRUE(runUntil([&] { return !areas.playback->isPlaybackActive(); }, test::kPlaybackPatience));
    EXPECT_EQ(areas.playback->playbackCurrentTime(), 0);
    EXPECT_EQ(areas.playback->playbackSessionID(), session.id);
    EXPECT_EQ(areas.banner(), std::nullopt);
}

// The player brings the position the model reads up to date on the window's thread. When that
// thread is held up past the stall limit, the check that runs next reads the position from before
// the wait; a playback that is fine must not be given up for it.
TEST(AppPlaybackIntegrationTest, AWindowThreadHeldUpPastTheStallLimitKeepsPlaying) {
    std::string error;
    auto server = test::startPlaybackSoundServer(error);
    ASSERT_TRUE(server) << error;

    test::AssembledAreas areas;
    const auto file = areas.dir / "long.wav";
    // The tone is long enough to keep playing through the 3.5 second hold-up.
    test::writeWav(file, test::sineTone(440, 0.5, 16000, 1, 10), 16000, 1);
    test::storeRecording(areas.root, file);
    ASSERT_TRUE(areas.create());

    areas.playback->togglePlayback();
    ASSERT_TRUE(areas.playback->isPlaybackActive()) << areas.banner().value_or(QString()).toStdString();
    ASSERT_TRUE(areas.runPlaybackPast(0.3)) << areas.banner().value_or(QString()).toStdString();

    // Only queued calls run from here to the end of the hold-up, never the player's own timer, so
    // both checks read the same position.
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(areas.lastTimer, nullptr);
    // One tick by hand runs the check now, against the position the player last wrote.
    areas.lastTimer->tick();
    // Blocks the window's thread past the stall limit. No event is handled during the sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    // Delivers what queued during the sleep. The check that runs then still sees the old position,
    // yet it must neither raise a banner nor stop playback.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(areas.banner(), std::nullopt);
    ASSERT_TRUE(areas.playback->isPlaybackActive());

    const double before = areas.playback->playbackCurrentTime();
    // Playback must still advance a further 0.3 s after the hold-up.
    EXPECT_TRUE(areas.runPlaybackPast(before + 0.3));
    EXPECT_TRUE(areas.playback->isPlaybackActive());
    EXPECT_EQ(areas.banner(), std::nullopt);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
