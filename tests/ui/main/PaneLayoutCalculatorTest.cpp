/*
 * Checks how PaneLayoutCalculator::layout splits a window width between the library sidebar, the
 * workspace and the memo inspector. A table pins the three widths for visibility flags, preferred
 * side widths and an optional dragged divider. A sweep then checks that no width goes negative and
 * that the widths fill the window once the insets and dividers fit. The rows show a 360 workspace
 * minimum, side minimums of 220 and 240, and a sidebar cap of 380.
 */
#include "ui/main/PaneLayoutCalculator.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Rows expect fractions such as 72/140, which doubles hold only approximately.
constexpr double kTolerance = 1e-9;

struct Row {
    std::string name;
    double width;
    bool library;
    bool memo;
    double sidebar;
    double inspector;
    // The dragged divider, if any. That side keeps its preference and the other gives way to its
    // minimum, as in the library dragged wide row: the sides get 532, the inspector drops to 240,
    // and 532 less 240 leaves 292.
    std::optional<ResizableDividerEdge> edge;
    PaneLayout expected;
};

TEST(PaneLayoutCalculatorTest, WidthsFollowTheRule) {
    using enum ResizableDividerEdge;
    // Minimum window: 920 less 28 is 892 and the workspace keeps 360. The sides' 532 is then 72
    // above their minimums, and that 72 is shared in proportion to the preferred extras of 60 and
    // 80.
    const double t = 72.0 / 140.0;
    // Too narrow: 572 less the 360 workspace leaves 212 for sides whose minimums sum to 460, so
    // both minimums shrink by that ratio.
    const double scale = 212.0 / 460.0;
    // Once released, the sidebar's 292 is a preference again: extras of 72 and 80 total 152,
    // against 72 to share.
    const double released = 72.0 / 152.0;
    const Row rows[] = {
        {"wide window", 1320, true, true, 280, 320, std::nullopt, {280, 692, 320}},
        {"minimum window", 920, true, true, 280, 320, std::nullopt, {220 + 60 * t, 360, 240 + 80 * t}},
        {"library hidden", 920, false, true, 280, 320, std::nullopt, {0, 580, 320}},
        {"memo hidden", 920, true, false, 280, 320, std::nullopt, {280, 620, 0}},
        {"both hidden", 920, false, false, 280, 320, std::nullopt, {0, 908, 0}},
        {"too narrow for the minimums",
         600,
         true,
         true,
         280,
         320,
         std::nullopt,
         {220 * scale, 360, 240 * scale}},
        {"no room for side panes", 380, true, true, 280, 320, std::nullopt, {0, 352, 0}},
        {"zero width", 0, true, true, 280, 320, std::nullopt, {0, 0, 0}},
        {"zero width, both hidden", 0, false, false, 280, 320, std::nullopt, {0, 0, 0}},
        {"library dragged wide", 920, true, true, 380, 320, leadingPane, {292, 360, 240}},
        {"library released",
         920,
         true,
         true,
         292,
         320,
         std::nullopt,
         {220 + 72 * released, 360, 240 + 80 * released}},
        {"memo dragged wide", 920, true, true, 280, 460, trailingPane, {220, 360, 312}},
        {"library drag with the memo hidden", 920, true, false, 380, 320, leadingPane, {380, 520, 0}},
        {"memo drag with room for both", 1320, true, true, 280, 460, trailingPane, {280, 552, 460}},
        {"preferred widths beyond the bounds", 1600, true, true, 900, 10, std::nullopt, {380, 952, 240}},
        {"side exactly the minimums",
         12 + 16 + 360 + 460,
         true,
         true,
         280,
         320,
         std::nullopt,
         {220, 360, 240}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PaneLayout layout = PaneLayoutCalculator::layout(row.width, row.library, row.memo, row.sidebar,
                                                               row.inspector, row.edge);
        EXPECT_NEAR(layout.sidebarWidth, row.expected.sidebarWidth, kTolerance);
        EXPECT_NEAR(layout.workspaceWidth, row.expected.workspaceWidth, kTolerance);
        EXPECT_NEAR(layout.inspectorWidth, row.expected.inspectorWidth, kTolerance);
    }
}

TEST(PaneLayoutCalculatorTest, NoWidthIsEverNegativeAndTheWidthIsFilled) {
    for (double width = 0; width <= 1600; width += 0.5) {
        // Bit 0 shows the library and bit 1 the memo, so the four values cover every visibility
        // pair.
        for (const int flags : {0, 1, 2, 3}) {
            for (const auto edge :
                 {std::optional<ResizableDividerEdge>{}, std::optional{ResizableDividerEdge::leadingPane},
                  std::optional{ResizableDividerEdge::trailingPane}}) {
                const bool library = flags & 1;
                const bool memo = flags & 2;
                const PaneLayout layout = PaneLayoutCalculator::layout(width, library, memo, 300, 400, edge);
                ASSERT_GE(layout.sidebarWidth, 0) << width;
                ASSERT_GE(layout.workspaceWidth, 0) << width;
                ASSERT_GE(layout.inspectorWidth, 0) << width;
                // 12 of insets plus 8 per shown divider, which is why a 380 window leaves a 352
                // workspace in the table.
                const double used = 12 + (library ? 8 : 0) + (memo ? 8 : 0) + layout.sidebarWidth +
                                    layout.workspaceWidth + layout.inspectorWidth;
                // Once the insets and dividers fit, the panes take the rest exactly.
                if (width >= 12 + (library ? 8 : 0) + (memo ? 8 : 0)) {
                    ASSERT_NEAR(used, width, 1e-9) << width;
                }
            }
        }
    }
    // NaN fails every comparison, so it gets a check of its own: the widths still come out as
    // zero.
    const PaneLayout nan = PaneLayoutCalculator::layout(std::numeric_limits<double>::quiet_NaN(), true, true,
                                                        280, 320, std::nullopt);
    EXPECT_EQ(nan.workspaceWidth, 0);
    EXPECT_EQ(nan.sidebarWidth, 0);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
