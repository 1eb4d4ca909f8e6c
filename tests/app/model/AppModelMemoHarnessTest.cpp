// The memo harnesses in the model with stand-in services: an install's states as the readiness
// checks that follow it find the tool.
#include "app/model/AppModel.h"

#include "AppModelFixture.h"
#include "Gate.h"
#include "GatedMemoGenerator.h"
#include "support/TestApplication.h"
#include "ModelListAnswers.h"
#include "QtPrinters.h"
#include "support/LibrarySamples.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::CatalogResult;
using test::Gate;
using test::GatedMemoGenerator;
using test::Options;
using test::options;
using test::waitUntil;

struct HarnessModel {
    test::AppModelFixture fixture;
    std::shared_ptr<GatedMemoGenerator> generator = std::make_shared<GatedMemoGenerator>();
    std::vector<CatalogResult> codexCatalogs;    // answered in turn; the last one again after that
    std::vector<CatalogResult> openCodeCatalogs; // the same
    // Post-incremented on each call, so the first list request gets index 0 and the counter also
    // tells how often the list was asked for.
    std::atomic<int> codexCatalogCalls{0};
    std::atomic<int> openCodeCatalogCalls{0};
    // Holds each install until the test opens it. A stop request ends the wait, and the install
    // then answers with a cancelled process error.
    Gate installGate;
    std::atomic<int> installs{0};
    CodexReadiness installedCodex{.status = CodexReadiness::Status::ready};
    // What the codex check reports once any install call has begun, because installs is raised
    // before the gate. Before that, the check reports the tool missing.
    CodexReadiness readinessAfterInstall{.status = CodexReadiness::Status::cliMissing};

    std::unique_ptr<AppModel> create(std::vector<std::string> languages = {"en-US"}) {
        AppModelDependencies deps = fixture.dependencies(std::move(languages));
        deps.memoGenerator = generator;
        deps.harnesses.codexModelCatalogProvider = [this](CodexMemoService&, std::stop_token) {
            return test::answerInTurn(codexCatalogs, codexCatalogCalls++);
        };
        deps.harnesses.openCodeModelCatalogProvider = [this](OpenCodeMemoService&, std::stop_token) {
            return test::answerInTurn(openCodeCatalogs, openCodeCatalogCalls++);
        };
        deps.harnesses.npmInstallPlanProvider = [](MemoHarness, std::stop_token) { return NpmInstallPlan{}; };
        deps.harnesses.codexInstallProvider =
            [this](CodexMemoService&, const std::vector<std::string>&,
                   std::stop_token stop) -> std::expected<CodexReadiness, MemoHarnessInstallError> {
            ++installs;
            // The count is already raised here, so readiness checks that run while the install
            // waits at the gate report readinessAfterInstall.
            if (!installGate.pass(stop)) {
                return std::unexpected(ProcessRunnerError::cancelled());
            }
            return installedCodex;
        };
        // Reads installs, so the check that follows an install sees readinessAfterInstall even
        // though no tool was written anywhere.
        deps.readiness.codexReadinessProvider = [this](CodexMemoService&, AppLanguage, std::stop_token) {
            return installs > 0 ? readinessAfterInstall
                                : CodexReadiness{.status = CodexReadiness::Status::cliMissing};
        };
        test::testApplication();
        auto made = AppModel::create(std::move(deps));
        EXPECT_TRUE(made.has_value());
        // Waits out the start-up readiness refresh, so every test begins with the tool reported
        // missing and nothing still refreshing.
        EXPECT_TRUE(waitUntil([&] { return !(*made)->readiness().runtimeReadiness().isRefreshing; }));
        return std::move(*made);
    }
};

// The codex install guide shows at first because every readiness check before any install reports
// the tool missing.
TEST(AppModelMemoHarnessTest, AReadyInstallReturnsToIdleOnceTheCheckFindsTheTool) {
    HarnessModel harness;
    harness.readinessAfterInstall = {.status = CodexReadiness::Status::ready, .detail = "Logged in"};
    harness.codexCatalogs = {options({"gpt-5.4-mini"})};
    // Opened up front, so the install passes straight through and returns installedCodex.
    harness.installGate.open();
    // pt-BR makes the install banner below come back in Portuguese.
    auto model = harness.create({"pt-BR"});
    EXPECT_TRUE(model->harnesses().shouldShowInstallGuide());

    // As the window does it: the install is first asked for, then confirmed, and only the
    // confirmation starts it.
    model->harnesses().install(MemoHarness::codex).request();
    model->harnesses().install(MemoHarness::codex).confirm();
    ASSERT_TRUE(waitUntil([&] {
        return model->harnesses().install(MemoHarness::codex).state() == CodexInstallState::succeeded();
    }));
    EXPECT_EQ(model->bannerMessage(),
              std::optional<QString>(
                  QStringLiteral("Codex CLI foi instalado. Faça login se o Codex pedir autenticação.")));
    // succeeded is not the end of the install. Once the readiness check that follows finds the
    // tool ready, the state returns to idle and the list loads from codexCatalogs.
    ASSERT_TRUE(waitUntil([&] {
        return model->harnesses().install(MemoHarness::codex).state() == CodexInstallState::idle() &&
               !model->harnesses().catalog(MemoHarness::codex).options().empty();
    }));
    EXPECT_FALSE(model->harnesses().shouldShowInstallGuide());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
