#pragma once

#include <optional>

namespace vz {

// The divider being dragged: the one right of the library (`leadingPane`) or the one left of the
// memo (`trailingPane`).
enum class ResizableDividerEdge {
    leadingPane,
    trailingPane,
};

// The three pane widths of the main window, unrounded; 0 for a hidden pane.
struct PaneLayout {
    double sidebarWidth = 0;
    double workspaceWidth = 0;
    double inspectorWidth = 0;
};

// The pane width rule of the main window. The workspace keeps at least its minimum; the side
// panes shrink from their preferred widths towards their minimums in the same proportion as
// the window narrows, and below that scale down together to nothing. While a divider is
// dragged, its pane keeps its width at the other pane's expense.
class PaneLayoutCalculator {
public:
    static constexpr double kOuterInset = 6;
    static constexpr double kDividerWidth = 8;
    static constexpr double kLibraryMinimum = 220;
    static constexpr double kLibraryMaximum = 380;
    static constexpr double kMemoMinimum = 240;
    static constexpr double kMemoMaximum = 460;
    static constexpr double kWorkspaceMinimum = 360;
    static constexpr double kPaneCornerRadius = 14;

    static PaneLayout layout(double containerWidth, bool showsLibrary, bool showsMemo, double sidebarWidth,
                             double inspectorWidth, std::optional<ResizableDividerEdge> resizingEdge);

    // Raises `value` to `low` first, then lowers it to `high` (so `high` wins when they cross).
    static double clamp(double value, double low, double high);
};

} // namespace vz
