#include "app/model/AppModel.h"

#include "AppModelFixture.h"
#include "QtPrinters.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestApplication.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

namespace vz {
namespace {

using test::AppModelFixture;
using test::ScopedEnvironmentVariable;
using Identifier = RuntimeReadinessItem::Identifier;
using Level = RuntimeReadinessLevel;
namespace fs = std::filesystem;

CodexReadiness readyAt(const std::string& path) {
    return CodexReadiness{.status = CodexReadiness::Status::ready, .executableURL = fs::path(path)};
}

// A tool check that, while `hanging` is set, answers only when cancelled; each answer says
// whether its check was cancelled.
struct ToolChecks {
    std::mutex mutex;
    bool hanging = true;
    int cancelled = 0;

    CodexReadiness check(std::stop_token stop) {
        bool hang = false;
        {
            const std::lock_guard lock(mutex);
            hang = hanging;
        }
        if (hang) {
            std::mutex waitMutex;
            std::condition_variable_any never;
            std::unique_lock lock(waitMutex);
            never.wait(lock, stop, [] { return false; });
        }
        if (stop.stop_requested()) {
            const std::lock_guard lock(mutex);
            ++cancelled;
            return readyAt("/cancelled");
        }
        return readyAt("/answered");
    }
    void answer() {
        const std::lock_guard lock(mutex);
        hanging = false;
    }
};

TEST(AppModelReadinessTest, OnlyTheLatestRefreshPublishesItsFinalList) {
    test::testApplication();
    AppModelFixture fixture;
    auto checks = std::make_shared<ToolChecks>(); // the start-up's refresh hangs
    AppModelDependencies deps = fixture.dependencies();
    deps.codexReadinessProvider = [checks](CodexMemoService&, AppLanguage, std::stop_token stop) {
        return checks->check(stop);
    };
    deps.speechModelReadinessProvider = [] { return SpeechModelReadiness{"m", true, true}; };
    auto created = AppModel::create(std::move(deps));
    ASSERT_TRUE(created);
    auto model = std::move(*created);

    std::vector<RuntimeReadinessSnapshot> published;
    QObject::connect(&model->readiness(), &AppReadiness::runtimeReadinessChanged,
                     [&] { published.push_back(model->readiness().runtimeReadiness()); });
    const DateTime startedAt = fixture.now;
    fixture.now += std::chrono::minutes(1);
    checks->answer();
    model->readiness().refreshRuntimeReadiness();
    EXPECT_TRUE(model->readiness().runtimeReadiness().isRefreshing);
    EXPECT_EQ(model->readiness().runtimeReadiness().lastUpdated,
              std::nullopt); // the one it replaces had none

    ASSERT_TRUE(test::waitUntil([&] { return !model->readiness().runtimeReadiness().isRefreshing; },
                                std::chrono::seconds(20)));
    const auto& last = model->readiness().runtimeReadiness();
    EXPECT_EQ(last.codex.detail, "Available and logged in at /answered.");
    EXPECT_EQ(last.lastUpdated, startedAt + std::chrono::minutes(1));
    EXPECT_EQ(last.recording.back().level, Level::ready);
    // The cancelled first check ended and what it found never showed.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const std::lock_guard lock(checks->mutex);
            return checks->cancelled == 1;
        },
        std::chrono::seconds(20)));
    QCoreApplication::processEvents();
    for (const auto& snapshot : published) {
        EXPECT_EQ(snapshot.codex.detail.find("/cancelled"), std::string::npos);
    }
    // Missing tools keep their install guides.
    EXPECT_TRUE(model->harnesses().install(MemoHarness::opencode).keepsGuideVisible());
    EXPECT_FALSE(model->harnesses().install(MemoHarness::codex).keepsGuideVisible());
}

