// The whole application in its real windows: a private X display with a window manager, a private
// sound server playing speech into the speakers and the microphone, the small generated speech
// model, the real ffmpeg and the fake `codex`. A click on the record button, a few seconds of
// recording, a second click, and the session must come out complete with its transcript and memo.
#include "app/model/AppModel.h"
#include "core/library/FileStore.h"
#include "platform/desktop/DesktopAppearanceWatcher.h"
#include "platform/speech/SpeechModelStore.h"
#include "ProgramAsBuilt.h"
#include "support/HeadlessSoundServer.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "support/TinyWhisperModel.h"
#include "support/XvfbDisplay.h"
#include "ui/library/SessionListModel.h"
#include "ui/memo/MemoSection.h"
#include "ui/shell/ApplicationModelDependencies.h"
#include "ui/shell/VuzadAdozeApp.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

namespace fs = std::filesystem;
using test::ScopedEnvironmentVariable;

constexpr const char* kAnswer =
    R"({"suggestedTitle":"Desk check","summary":"The team checked the recorder end to end.","bulletPoints":[],)"
    R"("topics":[],"actionItems":[],"decisions":[],"questions":[],"tags":["check"]})";

void installExecutable(const fs::path& source, const fs::path& target) {
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all);
}

// The processes this one started that are still there, by name; reaped ones are gone.
std::vector<std::string> childProcessNames() {
    std::vector<std::string> names;
    const pid_t self = ::getpid();
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        const auto close = line.rfind(')');
        const auto open = line.find('(');
        if (close == std::string::npos || open == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == self) {
            names.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    return names;
}

// Every entry under `root` that is not the owner's alone (a folder 0700, anything else 0600), with
// its mode; and how many files of each extension there are.
struct LibraryModes {
    std::vector<std::string> open;
    std::map<std::string, int> filesByExtension;
};

LibraryModes libraryModes(const fs::path& root) {
    LibraryModes modes;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) {
            modes.open.push_back(it->path().string() + " (gone)");
            continue;
        }
        const mode_t expected = S_ISDIR(info.st_mode) ? 0700 : 0600;
        if ((info.st_mode & 07777) != expected) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "%04o", info.st_mode & 07777);
            modes.open.push_back(fs::relative(it->path(), root).string() + " " + octal);
        }
        if (S_ISREG(info.st_mode)) {
            ++modes.filesByExtension[it->path().extension().string()];
        }
    }
    return modes;
}

