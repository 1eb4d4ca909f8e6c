// The whole application, as the program's entry point builds it, when a recording stops capturing
// under it: the sound server killed outright, and the library's disk filling up. Within two
// seconds the session must be failed with the reason, the clock stopped, and the audio captured so
// far must be listed and play.
#include "app/model/AppModel.h"
#include "core/library/FileStore.h"
#include "platform/av/AudioFileDecoder.h"
#include "platform/desktop/DesktopAppearanceWatcher.h"
#include "ProgramAsBuilt.h"
#include "support/HeadlessSoundServer.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "support/XvfbDisplay.h"
#include "ui/library/SessionListModel.h"
#include "ui/shell/ApplicationModelDependencies.h"
#include "ui/shell/VuzadAdozeApp.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

namespace fs = std::filesystem;
using test::ScopedEnvironmentVariable;
using Clock = std::chrono::steady_clock;

constexpr int kFailureBoundMilliseconds = 2000;

// A small tmpfs at a folder for the test's life; unmounted however the test ends.
class SmallDisk {
public:
    SmallDisk(fs::path folder, const char* size) : m_folder(std::move(folder)) {
        fs::create_directories(m_folder);
        const std::string options = std::string("size=") + size + ",mode=0755";
        m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }

    std::uint64_t freeBytes() const {
        struct statvfs info {};
        return ::statvfs(m_folder.c_str(), &info) == 0 ? info.f_bavail * info.f_frsize : 0;
    }

    // Takes all but `leftBytes` of the free space.
    bool fillLeaving(std::uint64_t leftBytes) {
        const std::uint64_t free = freeBytes();
        if (free <= leftBytes) {
            return true;
        }
        std::ofstream filler(m_folder / "filler", std::ios::binary);
        const std::string block(64 * 1024, '\0');
        for (std::uint64_t written = 0; written + block.size() <= free - leftBytes; written += block.size()) {
            filler.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        filler.flush();
        return static_cast<bool>(filler);
    }

private:
    fs::path m_folder;
    bool m_mounted = false;
};

// The program with its library under `home`, a private sound server and display; `whileRecording`
// breaks the recording and returns the moment it did, or none when it could not.
struct RunResult {
    std::optional<RecordingSession> failedInTime; // the session as the window had it by the bound
    std::optional<RecordingSession> settled;      // the session once the stop's work ended
    std::optional<QString> banner;
    QString rowTitle;
};

class CaptureFailureApplication : public ::testing::Test {
protected:
    void SetUp() override {
        home = dir / "home";
        fs::create_directories(home);
    }

    // What the meeting's voices do once the fault happened.
    enum class Voices { stopAtTheFault, goOnTalking };

