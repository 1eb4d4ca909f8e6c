/*
 * Plays real audio files through the playback model and checks what the waveform card shows, with
 * the card wired to the models as the main workspace wires it. A headless sound server, started
 * once for the suite, gives the multimedia backend an output. Each test writes a file into the
 * areas' directory and opens it as the selected recording's audio. It then drives the card's
 * button and seek strip with clicks, running the playback clock until the model catches up.
 * Failure messages print the banner, where playback errors land.
 */
#include "ui/recording/WaveformCard.h"

#include "support/AudioFixtures.h"
#include "support/GuiApp.h"
#include "support/HeadlessSoundServer.h"
#include "support/LibrarySamples.h"
#include "support/ToneCapture.h"
#include "ui/main/MainWorkspace.h"
#include "ui/recording/CircularMediaButton.h"
#include "ui/recording/WaveformSeekStrip.h"

#include "../../app/model/RecordingAlone.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

class WaveformPlaybackIntegrationTest : public ::testing::Test {
protected:
    // Runs once for all tests here. A failed server start stops the suite with the server's error,
    // and the server is torn down after the last test.
    static void SetUpTestSuite() {
        // Before any multimedia object exists, as the application's entry point does.
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        std::string error;
        server = test::HeadlessSoundServer::start(error);
        ASSERT_TRUE(server) << error;
        test::guiApp();
    }
    static void TearDownTestSuite() { server.reset(); }

    // A card fed by the library, the recording road and playback of one stored recording whose
    // audio is `file`, as the workspace feeds it.
    void open(const std::filesystem::path& file, bool normalized) {
        // The duration and both paths are cleared so the card's length can only come from playing
        // `file`, which playSeekAndPause checks to within 0.15 s.
        RecordingSession session = test::fullSession("Take", "2026-02-01T12:00:00Z");
        session.duration = 0;
        session.originalAudioPath.reset();
        session.normalizedAudioPath.reset();
        (normalized ? session.normalizedAudioPath : session.originalAudioPath) = file.string();
        // Saved before the areas are made, so the session is in the store when the library opens.
        ASSERT_TRUE(areas.store->saveSessions({session}));
        ASSERT_TRUE(areas.create());
        areas.library->select(session.id);
        card = std::make_unique<WaveformCard>();
        card->resize(800, WaveformCard::kCardHeight);
        // Both callbacks go straight to the playback model; the card learns of any result only
        // through `feed`.
        card->setOnTogglePlayback([this] { areas.playback->togglePlayback(); });
        card->setOnSeek([this](double fraction) { areas.playback->seekPlayback(fraction); });
        // Rebuilds all card values from the three models. It is connected to each signal listed
        // below and called once by hand for the opening state.
        const auto feed = [this] {
            card->setValues(MainWorkspace::waveformValues(*areas.library, *areas.recording, *areas.playback));
        };
        for (auto signal : {&AppLibrary::selectedSessionIDChanged, &AppLibrary::sessionsChanged}) {
            QObject::connect(areas.library, signal, card.get(), feed);
        }
        for (auto signal :
             {&AppPlayback::selectedAudioWaveformChanged, &AppPlayback::playbackSessionIDChanged,
              &AppPlayback::isPlaybackActiveChanged, &AppPlayback::playbackCurrentTimeChanged,
              &AppPlayback::playbackDurationChanged}) {
            QObject::connect(areas.playback, signal, card.get(), feed);
        }
        feed();
        card->show();
    }

    // Runs events until `done`, ticking the playback clock as its timer would.
    bool runUntil(const std::function<bool()>& done, int milliseconds) {
        // Returns whether `done` turned true within the time allowed.
        return areas.runPlaybackUntil(done, std::chrono::milliseconds(milliseconds));
    }

    CircularMediaButton* button() const {
        return card->findChild<CircularMediaButton*>(QStringLiteral("playPauseButton"));
    }
    WaveformSeekStrip* strip() const {
        return card->findChild<WaveformSeekStrip*>(QStringLiteral("seekStrip"));
    }
    void clickButton() { QTest::mouseClick(button(), Qt::LeftButton, {}, QPoint(36, 36)); }

