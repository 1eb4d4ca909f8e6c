#include "ui/theme/LoopTicker.h"

#include "support/TestApplication.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Shows a widget with a ticker under the current application and waits for its ticks.
bool tickerTicks() {
    QWidget widget;
    widget.resize(40, 40);
    auto* ticker = new LoopTicker(&widget);
    int ticks = 0;
    ticker->setOnTick([&ticks] { ++ticks; });
    widget.show();
    return test::waitUntil([&] { return ticks >= 3; });
}

// Makes one application after another, each showing a ticking widget, and ends the process with
// whether every one of them ticked.
[[noreturn]] void tickUnderTwoApplications() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "vz-test";
    char* argv[] = {name, nullptr};
    for (int lifetime = 1; lifetime <= 2; ++lifetime) {
        QApplication application(argc, argv);
        if (!tickerTicks()) {
            std::fprintf(stderr, "no ticks under application %d\n", lifetime);
            std::exit(EXIT_FAILURE);
        }
    }
    std::exit(EXIT_SUCCESS);
}

// The shared timers belong to the application: under a second application in the same process the
// tickers must not reach the timer the first one took along, and must still tick. The applications
// come and go in a child of their own, since the test program keeps one application for its other
// tests.
TEST(LoopTickerDeathTest, TicksUnderEachApplicationOfTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(tickUnderTwoApplications(), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
