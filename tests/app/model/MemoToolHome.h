#pragma once

#include "app/model/AppModel.h"
#include "core/memo/codex/CodexMemoService.h"
#include "core/memo/opencode/OpenCodeMemoService.h"
#include "core/process/SystemProcessRunner.h"
#include "support/LibrarySamples.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include "AppModelFixture.h"
#include "support/TestApplication.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vz::test {

// A fake home for the agent tools: the fake `codex` and `npm` scripts of tests/fixtures/codex are
// put where the harnesses look, steered through their control folders, and the model is built on
// the real services with this home. The application's own PATH holds nothing but `which`, so no
// tool of this machine is found.
struct MemoToolHome {
    AppModelFixture fixture;
    std::filesystem::path home = fixture.dir / "home";
    std::filesystem::path pathBin = fixture.dir / "path-bin";
    std::filesystem::path shell = fixture.dir / "login-shell";
    ScopedEnvironmentVariable path{"PATH", pathBin.string()};
    ScopedEnvironmentVariable shellReply{"VZ_FAKE_SHELL_REPLY", std::nullopt};
    ScopedEnvironmentVariable shellLog{"VZ_FAKE_SHELL_LOG", std::nullopt};
    SystemProcessRunner runner;
    std::shared_ptr<FileStore> store;
    // The harness services the last model made here works with.
    std::shared_ptr<CodexMemoService> codex;
    std::shared_ptr<OpenCodeMemoService> openCode;

    MemoToolHome() {
        std::filesystem::create_directories(pathBin);
        std::filesystem::create_directories(home);
        std::filesystem::create_symlink("/usr/bin/which", pathBin / "which");
        installScript("fake-login-shell.sh", shell);
        store = *FileStore::open(fixture.defaultRoot);
    }

    static void installScript(const std::string& fixtureName, const std::filesystem::path& target) {
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(fixturesDir() / "codex" / fixtureName, target,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    }

    std::filesystem::path codexControl() const { return home / ".fake-codex"; }
    std::filesystem::path npmControl() const { return home / ".fake-npm"; }

    // A signed-in `codex` in ~/.local/bin that answers a memo run with `answer`.
    void installCodex(const std::string& answer) {
        installScript("fake-codex.sh", home / ".local/bin/codex");
        writeFile(codexControl() / "login.stdout", "Logged in using ChatGPT\n");
        writeFile(codexControl() / "exec.stdout", answer);
    }

    std::filesystem::path openCodeControl() const { return home / ".fake-opencode"; }

    // A signed-in `opencode` in ~/.local/bin whose memo run prints `runOutput`, with the model
    // list `models` (none: listing the models fails).
    void installOpenCode(const std::string& runOutput, const char* models) {
        std::filesystem::create_directories(home / ".local/bin");
        std::filesystem::copy_file(fixturesDir() / "fake-opencode", home / ".local/bin/opencode",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(home / ".local/bin/opencode", std::filesystem::perms::owner_all);
        writeFile(openCodeControl() / "auth.out", readFile(fixturesDir() / "opencode/auth-list.txt"));
        if (models != nullptr) {
            writeFile(openCodeControl() / "models.out", models);
        } else {
            writeFile(openCodeControl() / "models.exit", "1");
        }
        writeFile(openCodeControl() / "run.out", runOutput);
    }

    // The arguments of the last call of a tool's kind, from the fake's log folder.
    static std::vector<std::string> arguments(const std::filesystem::path& logFolder) {
        std::vector<std::string> args;
        const int count = std::stoi(readFile(logFolder / "argc"));
        for (int i = 1; i <= count; ++i) {
            args.push_back(readFile(logFolder / ("arg-" + std::to_string(i))));
        }
        return args;
    }

    // The model on the real harness services; the tools' readiness is really checked.
    // `adjust` may replace further dependencies before the model is made.
    std::unique_ptr<AppModel> model(std::vector<std::string> languages = {"en-US"},
                                    std::shared_ptr<SpeechProcessing> speech = nullptr,
                                    const std::function<void(AppModelDependencies&)>& adjust = nullptr) {
        auto made = startModel(std::move(languages), std::move(speech), adjust);
        if (!made) {
            return nullptr;
        }
        // The start-up's readiness check ends before a test begins. Its lookups are several short
        // runs, each of which a loaded machine may hold back for a while.
        EXPECT_TRUE(waitUntil([&] { return !made->readiness().runtimeReadiness().isRefreshing; },
                              std::chrono::seconds(300)));
        EXPECT_TRUE(startUpReadsSettled(*made));
        return made;
    }

    // The same, returned while its start-up readiness check still runs.
    std::unique_ptr<AppModel> startModel(std::vector<std::string> languages = {"en-US"},
                                         std::shared_ptr<SpeechProcessing> speech = nullptr,
                                         const std::function<void(AppModelDependencies&)>& adjust = nullptr) {
        AppModelDependencies deps = fixture.dependencies(std::move(languages));
        deps.fileStore = store;
        deps.codexMemoService = std::make_shared<CodexMemoService>(
            runner, store, home, [] { return "1.0 (1)"; }, shell);
        deps.openCodeMemoService = std::make_shared<OpenCodeMemoService>(
            runner, store, home, [] { return "1.0 (1)"; }, shell);
        deps.readiness.codexReadinessProvider = nullptr;
        deps.readiness.openCodeReadinessProvider = nullptr;
        // The harnesses ask the tools in `home` themselves, through their npm.
        deps.harnesses = HarnessDependencies{};
        deps.speechProcessor = std::move(speech);
        if (adjust) {
            adjust(deps);
        }
        codex = deps.codexMemoService;
        openCode = deps.openCodeMemoService;
        testApplication();
        auto made = AppModel::create(std::move(deps));
        if (!made) {
            ADD_FAILURE() << made.error().toStdString();
            return nullptr;
        }
        return std::move(*made);
    }
};

// Runs the memo tail as the stop road does, and waits for its end.
inline void runMemoTailToEnd(AppModel& model, const RecordingSession& session,
                             const TranscriptDocument& transcript, MemoHarness harness) {
    model.runBusy([&](AppModel::BusyFinish finish) {
        model.memos().runMemoTail(session, transcript, harness, AppMemos::statusNoMemo(model.appLanguage()),
                                  std::move(finish));
    });
    // Before the memo run the tool is asked whether it is signed in and which models it has: on a
    // loaded machine each of those may take as long as the program allows it.
    const double checksSeconds =
        harness == MemoHarness::codex
            ? CodexMemoService::kLoginStatusTimeoutSeconds + CodexMemoService::kModelCatalogTimeoutSeconds
            : OpenCodeMemoService::kCredentialListingTimeoutSeconds +
                  OpenCodeMemoService::kModelListingTimeoutSeconds;
    const auto limit = std::chrono::seconds(static_cast<int>(checksSeconds)) + std::chrono::seconds(30);
    EXPECT_TRUE(waitUntil([&] { return !model.isBusy(); }, limit));
    model.flushSessionSaves();
}

} // namespace vz::test
