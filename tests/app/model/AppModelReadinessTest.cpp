/*
 * Checks that a readiness refresh started while an earlier one still runs replaces it. The model
 * gets a codex check driven by a shared ToolChecks and a speech-model provider that always reports
 * ready. The start-up refresh hangs; the test answers, starts a second refresh and waits for it to
 * finish. It then waits until the first check has seen its stop request, and confirms that no
 * published snapshot ever carried that first check's result.
 */
#include "app/model/AppModel.h"

#include "AppModelFixture.h"
#include "ToolChecks.h"
#include "QtPrinters.h"
#include "support/TestApplication.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vz {
namespace {

using test::AppModelFixture;
using test::ToolChecks;
using Identifier = RuntimeReadinessItem::Identifier;
using Level = RuntimeReadinessLevel;

TEST(AppModelReadinessTest, OnlyTheLatestRefreshPublishesItsFinalList) {
    test::testApplication();
    AppModelFixture fixture;
    auto checks = std::make_shared<ToolChecks>(); // the start-up's refresh hangs
    AppModelDependencies deps = fixture.dependencies();
    // The stop token is passed through so the model can cancel a check that a newer refresh has
    // superseded.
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
    // Moving the fixture clock by a minute makes the second refresh's lastUpdated distinguishable
    // from the start.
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
            // The cancel count is written by the check's own thread, so it is read under the
            // shared mutex.
            const std::lock_guard lock(checks->mutex);
            return checks->cancelled == 1;
        },
        std::chrono::seconds(20)));
    // Delivers anything the cancelled check queued before the published snapshots are inspected.
    QCoreApplication::processEvents();
    for (const auto& snapshot : published) {
        EXPECT_EQ(snapshot.codex.detail.find("/cancelled"), std::string::npos);
    }
    // Missing tools keep their install guides.
    EXPECT_TRUE(model->harnesses().install(MemoHarness::opencode).keepsGuideVisible());
    EXPECT_FALSE(model->harnesses().install(MemoHarness::codex).keepsGuideVisible());
}

} // namespace
} // namespace vz
