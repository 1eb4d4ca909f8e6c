// The readiness area alone: its list of checks as they answer, late or never (only the latest
// refresh publishes), and where it looks for the speech models.
#include "app/model/AppReadiness.h"

#include "HarnessesAlone.h"
#include "QtPrinters.h"
#include "ReadinessAlone.h"
#include "ToolChecks.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::HarnessesAlone;
using test::ReadinessAlone;
using test::ScopedEnvironmentVariable;
using test::ToolChecks;
using Level = RuntimeReadinessLevel;
namespace fs = std::filesystem;

TEST(AppReadinessTest, ASlowOpenCodeCheckShowsTheRestFirst) {
    test::testApplication();
    // A shared stop_source acts as the release switch. The test stops it to let the check answer,
    // and the provider's stop_callback stops it when the area cancels, so the waiting provider
    // ends either way.
    auto release = std::make_shared<std::stop_source>();
    ReadinessAlone area({.adjust = [release](ReadinessDependencies& dependencies) {
        dependencies.openCodeReadinessProvider = [release](OpenCodeMemoService&, AppLanguage,
                                                           std::stop_token stop) {
            // Answers when the test releases it, or when the area cancels the check.
            const std::stop_callback cancel(stop, [release] { release->request_stop(); });
            std::mutex waitMutex;
            std::condition_variable_any released;
            std::unique_lock lock(waitMutex);
            // The predicate is always false, so the wait returns only once the release token is
            // stopped. The answer is then a fixed ready result with 3 models.
            released.wait(lock, release->get_token(), [] { return false; });
            return OpenCodeReadiness{.status = OpenCodeReadiness::Status::ready, .modelCount = 3};
        };
    }});
    area.readiness->refreshRuntimeReadiness();

    // Waits for codex to settle while OpenCode is still held, showing that rows publish as each
    // check answers and the list stays refreshing.
    ASSERT_TRUE(
        test::waitUntil([&] { return area.readiness->runtimeReadiness().codex.level != Level::checking; },
                        std::chrono::seconds(20)));
    EXPECT_TRUE(area.readiness->runtimeReadiness().isRefreshing);
    EXPECT_EQ(area.readiness->runtimeReadiness().openCode.level, Level::checking);
    EXPECT_EQ(area.readiness->runtimeReadiness().codex.action, RuntimeReadinessAction::installCodexCLI);

    release->request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return !area.readiness->runtimeReadiness().isRefreshing; },
                                std::chrono::seconds(20)));
    EXPECT_EQ(area.readiness->runtimeReadiness().openCode.level, Level::ready);
    // The detail joins where OpenCode was found with the 3 models the provider reported.
    EXPECT_EQ(area.readiness->runtimeReadiness().openCode.detail,
              "Available at opencode. 3 models from OpenCode.");
}

TEST(AppReadinessTest, TheAreaCanGoWhileChecksRun) {
    test::testApplication();
    // The codex provider hands its stop token to checks, which count the cancellation read at the
    // end.
    auto checks = std::make_shared<ToolChecks>();
    auto area = std::make_unique<ReadinessAlone>(
        ReadinessAlone::Setup{.adjust = [checks](ReadinessDependencies& dependencies) {
            dependencies.codexReadinessProvider = [checks](CodexMemoService&, AppLanguage,
                                                           std::stop_token stop) {
                return checks->check(stop);
            };
        }});
    area->readiness->refreshRuntimeReadiness();
    // Destroying the area while the codex check is still held must cancel it. processEvents runs
    // whatever the teardown queued before the count is read under the checks' mutex.
    area.reset();
    QCoreApplication::processEvents();
    const std::lock_guard lock(checks->mutex);
    EXPECT_EQ(checks->cancelled, 1);
}

