#include "ui/window/WorkAreaFit.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(WorkAreaFitTest, AWindowFitsTheWorkAreaWithItsFrameAndIsCentred) {
    const QMargins frame{4, 30, 4, 4};
    const struct {
        const char* name;
        QSize wanted;
        QRect workArea;
        QRect expected;
    } cases[] = {
        // The main window's default size on a 1280 x 800 screen: shrunk to the work area.
        {"larger than the screen", {1320, 820}, {0, 0, 1280, 800}, {4, 30, 1272, 766}},
        {"fits, centred", {460, 680}, {0, 0, 1280, 800}, {410, 73, 460, 680}},
        // A panel at the top moves the work area down; the window stays below it.
        {"panel on top", {460, 680}, {0, 32, 1280, 768}, {410, 89, 460, 680}},
        {"taller than a short screen", {460, 680}, {100, 0, 1024, 600}, {382, 30, 460, 566}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = WorkAreaFit::fitted(c.wanted, c.workArea, frame);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(c.workArea.contains(placed.marginsAdded(frame))) << "the frame stays on the screen";
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
