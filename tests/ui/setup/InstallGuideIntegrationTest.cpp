// The install guide on the real harness services with the fake `npm` and `codex` scripts: a
// confirmed install runs through to the end and the guide leaves; a failing npm leaves its text
// and "Try again" on the card and changes nothing else.
#include "ui/controls/Spinner.h"
#include "ui/controls/BusyFlag.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWorkspace.h"
#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"
#include "ui/setup/MemoHarnessInstallGuideView.h"
#include "ui/setup/MemoHarnessInstallStatusCard.h"

#include "../../app/model/MemoToolHome.h"
#include "SetupFixture.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::child;
using test::MemoToolHome;
using test::waitUntil;

constexpr const char* kCatalog =
    R"({"models":[{"slug":"gpt-5","display_name":"GPT-5","visibility":"list"}]})";

MemoHarnessInstallGuideView* guideIn(MainWorkspace& workspace) {
    return workspace.findChild<MemoHarnessInstallGuideView*>(QStringLiteral("installGuide"));
}

QPushButton* confirmCodexBox(AppModel& model) {
    auto& presenter = MemoHarnessInstallConfirmationPresenter::of(model.harnesses());
    if (!waitUntil([&] { return presenter.box(MemoHarness::codex) != nullptr; })) {
        return nullptr;
    }
    return presenter.box(MemoHarness::codex)->findChild<QPushButton*>(QStringLiteral("confirmButton"));
}

TEST(InstallGuideIntegrationTest, AConfirmedInstallRunsToTheEndAndTheGuideLeaves) {
    test::guiApp();
    MemoToolHome tools;
    MemoToolHome::installScript("fake-npm.sh", tools.home / ".volta/bin/npm");
    const fs::path tool = tools.home / ".local/bin/codex";
    test::writeFile(tools.npmControl() / "install-to", tool.string());
    test::writeFile(tools.npmControl() / "payload",
                    test::readFile(test::fixturesDir() / "codex/fake-codex.sh"));
    test::writeFile(tools.codexControl() / "login.stdout", "Logged in using ChatGPT\n");
    test::writeFile(tools.codexControl() / "models.stdout", kCatalog);
    auto model = tools.model();
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->harnesses().shouldShowInstallGuide());

    MainWorkspace workspace(ContentView::workspaceAreas(*model, *BusyFlag::following(*model, model.get())));
    workspace.resize(760, 900);
    workspace.show();
    MemoHarnessInstallGuideView* guide = guideIn(workspace);
    ASSERT_NE(guide, nullptr);
    MemoHarnessInstallStatusCard* card = guide->card(MemoHarness::codex);
    child<QAbstractButton>(*card, "installButton")->click();
    QPushButton* confirm = confirmCodexBox(*model);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QStringLiteral("Install"));
    confirm->click();

    EXPECT_EQ(model->harnesses().install(MemoHarness::codex).state(), CodexInstallState::installing());
    ASSERT_NE(child<Spinner>(*card, "spinner"), nullptr);
    EXPECT_EQ(card->detail(), QStringLiteral("Installing Codex CLI with npm..."));
    ASSERT_TRUE(waitUntil([&] { return guideIn(workspace) == nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(MemoToolHome::arguments(tools.npmControl() / "log"),
              (std::vector<std::string>{"i", "-g", "@openai/codex"}));
    EXPECT_TRUE(fs::exists(tool));
    EXPECT_FALSE(model->harnesses().shouldShowInstallGuide());
}

TEST(InstallGuideIntegrationTest, AFailingNpmLeavesItsTextAndTryAgain) {
    test::guiApp();
    MemoToolHome tools;
    MemoToolHome::installScript("fake-npm.sh", tools.home / ".volta/bin/npm");
    test::writeFile(tools.npmControl() / "exit", "1");
    test::writeFile(tools.npmControl() / "stderr", "npm ERR! code EACCES");
    auto model = tools.model();
    ASSERT_TRUE(model);
    MainWorkspace workspace(ContentView::workspaceAreas(*model, *BusyFlag::following(*model, model.get())));
    workspace.resize(760, 900);
    workspace.show();
    MemoHarnessInstallGuideView* guide = guideIn(workspace);
    ASSERT_NE(guide, nullptr);
    MemoHarnessInstallStatusCard* openCode = guide->card(MemoHarness::opencode);
    const QString openCodeDetail = openCode->detail();

    child<QAbstractButton>(*guide->card(MemoHarness::codex), "installButton")->click();
    QPushButton* confirm = confirmCodexBox(*model);
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            return model->harnesses().install(MemoHarness::codex).state().kind() ==
                   CodexInstallState::Case::failed;
        },
        // Four short runs (two lookups, npm's folder, the install); a loaded machine may hold
        // each back for a while.
        std::chrono::seconds(300)));
    // The same guide and card, now with npm's answer.
    ASSERT_EQ(guideIn(workspace), guide);
    MemoHarnessInstallStatusCard* codex = guide->card(MemoHarness::codex);
    EXPECT_EQ(codex->detail(), QString::fromStdString(
                                   model->harnesses().install(MemoHarness::codex).state().failureMessage()));
    EXPECT_TRUE(codex->detail().contains(QStringLiteral("npm ERR! code EACCES")))
        << codex->detail().toStdString();
    EXPECT_EQ(test::buttonText(*codex, "installButton"), QStringLiteral("Try again"));
    EXPECT_EQ(openCode->detail(), openCodeDetail);
    EXPECT_EQ(test::buttonText(*openCode, "installButton"), QStringLiteral("Install OpenCode"));
    EXPECT_EQ(model->harnesses().selectedHarness(), MemoHarness::codex);
    EXPECT_EQ(model->harnesses().install(MemoHarness::opencode).state(), CodexInstallState::idle());
    EXPECT_FALSE(model->harnesses().install(MemoHarness::codex).isConfirmationPresented());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