TEST(AppReadinessTest, OnlyTheLatestRefreshPublishesItsFinalList) {
    test::testApplication();
    auto checks = std::make_shared<ToolChecks>(); // the first refresh hangs
    // A clock the test controls. lastUpdated is compared against it, so moving now forward shows
    // which refresh's start is recorded.
    DateTime now = std::chrono::sys_days(std::chrono::year{2026} / 3 / 4) + std::chrono::hours(5);
    // The harnesses follow each final list, as the model has them do.
    HarnessesAlone harnesses;
    ReadinessAlone area({.clock = [&now] { return now; },
                         .settled =
                             [&harnesses](const RuntimeReadinessSnapshot& snapshot) {
                                 harnesses.harnesses->followSettledReadiness(snapshot);
                             },
                         .adjust =
                             [checks](ReadinessDependencies& dependencies) {
                                 dependencies.codexReadinessProvider =
                                     [checks](CodexMemoService&, AppLanguage, std::stop_token stop) {
                                         return checks->check(stop);
                                     };
                                 dependencies.speechModelReadinessProvider = [] {
                                     return SpeechModelReadiness{"m", true, true};
                                 };
                             }});
    // As the model's start-up does.
    area.readiness->refreshRuntimeReadiness();

    // Connected after the first refresh began, so it collects every list published from here on,
    // including any that came from the replaced check.
    std::vector<RuntimeReadinessSnapshot> published;
    QObject::connect(area.readiness.get(), &AppReadiness::runtimeReadinessChanged,
                     [&] { published.push_back(area.readiness->runtimeReadiness()); });
    const DateTime startedAt = now;
    now += std::chrono::minutes(1);
    checks->answer();
    // Starting a second refresh replaces the first. The new list is refreshing at once and carries
    // the replaced list's empty lastUpdated.
    area.readiness->refreshRuntimeReadiness();
    EXPECT_TRUE(area.readiness->runtimeReadiness().isRefreshing);
    EXPECT_EQ(area.readiness->runtimeReadiness().lastUpdated,
              std::nullopt); // the one it replaces had none

    ASSERT_TRUE(test::waitUntil([&] { return !area.readiness->runtimeReadiness().isRefreshing; },
                                std::chrono::seconds(20)));
    const auto& last = area.readiness->runtimeReadiness();
    EXPECT_EQ(last.codex.detail, "Available and logged in at /answered.");
    // The start of the second refresh, one minute after startedAt, not the time the first refresh
    // began.
    EXPECT_EQ(last.lastUpdated, startedAt + std::chrono::minutes(1));
    EXPECT_EQ(last.recording.back().level, Level::ready);
    // The cancelled first check ended and what it found never showed.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const std::lock_guard lock(checks->mutex);
            return checks->cancelled == 1;
        },
        std::chrono::seconds(20)));
    // Runs queued events first, so any late result of the cancelled check would already be in
    // published before the loop looks for its /cancelled detail.
    QCoreApplication::processEvents();
    for (const auto& snapshot : published) {
        EXPECT_EQ(snapshot.codex.detail.find("/cancelled"), std::string::npos);
    }
    // Missing tools keep their install guides.
    EXPECT_TRUE(harnesses.harnesses->install(MemoHarness::opencode).keepsGuideVisible());
    // Codex answered as available, so its harness drops the guide, while OpenCode, not found here,
    // keeps its guide.
    EXPECT_FALSE(harnesses.harnesses->install(MemoHarness::codex).keepsGuideVisible());
}

// Each check runs on a thread of its own: one that throws leaves its row unavailable, saying why,
// and the list still settles.
TEST(AppReadinessTest, ChecksThatThrowSettleAsUnavailable) {
    test::testApplication();
    std::vector<RuntimeReadinessSnapshot> settled;
    ReadinessAlone area(
        {.settled = [&settled](const RuntimeReadinessSnapshot& snapshot) { settled.push_back(snapshot); },
         .adjust =
             [](ReadinessDependencies& dependencies) {
                 // Every provider throws a different type, the display check even a plain int, so
                 // the area has to catch anything a check throws.
                 dependencies.codexReadinessProvider = [](CodexMemoService&, AppLanguage,
                                                          std::stop_token) -> CodexReadiness {
                     throw std::bad_alloc();
                 };
                 dependencies.openCodeReadinessProvider = [](OpenCodeMemoService&, AppLanguage,
                                                             std::stop_token) -> OpenCodeReadiness {
                     throw std::runtime_error("listing broke");
                 };
                 dependencies.speechModelReadinessProvider = []() -> SpeechModelReadiness {
                     throw std::filesystem::filesystem_error(
                         "cannot list", std::make_error_code(std::errc::permission_denied));
                 };
                 dependencies.screenCaptureDisplayAvailability =
                     [](const CapturePermissionState&) -> std::optional<bool> { throw 1; };
             }});
    area.readiness->refreshRuntimeReadiness();
    // The list settling at all shows no throw escaped its thread. Every failed row must end
    // neither ready nor still checking.
    ASSERT_TRUE(test::waitUntil([&] { return !settled.empty(); }, std::chrono::seconds(20)));
    const auto& list = area.readiness->runtimeReadiness();
    EXPECT_FALSE(list.isRefreshing);
    EXPECT_NE(list.codex.level, Level::ready);
    EXPECT_NE(list.codex.level, Level::checking);
    EXPECT_NE(list.openCode.level, Level::ready);
    EXPECT_NE(list.openCode.level, Level::checking);
}

