/*
 * Tests AppPlayback on its own through the PlaybackAlone fixture. The fixture's sessions list and
 * select call drive the playback, its banners collect the messages it raises, and
 * backgroundReadsSettled waits for waveform reads on workers. LibraryLogCapture installs a Qt
 * message handler that gathers the library category's warnings from any thread, so a test can
 * count them. The cases cover a late waveform for an earlier selection, playing or seeking an
 * unreadable file, and logging a waveform failure only once.
 */
#include "app/model/AppPlayback.h"

#include "support/AudioFixtures.h"
#include "support/LibrarySamples.h"

#include "PlaybackAlone.h"
#include "PlaybackLibrary.h"
#include "QtPrinters.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// The library category's warnings, from whichever thread logs them, while it lives.
class LibraryLogCapture {
public:
    LibraryLogCapture() {
        lines().clear();
        // The previous handler is kept and put back by the destructor. The list is cleared first,
        // so each capture starts empty.
        m_previous = qInstallMessageHandler(&collect);
    }
    ~LibraryLogCapture() { qInstallMessageHandler(m_previous); }
    // Returns a copy taken under the lock, since workers may still be appending.
    static std::vector<std::string> taken() {
        const std::lock_guard lock(mutex());
        return lines();
    }

private:
    // The handler is a plain function with no instance, so the lock and the list live in
    // function-local statics.
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> shared;
        return shared;
    }
    // Keeps only warnings whose category is exactly the library's. All other messages are dropped
    // and not passed on to the previous handler.
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && context.category != nullptr &&
            std::string_view(context.category) == "VuzadAdoze.library") {
            const std::lock_guard lock(mutex());
            lines().push_back(message.toStdString());
        }
    }
    QtMessageHandler m_previous = nullptr;
};

TEST(AppPlaybackTest, OnlyTheSelectedSessionsLevelsArrive) {
    test::testApplication();
    test::PlaybackAlone fixture;
    const auto sessions = test::twoRecordings(fixture.dir.path());
    fixture.sessions = sessions;
    AppPlayback* model = fixture.playback.get();
    fixture.select(sessions[0].id);
    // Reference levels for the second session, read directly at 96 bars.
    const auto second = AudioWaveformAnalyzer().levels(*sessions[1].bestAudioPath(), 96);
    ASSERT_TRUE(second);
    // The first session's analysis has started; the selection moves on at once.
    fixture.select(sessions[1].id);
    ASSERT_TRUE(test::waitUntil([&] { return !model->selectedAudioWaveform().empty(); }));
    // The first session's analysis has ended too, and its result (if any) has landed.
    ASSERT_TRUE(test::backgroundReadsSettled(*model));
    // Matching the second session's levels shows that the first session's late result did not
    // overwrite them.
    EXPECT_EQ(model->selectedAudioWaveform(), *second);
    EXPECT_EQ(model->selectedAudioWaveform().size(), 96u);
}

TEST(AppPlaybackTest, AnUnreadableFileGivesTheBannerAndLoadsNothing) {
    test::testApplication();
    // The fixture is given a Spanish locale, so the banner below is checked in Spanish.
    test::PlaybackAlone fixture({"es-ES"});
    RecordingSession session = test::fullSession("Broken", "2026-02-01T12:00:00Z");
    const auto file = fixture.dir / "broken.m4a";
    test::writeFile(file, "not audio at all");
    session.normalizedAudioPath.reset();
    session.originalAudioPath = file.string();
    fixture.sessions = {session};
    fixture.select(session.id);
    AppPlayback* model = fixture.playback.get();

    model->togglePlayback();
    // Playing the unreadable file raises exactly one banner and leaves nothing loaded.
    ASSERT_EQ(fixture.banners.size(), 1u);
    EXPECT_TRUE(fixture.banners[0].startsWith(QStringLiteral("No se pudo reproducir el audio: ")))
        << fixture.banners[0].toStdString();
    EXPECT_EQ(model->playbackSessionID(), std::nullopt);
    EXPECT_FALSE(model->isPlaybackActive());
    EXPECT_EQ(model->playbackDuration(), 0);

    fixture.banners.clear();
    // Seeking tries to load again and fails again, which raises one more banner.
    model->seekPlayback(0.5);
    EXPECT_EQ(fixture.banners.size(), 1u);
    EXPECT_EQ(model->playbackSessionID(), std::nullopt);
}

TEST(AppPlaybackTest, AnUnreadableFileShowsNoWaveformAndLogsWhyOnce) {
    test::testApplication();
    test::PlaybackAlone fixture;
    RecordingSession session = test::fullSession("Broken", "2026-02-01T12:00:00Z");
    const auto file = fixture.dir / "broken.wav";
    test::writeFile(file, "not audio at all");
    session.normalizedAudioPath = file.string();
    session.originalAudioPath.reset();
    fixture.sessions = {session};
    const LibraryLogCapture log;
    fixture.select(session.id);
    AppPlayback* model = fixture.playback.get();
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
    // After every read has settled there is still exactly one line, so the failure was logged
    // once.
    EXPECT_EQ(waveformLines().size(), 1u);
    EXPECT_TRUE(model->selectedAudioWaveform().empty());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