    // Runs the program; `breakIt` is called while it records and returns when the fault happened.
    void run(const std::function<std::optional<Clock::time_point>(AppModel&)>& breakIt, Voices voices,
             RunResult& result) {
        ScopedEnvironmentVariable homeVariable{"HOME", home.string()};
        ScopedEnvironmentVariable configVariable{"XDG_CONFIG_HOME", (home / ".config").string()};
        ScopedEnvironmentVariable dataVariable{"XDG_DATA_HOME", (home / ".local/share").string()};
        ScopedEnvironmentVariable cacheVariable{"XDG_CACHE_HOME", (home / ".cache").string()};
        ScopedEnvironmentVariable languageVariable{"LANGUAGE", "en_US"};
        ScopedEnvironmentVariable langVariable{"LANG", "en_US.UTF-8"};
        ScopedEnvironmentVariable appearance{"VZ_APPEARANCE", "light"};
        ScopedEnvironmentVariable motion{"VZ_REDUCE_MOTION", "1"};

        std::string error;
        sound = test::HeadlessSoundServer::start(error);
        ASSERT_TRUE(sound) << error;
        const auto display = test::XvfbDisplay::start(error);
        ASSERT_TRUE(display) << error;
        ScopedEnvironmentVariable displayVariable{"DISPLAY", display->display()};
        ScopedEnvironmentVariable platformVariable{"QT_QPA_PLATFORM", "xcb"};
        ScopedEnvironmentVariable mediaVariable{"QT_MEDIA_BACKEND", "ffmpeg"};
        // The players' threads start children with this process's environment: they start after
        // its last change and end before it is restored.
        auto speakers = std::make_unique<test::SpeechPlayer>(*sound, test::HeadlessSoundServer::kSpeakerSink);
        auto microphone =
            std::make_unique<test::SpeechPlayer>(*sound, test::HeadlessSoundServer::kMicrophoneFeedSink);

        test::ProgramAsBuilt program;
        VuzadAdozeApp& app = program.app();
        AppModel& model = program.model();
        MainWindow* window = app.mainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto* record = window->findChild<QAbstractButton*>(QStringLiteral("recordButton"));
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                model.refreshAudioInputs();
                model.refreshPermissions();
                return record->isEnabled() && model.recording().canStartRecording() &&
                       model.readiness().canRecordWithCurrentSetup();
            },
            20s));
        QTest::mouseClick(record, Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return model.recording().recordingSessionID().has_value(); }, 10s))
            << model.bannerMessage().value_or(QStringLiteral("no banner")).toStdString();
        const Uuid id = *model.recording().recordingSessionID();
        const auto session = [&]() -> std::optional<RecordingSession> {
            for (const RecordingSession& candidate : model.library().sessions()) {
                if (candidate.id == id) {
                    return candidate;
                }
            }
            return std::nullopt;
        };

        const auto brokeAt = breakIt(model);
        ASSERT_TRUE(brokeAt) << "the recording could not be broken";
        // With its server gone a player would only fail over and over: it stops now.
        if (voices == Voices::stopAtTheFault) {
            speakers.reset();
            microphone.reset();
        }
        const auto failed = [&] {
            const auto current = session();
            return current && current->state == ProcessingState::recordingFailed;
        };
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *brokeAt);
        (void)test::waitUntil(failed, std::chrono::milliseconds(std::max(
                                          0, kFailureBoundMilliseconds - static_cast<int>(spent.count()))));
        if (failed()) {
            result.failedInTime = session();
            auto* rows = window->findChild<SessionListModel*>();
            for (int row = 0; rows != nullptr && row < rows->rowCount(); ++row) {
                if (rows->data(rows->index(row), SessionListModel::sessionIdRole).toString() ==
                    QString::fromStdString(id.toString())) {
                    result.rowTitle = rows->stateTitle(row);
                }
            }
        }
        speakers.reset();
        microphone.reset();
        ASSERT_TRUE(test::waitUntil(
            [&] { return failed() && !model.isBusy() && !model.recording().recordingSessionID(); }, 120s));
        result.settled = session();
        result.banner = model.bannerMessage();
    }

    // Whether every source's file of the recording's first chunk already holds `least` of audio.
    bool capturedAtLeast(AppModel& model, std::chrono::seconds least) const {
        const auto id = model.recording().recordingSessionID();
        if (!id) {
            return false;
        }
        const fs::path chunks = home / ".local/share/VuzadAdoze/Recordings" / id->toString() / "Chunks";
        int found = 0;
        for (const char* name : {"chunk-0000-system.m4a", "chunk-0000-microphone.m4a"}) {
            std::error_code error;
            if (!fs::exists(chunks / name, error)) {
                continue;
            }
            ++found;
            const auto seconds = AudioFileDecoder::durationSeconds(chunks / name);
            if (!seconds || *seconds < static_cast<double>(least.count())) {
                return false;
            }
        }
        return found > 0;
    }

    static void expectKeptAudioPlays(const RecordingSession& session) {
        ASSERT_TRUE(session.originalAudioPath) << "no audio listed";
        for (const auto& path : {session.originalAudioPath, session.normalizedAudioPath}) {
            if (path) {
                SCOPED_TRACE(*path);
                const auto seconds = AudioFileDecoder::durationSeconds(*path);
                ASSERT_TRUE(seconds) << "a listed file that does not play";
                EXPECT_GT(*seconds, 1.0);
            }
        }
        EXPECT_GT(session.duration, 1.0);
    }

    test::TempDir dir{"vz-capture-failure-app"};
    fs::path home;
    std::unique_ptr<test::HeadlessSoundServer> sound;
};

