// Each test runs in a process of its own: the media backend keeps its view of the sound server
// for the life of the process.
#include "app/model/AppModel.h"

#include "support/HeadlessSoundServer.h"

#include "AppModelFixture.h"
#include "PlaybackLibrary.h"
#include "support/TestApplication.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vz {
namespace {

using test::AppModelFixture;

const QString kNoSoundOutput = QStringLiteral("Audio could not be played: No sound output is available.");

TEST(AppModelPlaybackWithoutSoundServerIntegrationTest, PlayingWithNoServerGivesTheBanner) {
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    std::string error;
    auto server = test::HeadlessSoundServer::start(error);
    ASSERT_TRUE(server) << error;
    // Gone before any multimedia object exists: nothing answers on the process's server address.
    server->kill();
    test::testApplication();

    AppModelFixture fixture;
    test::storeTwoRecordings(fixture);
    auto model = fixture.create();
    ASSERT_TRUE(model);

    model->playback().togglePlayback();
    EXPECT_EQ(model->bannerMessage(), kNoSoundOutput);
    EXPECT_FALSE(model->playback().isPlaybackActive());
    EXPECT_EQ(model->playback().playbackSessionID(), std::nullopt);
    EXPECT_EQ(model->playback().playbackDuration(), 0);
    // Nothing plays later either: once what the failure queued has run, the released player is
    // gone, and nothing of it is left to start.
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_FALSE(model->playback().isPlaybackActive());
}

TEST(AppModelPlaybackWithoutSoundServerIntegrationTest, AServerThatDiesMidPlaybackGivesTheBanner) {
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    std::string error;
    auto server = test::HeadlessSoundServer::start(error);
    ASSERT_TRUE(server) << error;
    test::testApplication();

    AppModelFixture fixture;
    const auto file = fixture.dir / "long.wav";
    test::writeWav(file, test::sineTone(440, 0.5, 16000, 1, 30), 16000, 1);
    const RecordingSession session = test::storeRecording(fixture, file);
    auto model = fixture.create();
    // The media library's own exit handler waits forever on the dead output the abandoned player
    // still holds, so this process leaves without running exit handlers, whether the test passed
    // or stopped at a failed assertion; the model goes with the process.
    struct LeaveWithoutExitHandlers {
        ~LeaveWithoutExitHandlers() {
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        }
    } leave;
    ASSERT_TRUE(model);
    auto runUntil = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return test::runPlaybackUntil(*model, fixture, done, limit);
    };

    model->playback().togglePlayback();
    ASSERT_TRUE(model->playback().isPlaybackActive())
        << model->bannerMessage().value_or(QString()).toStdString();
    ASSERT_TRUE(
        runUntil([&] { return model->playback().playbackCurrentTime() > 0.3; }, std::chrono::seconds(5)));

    // The backend reports nothing; the position stops, or wobbles by a millisecond.
    server->kill();
    ASSERT_TRUE(runUntil([&] { return model->bannerMessage().has_value(); }, std::chrono::seconds(15)));
    EXPECT_EQ(model->bannerMessage(), kNoSoundOutput);
    EXPECT_FALSE(model->playback().isPlaybackActive());
    EXPECT_EQ(model->playback().playbackSessionID(), std::nullopt);
    EXPECT_EQ(model->playback().playbackCurrentTime(), 0);
    EXPECT_EQ(model->playback().playbackDuration(), 0);
    EXPECT_EQ(model->library().selectedSessionID(), session.id);
    model.reset();
}

} // namespace
} // namespace vz