    // Plays, sees the position move, seeks to the track's middle, pauses.
    void playSeekAndPause(double seconds) {
        ASSERT_TRUE(button() && button()->isVisible());
        EXPECT_EQ(button()->accessibleName(), QStringLiteral("Play audio"));
        clickButton();
        ASSERT_TRUE(areas.playback->isPlaybackActive()) << areas.banner().value_or(QString()).toStdString();
        EXPECT_EQ(button()->accessibleName(), QStringLiteral("Pause audio"));
        EXPECT_TRUE(card->values().isPlaying);
        // Playback must pass 1.05 s, proving the position moves instead of resting at its start
        // value.
        ASSERT_TRUE(areas.runPlaybackPast(1.05))
            << "at " << card->values().currentTime << " s, "
            << areas.banner().value_or(QStringLiteral("no banner")).toStdString();
        EXPECT_GT(card->values().currentTime, 1.05);
        EXPECT_NE(card->positionText(), QStringLiteral("00:00:00"));
        EXPECT_NEAR(card->values().duration, seconds, 0.15);

        // The middle of the track: 22 in from the plot's edge plus half the track.
        const WaveformGeometry geometry = card->geometryNow();
        // Read from the card rather than fixed, so the click lands mid-track at whatever width the
        // card has.
        const int middle = static_cast<int>(22 + geometry.trackWidth / 2);
        QTest::mouseClick(strip(), Qt::LeftButton, {}, QPoint(middle, 120));
        // Within 0.3 s of half the length, allowing for play that continues during the wait.
        EXPECT_TRUE(runUntil([&] { return std::abs(card->values().currentTime - seconds / 2) < 0.3; }, 2000))
            << card->values().currentTime;
        EXPECT_NEAR(card->progress(), 0.5, 0.1);

        clickButton();
        EXPECT_FALSE(areas.playback->isPlaybackActive());
        EXPECT_EQ(button()->accessibleName(), QStringLiteral("Play audio"));
        // Pausing is not an error, so no banner may be raised.
        EXPECT_EQ(areas.banner(), std::nullopt);
    }

    inline static std::unique_ptr<test::HeadlessSoundServer> server;
    test::RecordingAlone areas;
    std::unique_ptr<WaveformCard> card;
};

TEST_F(WaveformPlaybackIntegrationTest, PlaysAFragmentedRecordingFromTheWriter) {
    const auto file = areas.dir / "capture.m4a";
    // Four seconds of tone written the way a capture writes it, so the file is fragmented.
    ASSERT_TRUE(test::writeToneCapture(file, 4));
    open(file, false);
    playSeekAndPause(4);
}

TEST_F(WaveformPlaybackIntegrationTest, PlaysARecordingCutOffMidWriteToItsLastFragment) {
    const auto whole = areas.dir / "whole.m4a";
    ASSERT_TRUE(test::writeToneCapture(whole, 5));
    // As a crash leaves it: everything written so far, the last fragment half there.
    const auto file = areas.dir / "cut.m4a";
    std::filesystem::copy_file(whole, file);
    // Keeping 6/10 of a 5 s file cuts into a fragment. The furthest position reached must fall
    // between 2 and 4 s: past the early fragments, short of the whole.
    std::filesystem::resize_file(file, std::filesystem::file_size(whole) * 6 / 10);
    open(file, false);
    clickButton();
    ASSERT_TRUE(areas.playback->isPlaybackActive()) << areas.banner().value_or(QString()).toStdString();
    double furthest = 0;
    // Ends at the end of what is there, or given up, however slowly the machine plays it.
    EXPECT_TRUE(areas.runPlaybackUntil(
        [&] {
            // Kept on every poll so the highest position reached is still known after playback
            // stops.
            furthest = std::max(furthest, card->values().currentTime);
            return !areas.playback->isPlaybackActive();
        },
        test::kPlaybackPatience));
    EXPECT_GT(furthest, 2.0);
    EXPECT_LT(furthest, 4.0);
    EXPECT_EQ(button()->accessibleName(), QStringLiteral("Play audio"));
    // It ended where the audio does, not by the output counting as gone.
    EXPECT_EQ(areas.banner(), std::nullopt);
}

TEST_F(WaveformPlaybackIntegrationTest, PlaysAWav) {
    const auto file = areas.dir / "take.wav";
    // Opened as the normalized path, so reading audio from that field is covered too.
    test::writeWav(file, test::sineTone(440, 0.5, 16000, 1, 3), 16000, 1);
    open(file, true);
    playSeekAndPause(3);
}

TEST_F(WaveformPlaybackIntegrationTest, ADeletedFileGoesToTheBannerAndLeavesTheCardAlone) {
    const auto file = areas.dir / "gone.m4a";
    ASSERT_TRUE(test::writeToneCapture(file, 2));
    open(file, false);
    // Removed after the card was fed, so the card still shows a file when the button is pressed.
    std::filesystem::remove(file);
    const WaveformCardValues before = card->values();
    clickButton();
    EXPECT_TRUE(runUntil([&] { return areas.banner().has_value(); }, 3000));
    EXPECT_FALSE(areas.playback->isPlaybackActive());
    EXPECT_FALSE(card->values().isPlaying);
    // The failure must leave the card's time and file flag untouched; only the playing state and
    // the banner change.
    EXPECT_EQ(card->values().currentTime, before.currentTime);
    EXPECT_EQ(card->values().hasAudioFile, before.hasAudioFile);
    EXPECT_EQ(button()->accessibleName(), QStringLiteral("Play audio"));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
