// Each test runs in a process of its own: the media backend keeps its view of the sound server
// for the life of the process.
#include "app/model/AppModel.h"

#include "support/HeadlessSoundServer.h"

#include "AppModelFixture.h"
#include "PlaybackLibrary.h"
#include "QtEventLoop.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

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

    model->togglePlayback();
    EXPECT_EQ(model->bannerMessage(), kNoSoundOutput);
    EXPECT_FALSE(model->isPlaybackActive());
    EXPECT_EQ(model->playbackSessionID(), std::nullopt);
    EXPECT_EQ(model->playbackDuration(), 0);
    // Nothing plays later either.
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(model->isPlaybackActive());
}

} // namespace
} // namespace vz
