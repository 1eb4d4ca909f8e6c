// The memo harnesses' area alone with stand-in model lists and installs: the lists, the chosen
// model and its name, and one install at a time per tool.
#include "app/model/AppHarnesses.h"

#include "Gate.h"
#include "HarnessesAlone.h"
#include "ModelListAnswers.h"
#include "QtPrinters.h"
#include "support/TestApplication.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::CatalogResult;
using test::Options;
using test::options;
using test::waitUntil;

// The model lists the area is answered with.
struct Catalogs {
    std::vector<CatalogResult> codex;    // answered in turn; the last one again after that
    std::vector<CatalogResult> openCode; // the same
    std::atomic<int> codexCalls{0};
    std::atomic<int> openCodeCalls{0};

    // The area on these lists; `store` writes the stored choices before it is made.
    std::unique_ptr<test::HarnessesAlone> area(std::vector<std::string> languages = {"en-US"},
                                               const std::function<void(QSettings&)>& store = {}) {
        test::testApplication();
        return std::make_unique<test::HarnessesAlone>(
            std::move(languages), [&](HarnessDependencies& dependencies, QSettings& settings) {
                dependencies.codexModelCatalogProvider = [this](CodexMemoService&, std::stop_token) {
                    return test::answerInTurn(codex, codexCalls++);
                };
                dependencies.openCodeModelCatalogProvider = [this](OpenCodeMemoService&, std::stop_token) {
                    return test::answerInTurn(openCode, openCodeCalls++);
                };
                if (store) {
                    store(settings);
                }
            });
    }
};

TEST(AppHarnessesTest, NameOfTheChosenOpenCodeModel) {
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
        Catalogs catalogs;
        auto area = catalogs.area({c.language});
        area->harnesses->catalog(MemoHarness::opencode).setSelectedModelID(QString::fromUtf8(c.stored));
        area->harnesses->catalog(MemoHarness::opencode).setOptions(c.list);
        EXPECT_EQ(area->harnesses->catalog(MemoHarness::opencode).selectedModelName(),
                  QString::fromUtf8(c.shown));
    }
}

TEST(AppHarnessesTest, ALoadedListReplacesAChoiceItLacks) {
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
        Catalogs catalogs;
        const bool codex = c.harness == MemoHarness::codex;
        (codex ? catalogs.codex : catalogs.openCode).push_back(c.list);
        auto area = catalogs.area({"en-US"}, [&](QSettings& settings) {
            settings.setValue(codex ? AppHarnesses::kCodexMemoModelKey : AppHarnesses::kOpenCodeMemoModelKey,
                              QString::fromUtf8(c.stored));
        });
        codex ? area->harnesses->catalog(MemoHarness::codex).load()
              : area->harnesses->catalog(MemoHarness::opencode).load();
        EXPECT_TRUE(codex ? area->harnesses->catalog(MemoHarness::codex).isLoading()
                          : area->harnesses->catalog(MemoHarness::opencode).isLoading());
        ASSERT_TRUE(waitUntil([&] {
            return !(codex ? area->harnesses->catalog(MemoHarness::codex).isLoading()
                           : area->harnesses->catalog(MemoHarness::opencode).isLoading());
        }));
        EXPECT_EQ(codex ? area->harnesses->catalog(MemoHarness::codex).options()
                        : area->harnesses->catalog(MemoHarness::opencode).options(),
                  c.list);
        EXPECT_EQ(codex ? area->harnesses->catalog(MemoHarness::codex).selectedModelID()
                        : area->harnesses->catalog(MemoHarness::opencode).selectedModelID(),
                  QString::fromUtf8(c.chosen));
        // A replacement is the user's choice from now on.
        EXPECT_EQ(area->settings
                      ->value(codex ? AppHarnesses::kCodexMemoModelKey : AppHarnesses::kOpenCodeMemoModelKey)
                      .toString(),
                  QString::fromUtf8(c.chosen));
    }
}