// One cache layout: the folders created under Documents and whether each model's cache should be
// found.
struct CacheCase {
    const char* name;
    std::vector<std::string> folders; // below the Documents folder
    bool whisper;
    bool speaker;
};

TEST(AppReadinessTest, SpeechModelCacheFolders) {
    // Where whisper models and the diarizer parts live inside the Documents cache.
    const std::string whisper = "huggingface/models/ggerganov/whisper.cpp/";
    const std::string diarizer = "huggingface/models/vuzadadoze/speaker-diarization/";
    // Whisper counts as cached in a folder named exactly after the model, or ending in an
    // underscore plus it, at any depth. It is not cached inside a hidden folder, when the name
    // runs straight on, or when the name is a file. The speaker model needs all three diarizer
    // parts.
    const CacheCase cases[] = {
        {"nothing", {}, false, false},
        {"nested model folder", {whisper + "a/b/openai_whisper-large-v3-v20240930_626MB"}, true, false},
        {"exact name", {whisper + "large-v3-v20240930_626MB"}, true, false},
        {"underscore", {whisper + "x_large-v3-v20240930_626MB"}, true, false},
        {"inside a hidden folder",
         {whisper + ".cache/openai_whisper-large-v3-v20240930_626MB"},
         false,
         false},
        {"name without separator", {whisper + "xlarge-v3-v20240930_626MB"}, false, false},
        {"a file of that name", {}, false, false},
        {"two of three diarizer parts",
         {diarizer + "speaker_segmenter", diarizer + "v1/speaker_embedder"},
         false,
         false},
        {"all diarizer parts",
         {diarizer + "speaker_segmenter", diarizer + "v1/speaker_embedder", diarizer + "speaker_clusterer"},
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home{"vz-readiness-home"};
        // HOME and XDG_CONFIG_HOME point into a fresh temporary home for each case. Documents
        // therefore resolves there, and the config folder holds no user directories file.
        ScopedEnvironmentVariable homeVariable{"HOME", home.path().string()};
        ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (home / "config").string()};
        for (const auto& folder : c.folders) {
            fs::create_directories(home / "Documents" / folder);
        }
        // This case puts a plain file named like the model where a folder would be.
        if (std::string(c.name) == "a file of that name") {
            fs::create_directories(home / "Documents" / whisper);
            std::ofstream(home / "Documents" / whisper / "large-v3-v20240930_626MB") << "x";
        }
        EXPECT_EQ(AppReadiness::isWhisperModelCached("large-v3-v20240930_626MB"), c.whisper);
        EXPECT_EQ(AppReadiness::isSpeakerModelCached(), c.speaker);
    }
}

TEST(AppReadinessTest, TheDocumentsFolderComesFromTheUserDirectories) {
    test::TempDir home{"vz-readiness-home"};
    ScopedEnvironmentVariable homeVariable{"HOME", home.path().string()};
    ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (home / "config").string()};
    // With no user-dirs.dirs, the cache sits under HOME/Documents. After XDG_DOCUMENTS_DIR names
    // $HOME/Papers, the next call follows it, so the result is not fixed by the first call.
    EXPECT_EQ(AppReadiness::huggingFaceModelRepoCache("org/repo"),
              home / "Documents/huggingface/models/org/repo");
    fs::create_directories(home / "config");
    std::ofstream(home / "config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    EXPECT_EQ(AppReadiness::huggingFaceModelRepoCache("org/repo"),
              home / "Papers/huggingface/models/org/repo");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
