// Each test runs in a process of its own: the media backend keeps its view of the sound server
// for the life of the process.
#include "app/model/AppPlayback.h"

#include "support/HeadlessSoundServer.h"

#include "AssembledAreas.h"
#include "PlaybackLibrary.h"
#include "support/TestApplication.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

const QString kNoSoundOutput = QStringLiteral("Audio could not be played: No sound output is available.");

TEST(AppPlaybackWithoutSoundServerIntegrationTest, PlayingWithNoServerGivesTheBanner) {
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    std::string error;
    auto server = test::HeadlessSoundServer::start(error);
    ASSERT_TRUE(server) << error;
    // Gone before any multimedia object exists: nothing answers on the process's server address.
    server->kill();
    test::testApplication();

    test::AssembledAreas areas;
    test::storeTwoRecordings(areas.dir.path(), areas.root);
    ASSERT_TRUE(areas.create());

    areas.playback->togglePlayback();
    EXPECT_EQ(areas.banner(), kNoSoundOutput);
    EXPECT_FALSE(areas.playback->isPlaybackActive());
    EXPECT_EQ(areas.playback->playbackSessionID(), std::nullopt);
    EXPECT_EQ(areas.playback->playbackDuration(), 0);
    // Nothing plays later either: once what the failure queued has run, the released player is
    // gone, and nothing of it is left to start.
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_FALSE(areas.playback->isPlaybackActive());
}

TEST(AppPlaybackWithoutSoundServerIntegrationTest, AServerThatDiesMidPlaybackGivesTheBanner) {
    std::string error;
    auto server = test::startPlaybackSoundServer(error);
    ASSERT_TRUE(server) << error;

    test::AssembledAreas areas;
    const auto file = areas.dir / "long.wav";
    test::writeWav(file, test::sineTone(440, 0.5, 16000, 1, 30), 16000, 1);
    const RecordingSession session = test::storeRecording(areas.root, file);
    const bool opened = areas.create();
    // The media library's own exit handler waits forever on the dead output the abandoned player
    // still holds, so this process leaves without running exit handlers, whether the test passed
    // or stopped at a failed assertion; the areas go with the process.
    struct LeaveWithoutExitHandlers {
        ~LeaveWithoutExitHandlers() {
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        }
    } leave;
    ASSERT_TRUE(opened);
    auto runUntil = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return areas.runPlaybackUntil(done, limit);
    };

    areas.playback->togglePlayback();
    ASSERT_TRUE(areas.playback->isPlaybackActive()) << areas.banner().value_or(QString()).toStdString();
    ASSERT_TRUE(areas.runPlaybackPast(0.3)) << areas.banner().value_or(QString()).toStdString();

    // The backend reports nothing; the position stops, or wobbles by a millisecond.
    server->kill();
    ASSERT_TRUE(runUntil([&] { return areas.banner().has_value(); }, std::chrono::seconds(15)));
    EXPECT_EQ(areas.banner(), kNoSoundOutput);
    EXPECT_FALSE(areas.playback->isPlaybackActive());
    EXPECT_EQ(areas.playback->playbackSessionID(), std::nullopt);
    EXPECT_EQ(areas.playback->playbackCurrentTime(), 0);
    EXPECT_EQ(areas.playback->playbackDuration(), 0);
    EXPECT_EQ(areas.library->selectedSessionID(), session.id);
    areas.areas.reset();
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
