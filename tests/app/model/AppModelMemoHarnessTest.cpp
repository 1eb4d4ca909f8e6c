// The memo harnesses in the model with stand-in services: the model lists and the checks of the
// chosen model, and the install's states.
#include "app/model/AppModel.h"

#include "AppModelFixture.h"
#include "Gate.h"
#include "GatedMemoGenerator.h"
#include "support/TestApplication.h"
#include "QtPrinters.h"
#include "support/LibrarySamples.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vz {
namespace {

namespace fs = std::filesystem;
using test::Gate;
using test::GatedMemoGenerator;
using test::waitUntil;
using Options = std::vector<CodexModelOption>;
using CatalogResult = std::expected<Options, MemoGenerationError>;

Options options(std::initializer_list<const char*> slugs) {
    Options list;
    for (const char* slug : slugs) {
        list.push_back({slug, std::string("Name of ") + slug, std::nullopt});
    }
    return list;
}

struct HarnessModel {
    test::AppModelFixture fixture;
    std::shared_ptr<GatedMemoGenerator> generator = std::make_shared<GatedMemoGenerator>();
    std::vector<CatalogResult> codexCatalogs;    // answered in turn; the last one again after that
    std::vector<CatalogResult> openCodeCatalogs; // the same
    std::atomic<int> codexCatalogCalls{0};
    std::atomic<int> openCodeCatalogCalls{0};
    Gate installGate;
    std::atomic<int> installs{0};
    CodexReadiness installedCodex{.status = CodexReadiness::Status::ready};
    CodexReadiness readinessAfterInstall{.status = CodexReadiness::Status::cliMissing};

    static CatalogResult answer(std::vector<CatalogResult>& answers, int call) {
        if (answers.empty()) {
            return Options{};
        }
        return answers[std::min<std::size_t>(static_cast<std::size_t>(call), answers.size() - 1)];
    }