TEST_F(CaptureFailureApplication, AKilledSoundServerFailsTheRecordingAtOnceAndKeepsItsAudio) {
    RunResult result;
    run(
        [&](AppModel& model) -> std::optional<Clock::time_point> {
            // A few seconds of the meeting, two of them already in the files: on a busy machine the
            // capture can start well after the session's clock.
            if (!test::waitUntil(
                    [&] {
                        return model.recording().recordingElapsed() >= 4 &&
                               capturedAtLeast(model, std::chrono::seconds(2));
                    },
                    60s)) {
                return std::nullopt;
            }
            if (::kill(sound->pid(), SIGKILL) != 0) {
                return std::nullopt;
            }
            return Clock::now();
        },
        Voices::stopAtTheFault, result);
    if (HasFatalFailure()) {
        return;
    }
    const QString sentence =
        QStringLiteral("The recording stopped: the connection to the sound server was lost.");
    ASSERT_TRUE(result.failedInTime) << "the session still said recording " << kFailureBoundMilliseconds
                                     << " ms after the server died";
    EXPECT_EQ(result.failedInTime->errorMessage, std::optional<std::string>(sentence.toStdString()));
    EXPECT_EQ(result.rowTitle, QStringLiteral("Recording failed"));
    ASSERT_TRUE(result.settled);
    EXPECT_EQ(result.settled->errorMessage, std::optional<std::string>(sentence.toStdString()));
    EXPECT_EQ(result.settled->statusMessage,
              std::optional<std::string>("Recording interrupted. The audio recorded until then was kept."));
    EXPECT_EQ(result.banner, std::optional<QString>(sentence));
    expectKeptAudioPlays(*result.settled);
}

TEST_F(CaptureFailureApplication, AFullDiskFailsTheRecordingAtOnceAndListsOnlyAudioThatPlays) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting the small disk for the library needs root";
    }
    SmallDisk disk(home / ".local/share", "20m");
    if (!disk.mounted()) {
        GTEST_SKIP() << "this machine does not allow mounting a tmpfs here";
    }
    RunResult result;
    run(
        [&](AppModel& model) -> std::optional<Clock::time_point> {
            if (!test::waitUntil([&] { return model.recording().recordingElapsed() >= 2; }, 60s)) {
                return std::nullopt;
            }
            if (!disk.fillLeaving(400 * 1024)) {
                return std::nullopt;
            }
            // The moment the recording's files have taken the last free block.
            std::optional<Clock::time_point> full;
            (void)test::waitUntil(
                [&] {
                    if (disk.freeBytes() < 8 * 1024) {
                        full = Clock::now();
                    }
                    return full.has_value() || !model.recording().recordingSessionID();
                },
                60s);
            return full;
        },
        // The meeting goes on: files that still have room in their last block keep taking audio
        // at a meeting's rate, not a silent room's, until one of them needs a block.
        Voices::goOnTalking, result);
    if (HasFatalFailure()) {
        return;
    }
    const std::string sentence = "The recording stopped: the disk is full.";
    ASSERT_TRUE(result.failedInTime) << "the session still said recording " << kFailureBoundMilliseconds
                                     << " ms after the disk was full";
    EXPECT_EQ(result.failedInTime->errorMessage, std::optional<std::string>(sentence));
    EXPECT_EQ(result.rowTitle, QStringLiteral("Recording failed"));
    ASSERT_TRUE(result.settled);
    EXPECT_EQ(result.settled->errorMessage, std::optional<std::string>(sentence));
    expectKeptAudioPlays(*result.settled);
    // No empty or torn file is left where the session's mix would be.
    const fs::path folder = fs::path(*result.settled->originalAudioPath).parent_path();
    for (const char* name : {"audio.m4a", "audio-16khz-mono.wav"}) {
        if (fs::exists(folder / name)) {
            EXPECT_TRUE(AudioFileDecoder::durationSeconds(folder / name))
                << name << " is left and does not play";
        }
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