TEST(AppHarnessesTest, AFailedLoadKeepsTheOldListAndIsNotRepeatedOnDemand) {
    Catalogs catalogs;
    catalogs.codex = {options({"gpt-5.4-mini"}),
                      std::unexpected(CodexMemoError::modelCatalogUnavailable("boom"))};
    auto area = catalogs.area();
    area->harnesses->catalog(MemoHarness::codex).loadIfNeeded();
    area->harnesses->catalog(MemoHarness::codex).loadIfNeeded(); // collapses into the load running
    ASSERT_TRUE(waitUntil([&] { return !area->harnesses->catalog(MemoHarness::codex).isLoading(); }));
    EXPECT_EQ(catalogs.codexCalls, 1);

    area->harnesses->catalog(MemoHarness::codex).load();
    ASSERT_TRUE(waitUntil([&] { return !area->harnesses->catalog(MemoHarness::codex).isLoading(); }));
    EXPECT_EQ(area->harnesses->catalog(MemoHarness::codex).options(), options({"gpt-5.4-mini"}));
    EXPECT_EQ(area->harnesses->catalog(MemoHarness::codex).errorMessage(),
              std::optional<QString>(QStringLiteral("Codex model catalog could not be loaded. boom")));
    EXPECT_TRUE(area->banners.empty());

    area->harnesses->catalog(MemoHarness::codex).loadIfNeeded();
    EXPECT_FALSE(area->harnesses->catalog(MemoHarness::codex).isLoading());
    EXPECT_EQ(catalogs.codexCalls, 2);
}

TEST(AppHarnessesTest, OneInstallAtATimePerTool) {
    // Codex's install waits for the test, then finds the tool not logged in yet.
    test::Gate installGate;
    std::atomic<int> installs{0};
    test::testApplication();
    test::HarnessesAlone area({"es-ES"}, [&](HarnessDependencies& dependencies, QSettings&) {
        dependencies.npmInstallPlanProvider = [](MemoHarness, std::stop_token) { return NpmInstallPlan{}; };
        dependencies.codexInstallProvider =
            [&](CodexMemoService&, const std::vector<std::string>&,
                std::stop_token stop) -> std::expected<CodexReadiness, MemoHarnessInstallError> {
            ++installs;
            if (!installGate.pass(stop)) {
                return std::unexpected(ProcessRunnerError::cancelled());
            }
            return CodexReadiness{.status = CodexReadiness::Status::notLoggedIn, .detail = ""};
        };
    });
    AppHarnesses& harnesses = *area.harnesses;
    harnesses.installHarness(MemoHarness::opencode);
    EXPECT_EQ(area.settings->value(AppHarnesses::kMemoHarnessKey).toString(), QStringLiteral("opencode"));
    EXPECT_TRUE(harnesses.install(MemoHarness::opencode).isConfirmationPresented());
    harnesses.install(MemoHarness::opencode).setIsConfirmationPresented(false);

    harnesses.install(MemoHarness::codex).request();
    EXPECT_TRUE(harnesses.install(MemoHarness::codex).isConfirmationPresented());
    harnesses.install(MemoHarness::codex).confirm();
    EXPECT_EQ(harnesses.install(MemoHarness::codex).state(), CodexInstallState::installing());
    ASSERT_TRUE(waitUntil([&] { return installGate.arrivals() == 1; }));

    // While it runs, neither a request nor another confirmation does anything; OpenCode is free.
    harnesses.install(MemoHarness::codex).request();
    EXPECT_FALSE(harnesses.install(MemoHarness::codex).isConfirmationPresented());
    harnesses.install(MemoHarness::codex).confirm();
    harnesses.install(MemoHarness::opencode).request();
    EXPECT_TRUE(harnesses.install(MemoHarness::opencode).isConfirmationPresented());

    installGate.open();
    ASSERT_TRUE(waitUntil(
        [&] { return harnesses.install(MemoHarness::codex).state() != CodexInstallState::installing(); }));
    EXPECT_EQ(installs, 1);
    const std::string notReady = "Codex CLI se instaló, pero aún no está listo. Codex is still not ready.";
    EXPECT_EQ(harnesses.install(MemoHarness::codex).state(), CodexInstallState::failed(notReady));
    ASSERT_FALSE(area.banners.empty());
    EXPECT_EQ(area.banners.back(), QString::fromStdString(notReady));
    EXPECT_TRUE(harnesses.install(MemoHarness::codex).keepsGuideVisible());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