TEST(AppModelReadinessTest, ASlowOpenCodeCheckShowsTheRestFirst) {
    test::testApplication();
    AppModelFixture fixture;
    auto release = std::make_shared<std::stop_source>();
    AppModelDependencies deps = fixture.dependencies();
    deps.openCodeReadinessProvider = [release](OpenCodeMemoService&, AppLanguage, std::stop_token stop) {
        // Answers when the test releases it, or when the model cancels the check.
        const std::stop_callback cancel(stop, [release] { release->request_stop(); });
        std::mutex waitMutex;
        std::condition_variable_any released;
        std::unique_lock lock(waitMutex);
        released.wait(lock, release->get_token(), [] { return false; });
        return OpenCodeReadiness{.status = OpenCodeReadiness::Status::ready, .modelCount = 3};
    };
    auto created = AppModel::create(std::move(deps));
    ASSERT_TRUE(created);
    auto model = std::move(*created);

    ASSERT_TRUE(
        test::waitUntil([&] { return model->readiness().runtimeReadiness().codex.level != Level::checking; },
                        std::chrono::seconds(20)));
    EXPECT_TRUE(model->readiness().runtimeReadiness().isRefreshing);
    EXPECT_EQ(model->readiness().runtimeReadiness().openCode.level, Level::checking);
    EXPECT_EQ(model->readiness().runtimeReadiness().codex.action, RuntimeReadinessAction::installCodexCLI);

    release->request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return !model->readiness().runtimeReadiness().isRefreshing; },
                                std::chrono::seconds(20)));
    EXPECT_EQ(model->readiness().runtimeReadiness().openCode.level, Level::ready);
    EXPECT_EQ(model->readiness().runtimeReadiness().openCode.detail,
              "Available at opencode. 3 models from OpenCode.");
}

TEST(AppModelReadinessTest, TheModelCanGoWhileChecksRun) {
    test::testApplication();
    AppModelFixture fixture;
    auto checks = std::make_shared<ToolChecks>();
    AppModelDependencies deps = fixture.dependencies();
    deps.codexReadinessProvider = [checks](CodexMemoService&, AppLanguage, std::stop_token stop) {
        return checks->check(stop);
    };
    auto created = AppModel::create(std::move(deps));
    ASSERT_TRUE(created);
    created->reset();
    QCoreApplication::processEvents();
    const std::lock_guard lock(checks->mutex);
    EXPECT_EQ(checks->cancelled, 1);
}

struct CacheCase {
    const char* name;
    std::vector<std::string> folders; // below the Documents folder
    bool whisper;
    bool speaker;
};

TEST(AppModelReadinessTest, SpeechModelCacheFolders) {
    const std::string whisper = "huggingface/models/ggerganov/whisper.cpp/";
    const std::string diarizer = "huggingface/models/vuzadadoze/speaker-diarization/";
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
        ScopedEnvironmentVariable homeVariable{"HOME", home.path().string()};
        ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (home / "config").string()};
        for (const auto& folder : c.folders) {
            fs::create_directories(home / "Documents" / folder);
        }
        if (std::string(c.name) == "a file of that name") {
            fs::create_directories(home / "Documents" / whisper);
            std::ofstream(home / "Documents" / whisper / "large-v3-v20240930_626MB") << "x";
        }
        EXPECT_EQ(AppReadiness::isWhisperModelCached("large-v3-v20240930_626MB"), c.whisper);
        EXPECT_EQ(AppReadiness::isSpeakerModelCached(), c.speaker);
    }
}

TEST(AppModelReadinessTest, TheDocumentsFolderComesFromTheUserDirectories) {
    test::TempDir home{"vz-readiness-home"};
    ScopedEnvironmentVariable homeVariable{"HOME", home.path().string()};
    ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (home / "config").string()};
    EXPECT_EQ(AppReadiness::huggingFaceModelRepoCache("org/repo"),
              home / "Documents/huggingface/models/org/repo");
    fs::create_directories(home / "config");
    std::ofstream(home / "config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    EXPECT_EQ(AppReadiness::huggingFaceModelRepoCache("org/repo"),
              home / "Papers/huggingface/models/org/repo");
}

} // namespace
} // namespace vz
