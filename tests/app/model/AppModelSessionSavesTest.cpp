/*
 * Checks that every change to the session list reaches disk: many quick updates, dropping the
 * model right after an update, a save refused by a file-size limit, and overlapping busy actions.
 * Each test builds its model from AppModelFixture, changes sessions through
 * library().updateSession, and calls flushSessionSaves before storedSessions reads the list back
 * from disk. The busy test follows how runBusy hands out finish callbacks and when the busy flag
 * and banner change.
 */
#include "app/model/AppModel.h"

#include "support/FileSystemProbes.h"
#include "support/LibrarySamples.h"
#include "support/OpenStore.h"

#include "AppModelFixture.h"
#include "support/TestApplication.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::AppModelFixture;

// Opens a second store on the same root, so the list comes from disk and not from the model; a
// store that cannot open gives an empty list, and a failed load also fails the test.
std::vector<RecordingSession> storedSessions(const std::filesystem::path& root) {
    auto store = test::openStore(root);
    if (!store) {
        return {};
    }
    auto sessions = store->loadSessions();
    EXPECT_TRUE(sessions);
    return sessions.value_or(std::vector<RecordingSession>{});
}

// Each new session starts an hour after the previous one, so "newest first" is insertion order.
RecordingSession sessionNumber(int number) {
    RecordingSession session = test::fullSession("Meeting " + std::to_string(number), "2026-01-01T08:00:00Z");
    session.startedAt += std::chrono::hours(number);
    return session;
}

TEST(AppModelSessionSavesTest, ManyQuickUpdatesLeaveTheFinalListOnDisk) {
    test::testApplication();
    AppModelFixture fixture;
    auto model = fixture.create();
    ASSERT_TRUE(model);
    int created = 0;
    // Every fifth of the 200 updates adds a session, 40 in all; the others rename the session at
    // update modulo the current count, e.g. update 7 with two sessions renames index 1.
    for (int update = 0; update < 200; ++update) {
        if (update % 5 == 0) {
            model->library().updateSession(sessionNumber(created++));
        } else {
            RecordingSession changed =
                model->library()
                    .sessions()[static_cast<std::size_t>(update) % model->library().sessions().size()];
            changed.title = "Renamed " + std::to_string(update);
            changed.duration = update;
            model->library().updateSession(changed);
        }
    }
    model->flushSessionSaves();
    EXPECT_EQ(storedSessions(fixture.defaultRoot), model->library().sessions());
    EXPECT_EQ(model->library().sessions().size(), 40u);
}

TEST(AppModelSessionSavesTest, QuittingRightAfterAnUpdateLosesNothing) {
    test::testApplication();
    AppModelFixture fixture;
    std::vector<RecordingSession> expected;
    {
        auto model = fixture.create();
        ASSERT_TRUE(model);
        for (int number = 0; number < 3; ++number) {
            model->library().updateSession(sessionNumber(number));
        }
        // front() is the newest session, number 2, since the list is newest first.
        RecordingSession last = model->library().sessions().front();
        last.title = "Final title";
        model->library().updateSession(last);
        expected = model->library().sessions();
    }
    EXPECT_EQ(storedSessions(fixture.defaultRoot), expected);
}

TEST(AppModelSessionSavesTest, AFailedSaveShowsTheStorageBannerAndKeepsTheListInMemory) {
    test::testApplication();
    AppModelFixture fixture;
    auto model = fixture.create();
    ASSERT_TRUE(model);
    model->library().updateSession(sessionNumber(0));
    model->flushSessionSaves();
    {
        // Too small for the list of two sessions, even for root.
        test::FileSizeLimit limit(512);
        model->library().updateSession(sessionNumber(1));
        model->flushSessionSaves();
    }
    ASSERT_TRUE(test::waitUntil([&] { return model->bannerMessage().has_value(); }));
    EXPECT_TRUE(model->bannerMessage()->startsWith(QStringLiteral("Storage failed: ")))
        << model->bannerMessage()->toStdString();
    EXPECT_EQ(model->library().sessions().size(), 2u);
    // Disk still holds only the list saved before the limit.
    EXPECT_EQ(storedSessions(fixture.defaultRoot).size(), 1u);

    // The next save that fits writes the whole list.
    model->library().updateSession(model->library().sessions().front());
    model->flushSessionSaves();
    EXPECT_EQ(storedSessions(fixture.defaultRoot), model->library().sessions());
}

TEST(AppModelSessionSavesTest, OverlappingBusyActionsKeepTheFlagUntilTheLastEnds) {
    test::testApplication();
    AppModelFixture fixture;
    auto model = fixture.create();
    ASSERT_TRUE(model);
    AppModel::BusyFinish first;
    AppModel::BusyFinish second;
    // Each runBusy call hands its callback a finish; the model stays busy until every finish
    // handed out has been called.
    model->runBusy([&](AppModel::BusyFinish finish) { first = std::move(finish); });
    model->runBusy([&](AppModel::BusyFinish finish) { second = std::move(finish); });
    EXPECT_TRUE(model->isBusy());
    first(std::nullopt);
    first(std::nullopt); // a second call of one finish changes nothing
    EXPECT_TRUE(model->isBusy());
    // The last finish ends the busy state, and its error text becomes the banner.
    second(AppError::other("The tool stopped."));
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(model->bannerMessage(), QStringLiteral("The tool stopped."));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
