#include "app/model/AppModel.h"

#include "support/HeadlessSoundServer.h"
#include "support/TestApplication.h"

#include "AppModelFixture.h"
#include "PlaybackLibrary.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// The model hands what the library decides on to playback: the selected session's waveform is
// read, and choosing another session stops what plays and reads the new one's.
TEST(AppModelWiringIntegrationTest, TheLibrarySelectionReachesPlayback) {
    std::string error;
    auto server = test::startPlaybackSoundServer(error);
    ASSERT_TRUE(server) << error;

    test::AppModelFixture fixture;
    const auto sessions = test::storeTwoRecordings(fixture.dir.path(), fixture.defaultRoot);
    auto model = fixture.create();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->library().selectedSessionID(), sessions[0].id);
    // The waveform is read once the selection's files are, on a worker: a loaded machine takes a while.
    ASSERT_TRUE(test::waitUntil([&] { return !model->playback().selectedAudioWaveform().empty(); },
                                std::chrono::seconds(30)));
    const std::vector<double> first = model->playback().selectedAudioWaveform();

    model->playback().togglePlayback();
    ASSERT_TRUE(model->playback().isPlaybackActive())
        << model->bannerMessage().value_or(QString()).toStdString();

    model->library().select(sessions[1].id);
    EXPECT_FALSE(model->playback().isPlaybackActive());
    EXPECT_EQ(model->playback().playbackSessionID(), std::nullopt);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const auto& now = model->playback().selectedAudioWaveform();
            return !now.empty() && now != first;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(model->bannerMessage(), std::nullopt);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