TEST(WholeApplicationIntegrationTest, RecordsAMeetingToACompleteSessionWithItsMemo) {
    // The usual mask, under which a program's own files come out readable by everyone unless it
    // takes care: the library's must not.
    const mode_t oldMask = ::umask(022);
    struct RestoreMask {
        mode_t mask;
        ~RestoreMask() { ::umask(mask); }
    } restoreMask{oldMask};
    test::TempDir dir("vz-whole-app");
    const fs::path home = dir / "home";
    fs::create_directories(home);
    ScopedEnvironmentVariable homeVariable{"HOME", home.string()};
    ScopedEnvironmentVariable configVariable{"XDG_CONFIG_HOME", (home / ".config").string()};
    ScopedEnvironmentVariable dataVariable{"XDG_DATA_HOME", (home / ".local/share").string()};
    ScopedEnvironmentVariable cacheVariable{"XDG_CACHE_HOME", (home / ".cache").string()};
    ScopedEnvironmentVariable languageVariable{"LANGUAGE", "en_US"};
    ScopedEnvironmentVariable langVariable{"LANG", "en_US.UTF-8"};
    // Nothing is fetched: the hub address is a closed port.
    ScopedEnvironmentVariable hubVariable{SpeechModelStore::kHubUrlVariable, "http://127.0.0.1:9"};
    ScopedEnvironmentVariable appearance{"VZ_APPEARANCE", "light"};
    ScopedEnvironmentVariable motion{"VZ_REDUCE_MOTION", "1"};

    const auto modelPath = SpeechModelStore::standard().whisperModelPath(AppSpeechModel::kWhisperModelName);
    ASSERT_TRUE(modelPath);
    fs::create_directories(modelPath->parent_path());
    ASSERT_TRUE(test::writeTinyWhisperModel(*modelPath));

    // The fake `codex` comes first on the PATH; ffmpeg is the machine's own.
    const fs::path tools = dir / "bin";
    installExecutable(test::fixturesDir() / "codex" / "fake-codex.sh", tools / "codex");
    test::writeFile(home / ".fake-codex" / "login.stdout", "Logged in using ChatGPT\n");
    test::writeFile(home / ".fake-codex" / "exec.stdout", kAnswer);
    test::writeFile(home / ".fake-codex" / "exec.quiet", "");
    const char* oldPath = std::getenv("PATH");
    ScopedEnvironmentVariable pathVariable{"PATH",
                                           tools.string() + ":" + (oldPath ? oldPath : "/usr/bin:/bin")};

    std::string error;
    auto sound = test::HeadlessSoundServer::start(error);
    ASSERT_TRUE(sound) << error;
    const auto display = test::XvfbDisplay::start(error);
    ASSERT_TRUE(display) << error;
    ScopedEnvironmentVariable displayVariable{"DISPLAY", display->display()};
    ScopedEnvironmentVariable platformVariable{"QT_QPA_PLATFORM", "xcb"};
    ScopedEnvironmentVariable mediaVariable{"QT_MEDIA_BACKEND", "ffmpeg"};
    // The players' threads start children with this process's environment: they start after its
    // last change and end before it is restored.
    test::SpeechPlayer speakers(*sound, test::HeadlessSoundServer::kSpeakerSink);
    test::SpeechPlayer microphone(*sound, test::HeadlessSoundServer::kMicrophoneFeedSink);

    {
        test::ProgramAsBuilt program;
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        VuzadAdozeApp& app = program.app();
        AppModel& model = program.model();
        MainWindow* window = app.mainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        auto* record = window->findChild<QAbstractButton*>(QStringLiteral("recordButton"));
        ASSERT_NE(record, nullptr);
        // The sound server's state reaches the model on its own thread's schedule.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                model.refreshAudioInputs();
                model.refreshPermissions();
                return record->isEnabled() && model.recording().canStartRecording() &&
                       model.readiness().canRecordWithCurrentSetup();
            },
            20000ms))
            << "permissions and inputs never allowed a recording: enabled " << record->isEnabled()
            << " can start " << model.recording().canStartRecording() << " busy " << model.isBusy() << " mic "
            << static_cast<int>(model.readiness().capturePermissions().microphone) << " system "
            << static_cast<int>(model.readiness().capturePermissions().screenRecording) << " inputs "
            << model.readiness().audioInputs().size() << " banner "
            << model.bannerMessage().value_or(QStringLiteral("none")).toStdString();
        QTest::mouseClick(record, Qt::LeftButton);
        ASSERT_TRUE(
            test::waitUntil([&] { return model.recording().recordingSessionID().has_value(); }, 10000ms))
            << model.bannerMessage().value_or(QStringLiteral("no banner")).toStdString() << " busy "
            << model.isBusy() << " guide " << model.readiness().showPermissionGuide() << " sessions "
            << model.library().sessions().size() << " enabled " << record->isEnabled() << " visible "
            << record->isVisible() << " size " << record->width() << "x" << record->height() << " mic "
            << static_cast<int>(model.readiness().capturePermissions().microphone) << " system "
            << static_cast<int>(model.readiness().capturePermissions().screenRecording) << " inputs "
            << model.readiness().audioInputs().size() << " mode "
            << rawValue(model.readiness().selectedSourceMode());
        const Uuid sessionId = *model.recording().recordingSessionID();
        // A few seconds of the meeting.
        QTest::qWait(5000);
        record = window->findChild<QAbstractButton*>(QStringLiteral("recordButton"));
        ASSERT_NE(record, nullptr);
        QTest::mouseClick(record, Qt::LeftButton);

        const auto session = [&]() -> std::optional<RecordingSession> {
            for (const RecordingSession& candidate : model.library().sessions()) {
                if (candidate.id == sessionId) {
                    return candidate;
                }
            }
            return std::nullopt;
        };
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const auto current = session();
                return current && !model.isBusy() && !model.recording().recordingSessionID() &&
                       (current->state == ProcessingState::complete ||
                        current->state == ProcessingState::recordingFailed ||
                        current->state == ProcessingState::memoFailed ||
                        current->state == ProcessingState::transcriptionFailed);
            },
            240000ms));
        model.flushSessionSaves();
        const RecordingSession done = *session();
        EXPECT_EQ(done.state, ProcessingState::complete) << done.errorMessage.value_or("");
        EXPECT_FALSE(model.bannerMessage()) << model.bannerMessage().value_or(QString()).toStdString();

        // Transcript and memo are in the recording's folder.
        ASSERT_TRUE(done.transcriptPath);
        ASSERT_TRUE(done.memoPath);
        EXPECT_EQ(fs::path(*done.transcriptPath).parent_path(), fs::path(*done.memoPath).parent_path());
        // The library lies where the program keeps it under the test's data folder.
        const auto libraryRoot = FileStore::defaultRootDirectory();
        ASSERT_TRUE(libraryRoot);
        EXPECT_TRUE(fs::path(*done.transcriptPath).string().starts_with(libraryRoot->string() + "/"))
            << *done.transcriptPath;

        // The library row reads "Complete" and the memo pane shows the summary.
        auto* rows = window->findChild<SessionListModel*>();
        ASSERT_NE(rows, nullptr);
        bool rowComplete = false;
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (rows->data(rows->index(row), SessionListModel::sessionIdRole).toString() ==
                QString::fromStdString(done.id.toString())) {
                rowComplete = rows->stateTitle(row) == QStringLiteral("Complete");
            }
        }
        EXPECT_TRUE(rowComplete);
        model.library().select(done.id);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                auto* summary = window->findChild<MemoSection*>(QStringLiteral("memoSummary"));
                return summary != nullptr &&
                       summary->shownItems() ==
                           QStringList{QStringLiteral("The team checked the recorder end to end.")};
            },
            10000ms));

        // Every file and folder of the library is the owner's alone, those that ffmpeg wrote (the
        // whole recording, the chunks and their 16 kHz copies) as much as the application's own.
        const LibraryModes modes = libraryModes(*libraryRoot);
        EXPECT_EQ(modes.open, std::vector<std::string>{});
        EXPECT_GE(modes.filesByExtension.count(".m4a") ? modes.filesByExtension.at(".m4a") : 0, 2);
        EXPECT_GE(modes.filesByExtension.count(".wav") ? modes.filesByExtension.at(".wav") : 0, 2);

        // Transcript and memo decode. The test opens the library only now: opening narrows a root
        // open to others, which would hide a fault in the modes above.
        const auto store = FileStore::open(*libraryRoot);
        ASSERT_TRUE(store);
        const auto transcript = (*store)->loadTranscript(done.id);
        ASSERT_TRUE(transcript && *transcript);
        const auto memo = (*store)->loadMemo(done.id);
        ASSERT_TRUE(memo && *memo);
        EXPECT_EQ((*memo)->summary, "The team checked the recorder end to end.");
    }

    // Nothing the application started is left: only the test's own servers and players remain.
    for (const std::string& child : childProcessNames()) {
        EXPECT_TRUE(child == "pulseaudio" || child == "Xvfb" || child == "openbox" || child == "paplay" ||
                    child == "pacat" || child == "pactl" || child == "sh")
            << child;
        EXPECT_NE(child, "ffmpeg");
        EXPECT_NE(child, "codex");
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
