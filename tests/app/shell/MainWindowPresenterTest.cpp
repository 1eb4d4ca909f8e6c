#include "app/shell/MainWindowPresenter.h"
#include "app/shell/FakeWindowSystem.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::FakeWindowSystem;

TEST(MainWindowPresenterTest, TwoRequestsInOneTurnOpenTheWindowOnce) {
    FakeWindowSystem windows;
    MainWindowPresenter presenter(windows);
    WindowSystem::Window opened = nullptr;
    int requests = 0;
    const auto open = [&] {
        ++requests;
        opened = windows.add(QStringLiteral("Parlo Radoz"), true);
    };
    // The first request's window is not there until the framework shows it: simulate a late one.
    int lateRequests = 0;
    const auto lateOpen = [&] { ++lateRequests; };
    presenter.present(lateOpen);
    presenter.present(lateOpen);
    EXPECT_EQ(lateRequests, 1);
    EXPECT_TRUE(presenter.isOpeningMainWindow());
    windows.runDeferred(0);
    EXPECT_FALSE(presenter.isOpeningMainWindow()) << "cleared even though no window came";

    presenter.present(open);
    EXPECT_EQ(requests, 1);
    windows.runDeferred(0);
    EXPECT_EQ(windows.key(), opened) << "focused on the next turn";
}

TEST(MainWindowPresenterTest, AMinimisedWindowIsRestoredWithoutANewRequest) {
    FakeWindowSystem windows;
    MainWindowPresenter presenter(windows);
    WindowSystem::Window main = windows.add(QStringLiteral("Parlo Radoz"), true, true);
    int requests = 0;
    presenter.present([&] { ++requests; });
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(windows.deminiaturized, 1);
    EXPECT_EQ(windows.key(), main);
    EXPECT_EQ(windows.deferredCount(), 0u);
}

TEST(MainWindowPresenterTest, AClosedWindowIsIgnoredAndTheSearchGoesOn) {
    FakeWindowSystem windows;
    MainWindowPresenter presenter(windows);
    WindowSystem::Window closed = windows.add(QStringLiteral("Parlo Radoz"), false);
    windows.add(QStringLiteral("Parlo Radoz Settings"), true);
    WindowSystem::Window shown = windows.add(QStringLiteral("Parlo Radoz"), true);
    EXPECT_EQ(presenter.currentMainWindow(), shown);

    windows.state(shown).visible = false;
    EXPECT_EQ(presenter.currentMainWindow(), nullptr);
    presenter.present([&] { windows.state(closed).visible = true; });
    windows.runDeferred(0);
    EXPECT_EQ(windows.key(), closed);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