    std::unique_ptr<AppModel> create(std::vector<std::string> languages = {"en-US"}) {
        AppModelDependencies deps = fixture.dependencies(std::move(languages));
        deps.memoGenerator = generator;
        deps.codexModelCatalogProvider = [this](CodexMemoService&, std::stop_token) {
            return answer(codexCatalogs, codexCatalogCalls++);
        };
        deps.openCodeModelCatalogProvider = [this](OpenCodeMemoService&, std::stop_token) {
            return answer(openCodeCatalogs, openCodeCatalogCalls++);
        };
        deps.npmInstallPlanProvider = [](MemoHarness, std::stop_token) { return NpmInstallPlan{}; };
        deps.codexInstallProvider =
            [this](CodexMemoService&, const std::vector<std::string>&,
                   std::stop_token stop) -> std::expected<CodexReadiness, MemoHarnessInstallError> {
            ++installs;
            if (!installGate.pass(stop)) {
                return std::unexpected(ProcessRunnerError::cancelled());
            }
            return installedCodex;
        };
        deps.codexReadinessProvider = [this](CodexMemoService&, AppLanguage, std::stop_token) {
            return installs > 0 ? readinessAfterInstall
                                : CodexReadiness{.status = CodexReadiness::Status::cliMissing};
        };
        test::testApplication();
        auto made = AppModel::create(std::move(deps));
        EXPECT_TRUE(made.has_value());
        EXPECT_TRUE(waitUntil([&] { return !(*made)->runtimeReadiness().isRefreshing; }));
        return std::move(*made);
    }
};

TEST(AppModelMemoHarnessTest, NameOfTheChosenOpenCodeModel) {
    struct Case {
        const char* name;
        const char* stored;
        Options list;
        const char* language;
        const char* shown;
    };
    const Case cases[] = {
        {"nothing chosen, English", "", {}, "en-US", "OpenCode default"},
        {"nothing chosen, Spanish", "", {}, "es-ES", "Predeterminado de OpenCode"},
        {"only spaces", "  \n", {}, "en-US", "OpenCode default"},
        {"not in the list", " openai/gpt-x ", options({"openai/gpt-5.2"}), "en-US", "openai/gpt-x"},
        {"in the list", "openai/gpt-5.2", options({"openai/gpt-5.2"}), "en-US", "Name of openai/gpt-5.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HarnessModel harness;
        auto model = harness.create({c.language});
        model->harnesses().catalog(MemoHarness::opencode).setSelectedModelID(QString::fromUtf8(c.stored));
        model->harnesses().catalog(MemoHarness::opencode).setOptions(c.list);
        EXPECT_EQ(model->harnesses().catalog(MemoHarness::opencode).selectedModelName(),
                  QString::fromUtf8(c.shown));
    }
}

TEST(AppModelMemoHarnessTest, ALoadedListReplacesAChoiceItLacks) {
    struct Case {
        const char* name;
        MemoHarness harness;
        const char* stored;
        Options list;
        const char* chosen;
    };
    const Case cases[] = {
        {"codex: the list holds the choice", MemoHarness::codex, "gpt-5.5",
         options({"gpt-5.4-mini", "gpt-5.5"}), "gpt-5.5"},
        {"codex: the default replaces a missing choice", MemoHarness::codex, "gpt-gone",
         options({"o9", "gpt-5.4-mini"}), "gpt-5.4-mini"},
        {"codex: else the first", MemoHarness::codex, "gpt-gone", options({"o9", "o10"}), "o9"},
        {"codex: an empty list changes nothing", MemoHarness::codex, "gpt-gone", {}, "gpt-gone"},
        {"opencode: the list holds the choice", MemoHarness::opencode, "a/b",
         options({"openai/gpt-5.2", "a/b"}), "a/b"},
        {"opencode: the preferred model", MemoHarness::opencode, "a/gone",
         options({"x/gpt-1", "openai/gpt-5.2"}), "openai/gpt-5.2"},
        {"opencode: the first with gpt in lower case", MemoHarness::opencode, "a/gone",
         options({"x/GPT-4", "y/claude", "z/gpt-4o"}), "z/gpt-4o"},
        {"opencode: capitals only do not count", MemoHarness::opencode, "a/gone",
         options({"y/claude", "x/GPT-4"}), "y/claude"},
        {"opencode: the tool's default is replaced too", MemoHarness::opencode, "", options({"y/claude"}),
         "y/claude"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HarnessModel harness;
        const bool codex = c.harness == MemoHarness::codex;
        (codex ? harness.codexCatalogs : harness.openCodeCatalogs).push_back(c.list);
        harness.fixture.settings->setValue(codex ? AppHarnesses::kCodexMemoModelKey
                                                 : AppHarnesses::kOpenCodeMemoModelKey,
                                           QString::fromUtf8(c.stored));
        auto model = harness.create();
        codex ? model->harnesses().catalog(MemoHarness::codex).load()
              : model->harnesses().catalog(MemoHarness::opencode).load();
        EXPECT_TRUE(codex ? model->harnesses().catalog(MemoHarness::codex).isLoading()
                          : model->harnesses().catalog(MemoHarness::opencode).isLoading());
        ASSERT_TRUE(waitUntil([&] {
            return !(codex ? model->harnesses().catalog(MemoHarness::codex).isLoading()
                           : model->harnesses().catalog(MemoHarness::opencode).isLoading());
        }));
        EXPECT_EQ(codex ? model->harnesses().catalog(MemoHarness::codex).options()
                        : model->harnesses().catalog(MemoHarness::opencode).options(),
                  c.list);
        EXPECT_EQ(codex ? model->harnesses().catalog(MemoHarness::codex).selectedModelID()
                        : model->harnesses().catalog(MemoHarness::opencode).selectedModelID(),
                  QString::fromUtf8(c.chosen));
        // A replacement is the user's choice from now on.
        EXPECT_EQ(harness.fixture.settings
                      ->value(codex ? AppHarnesses::kCodexMemoModelKey : AppHarnesses::kOpenCodeMemoModelKey)
                      .toString(),
                  QString::fromUtf8(c.chosen));
    }
}

TEST(AppModelMemoHarnessTest, AFailedLoadKeepsTheOldListAndIsNotRepeatedOnDemand) {
    HarnessModel harness;
    harness.codexCatalogs = {options({"gpt-5.4-mini"}),
                             std::unexpected(CodexMemoError::modelCatalogUnavailable("boom"))};
    auto model = harness.create();
    model->harnesses().catalog(MemoHarness::codex).loadIfNeeded();
    model->harnesses().catalog(MemoHarness::codex).loadIfNeeded(); // collapses into the load running
    ASSERT_TRUE(waitUntil([&] { return !model->harnesses().catalog(MemoHarness::codex).isLoading(); }));
    EXPECT_EQ(harness.codexCatalogCalls, 1);

    model->harnesses().catalog(MemoHarness::codex).load();
    ASSERT_TRUE(waitUntil([&] { return !model->harnesses().catalog(MemoHarness::codex).isLoading(); }));
    EXPECT_EQ(model->harnesses().catalog(MemoHarness::codex).options(), options({"gpt-5.4-mini"}));
    EXPECT_EQ(model->harnesses().catalog(MemoHarness::codex).errorMessage(),
              std::optional<QString>(QStringLiteral("Codex model catalog could not be loaded. boom")));
    EXPECT_EQ(model->bannerMessage(), std::nullopt);

    model->harnesses().catalog(MemoHarness::codex).loadIfNeeded();
    EXPECT_FALSE(model->harnesses().catalog(MemoHarness::codex).isLoading());
    EXPECT_EQ(harness.codexCatalogCalls, 2);
}

TEST(AppModelMemoHarnessTest, OneInstallAtATimePerTool) {
    HarnessModel harness;
    harness.installedCodex = {.status = CodexReadiness::Status::notLoggedIn, .detail = ""};
    auto model = harness.create({"es-ES"});
    model->harnesses().installHarness(MemoHarness::opencode);
    EXPECT_EQ(harness.fixture.settings->value(AppHarnesses::kMemoHarnessKey).toString(),
              QStringLiteral("opencode"));
    EXPECT_TRUE(model->harnesses().install(MemoHarness::opencode).isConfirmationPresented());
    model->harnesses().install(MemoHarness::opencode).setIsConfirmationPresented(false);

    model->harnesses().install(MemoHarness::codex).request();
    EXPECT_TRUE(model->harnesses().install(MemoHarness::codex).isConfirmationPresented());
    model->harnesses().install(MemoHarness::codex).confirm();
    EXPECT_EQ(model->harnesses().install(MemoHarness::codex).state(), CodexInstallState::installing());
    ASSERT_TRUE(waitUntil([&] { return harness.installGate.arrivals() == 1; }));

    // While it runs, neither a request nor another confirmation does anything; OpenCode is free.
    model->harnesses().install(MemoHarness::codex).request();
    EXPECT_FALSE(model->harnesses().install(MemoHarness::codex).isConfirmationPresented());
    model->harnesses().install(MemoHarness::codex).confirm();
    model->harnesses().install(MemoHarness::opencode).request();
    EXPECT_TRUE(model->harnesses().install(MemoHarness::opencode).isConfirmationPresented());

    harness.installGate.open();
    ASSERT_TRUE(waitUntil([&] {
        return model->harnesses().install(MemoHarness::codex).state() != CodexInstallState::installing();
    }));
    EXPECT_EQ(harness.installs, 1);
    const std::string notReady = "Codex CLI se instaló, pero aún no está listo. Codex is still not ready.";
    EXPECT_EQ(model->harnesses().install(MemoHarness::codex).state(), CodexInstallState::failed(notReady));
    EXPECT_EQ(model->bannerMessage(), std::optional<QString>(QString::fromStdString(notReady)));
    EXPECT_TRUE(model->harnesses().install(MemoHarness::codex).keepsGuideVisible());
}

TEST(AppModelMemoHarnessTest, AReadyInstallReturnsToIdleOnceTheCheckFindsTheTool) {
    HarnessModel harness;
    harness.readinessAfterInstall = {.status = CodexReadiness::Status::ready, .detail = "Logged in"};
    harness.codexCatalogs = {options({"gpt-5.4-mini"})};
    harness.installGate.open();
    auto model = harness.create({"pt-BR"});
    EXPECT_TRUE(model->harnesses().shouldShowInstallGuide());

    model->harnesses().install(MemoHarness::codex).request();
    model->harnesses().install(MemoHarness::codex).confirm();
    ASSERT_TRUE(waitUntil([&] {
        return model->harnesses().install(MemoHarness::codex).state() == CodexInstallState::succeeded();
    }));
    EXPECT_EQ(model->bannerMessage(),
              std::optional<QString>(
                  QStringLiteral("Codex CLI foi instalado. Faça login se o Codex pedir autenticação.")));
    ASSERT_TRUE(waitUntil([&] {
        return model->harnesses().install(MemoHarness::codex).state() == CodexInstallState::idle() &&
               !model->harnesses().catalog(MemoHarness::codex).options().empty();
    }));
    EXPECT_FALSE(model->harnesses().shouldShowInstallGuide());
}

} // namespace
} // namespace vz
