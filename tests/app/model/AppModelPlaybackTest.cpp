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

// The library category's warnings, from whichever thread logs them, while it lives.
class LibraryLogCapture {
public:
    LibraryLogCapture() {
        lines().clear();
        m_previous = qInstallMessageHandler(&collect);
    }
    ~LibraryLogCapture() { qInstallMessageHandler(m_previous); }
    static std::vector<std::string> taken() {
        const std::lock_guard lock(mutex());
        return lines();
    }

private:
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> shared;
        return shared;
    }
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && context.category != nullptr &&
            std::string_view(context.category) == "VuzadAdoze.library") {
            const std::lock_guard lock(mutex());
            lines().push_back(message.toStdString());
        }
    }
    QtMessageHandler m_previous = nullptr;
};

TEST(AppModelPlaybackTest, OnlyTheSelectedSessionsLevelsArrive) {
    test::testApplication();
    AppModelFixture fixture;
    const auto sessions = test::storeTwoRecordings(fixture);
    auto model = fixture.create();
    ASSERT_TRUE(model);
    const auto second = AudioWaveformAnalyzer().levels(*sessions[1].bestAudioPath(), 96);
    ASSERT_TRUE(second);
    // The first session's analysis started at start-up; the selection moves on at once.
    model->select(sessions[1].id);
    ASSERT_TRUE(test::waitUntil([&] { return !model->selectedAudioWaveform().empty(); }));
    // The first session's analysis has ended too, and its result (if any) has landed.
    ASSERT_TRUE(test::backgroundReadsSettled(*model));
    EXPECT_EQ(model->selectedAudioWaveform(), *second);
    EXPECT_EQ(model->selectedAudioWaveform().size(), 96u);
}

TEST(AppModelPlaybackTest, AnotherSessionsLevelsAreGoneTheMomentTheSelectionMoves) {
    test::testApplication();
    AppModelFixture fixture;
    const auto sessions = test::storeTwoRecordings(fixture);
    auto model = fixture.create();
    ASSERT_TRUE(model);
    model->select(sessions[0].id);
    ASSERT_TRUE(test::waitUntil([&] { return !model->selectedAudioWaveform().empty(); }));
    const auto first = model->selectedAudioWaveform();

    model->select(sessions[1].id);
    EXPECT_TRUE(model->selectedAudioWaveform().empty()) << "the first session's bars under the second";
    ASSERT_TRUE(test::waitUntil([&] { return !model->selectedAudioWaveform().empty(); }));
    EXPECT_NE(model->selectedAudioWaveform(), first);
}

TEST(AppModelPlaybackTest, AnUnreadableFileGivesTheBannerAndLoadsNothing) {
    test::testApplication();
    AppModelFixture fixture;
    auto store = test::openStore(fixture.defaultRoot);
    RecordingSession session = test::fullSession("Broken", "2026-02-01T12:00:00Z");
    const auto file = fixture.dir / "broken.m4a";
    test::writeFile(file, "not audio at all");
    session.normalizedAudioPath.reset();
    session.originalAudioPath = file.string();
    ASSERT_TRUE(store->saveSessions({session}));
    auto model = fixture.create({"es-ES"});
    ASSERT_TRUE(model);

    model->togglePlayback();
    ASSERT_TRUE(model->bannerMessage());
    EXPECT_TRUE(model->bannerMessage()->startsWith(QStringLiteral("No se pudo reproducir el audio: ")))
        << model->bannerMessage()->toStdString();
    EXPECT_EQ(model->playbackSessionID(), std::nullopt);
    EXPECT_FALSE(model->isPlaybackActive());
    EXPECT_EQ(model->playbackDuration(), 0);

    model->setBannerMessage(std::nullopt);
    model->seekPlayback(0.5);
    EXPECT_TRUE(model->bannerMessage());
    EXPECT_EQ(model->playbackSessionID(), std::nullopt);
}

TEST(AppModelPlaybackTest, AnUnreadableFileShowsNoWaveformAndLogsWhyOnce) {
    test::testApplication();
    AppModelFixture fixture;
    auto store = test::openStore(fixture.defaultRoot);
    RecordingSession session = test::fullSession("Broken", "2026-02-01T12:00:00Z");
    const auto file = fixture.dir / "broken.wav";
    test::writeFile(file, "not audio at all");
    session.normalizedAudioPath = file.string();
    session.originalAudioPath.reset();
    ASSERT_TRUE(store->saveSessions({session}));
    const LibraryLogCapture log;
    // The only session is selected at start, and its waveform read begins then.
    auto model = fixture.create();
    ASSERT_TRUE(model);
    const auto waveformLines = [] {
        std::vector<std::string> found;
        for (const auto& line : LibraryLogCapture::taken()) {
            if (line.starts_with("The waveform could not be read: ")) {
                found.push_back(line);
            }
        }
        return found;
    };
    ASSERT_TRUE(test::waitUntil([&] { return !waveformLines().empty(); }));
    ASSERT_TRUE(test::backgroundReadsSettled(*model));
    EXPECT_EQ(waveformLines().size(), 1u);
    EXPECT_TRUE(model->selectedAudioWaveform().empty());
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
    recording.duration = 0;
    ASSERT_TRUE(store->saveSessions({recording, silent}));
    auto model = fixture.create();
    ASSERT_TRUE(model);
    for (const auto& id :
         {std::optional<Uuid>(), std::optional<Uuid>(recording.id), std::optional<Uuid>(silent.id)}) {
        model->select(id);
        model->togglePlayback();
        model->seekPlayback(0.5);
        EXPECT_EQ(model->playbackSessionID(), std::nullopt);
        EXPECT_EQ(model->bannerMessage(), std::nullopt);
    }

    // The recording session's shown length follows the clock, the others' their stored one.
    model->select(recording.id);
    model->setRecordingElapsed(12.5);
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
    const Case cases[] = {{-0.5, 0}, {std::nan(""), 0}, {0.5, 1.5}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        model->seekPlayback(c.fraction);
        EXPECT_EQ(model->playbackSessionID(), sessions[0].id);
        EXPECT_FALSE(model->isPlaybackActive());
        EXPECT_NEAR(model->playbackDuration(), 3, 0.01);
        ASSERT_TRUE(
            test::waitUntil([&] { return std::abs(model->playbackCurrentTime() - c.expectedSeconds) < 0.05; },
                            std::chrono::seconds(3)))
            << model->playbackCurrentTime();
    }
    // Selecting another session unloads.
    model->select(sessions[1].id);
    EXPECT_EQ(model->playbackSessionID(), std::nullopt);
    EXPECT_EQ(model->playbackDuration(), 0);
}

} // namespace
} // namespace vz
